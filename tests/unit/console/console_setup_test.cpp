/*
 * Checks the console set-up against a fake console: when it runs, what it records in console_state
 * and what it leaves alone. A test sets the fake's fields, calls ensure_console() or an operation
 * that leads to it, then compares console_state and the fake's counters. Set-up takes effect once,
 * so the table tests call fake::reset() before each row; otherwise later rows would see the first
 * row's state. Fields and hooks are filled after that reset and before the first operation, since
 * set-up reads them then.
 */
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console_fixture.h"

namespace recall {
namespace {

using ConsoleSetup = ConsoleTest;

struct SetUpCase {
  const char* name;
  bool console_existed;
  bool output_redirected;
  bool input_redirected;
  // Expected console_state.screen. With output redirected the set-up opens the console's screen
  // itself, hence conout_screen; a redirected input gets no such replacement and keeps its own
  // handle.
  platform::Handle screen;
  platform::Handle input;
};

TEST_F(ConsoleSetup, RecordsWhatItFindsAboutTheConsoleAndTheStandardHandles) {
  const SetUpCase cases[] = {
      {"own console", false, false, false, fake::standard_screen, fake::standard_console_input},
      {"console existed", true, false, false, fake::standard_screen, fake::standard_console_input},
      {"output redirected", false, true, false, fake::conout_screen, fake::standard_console_input},
      {"input redirected", false, false, true, fake::standard_screen, fake::redirected_input},
      {"both redirected", true, true, true, fake::conout_screen, fake::redirected_input},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    console.console_existed = c.console_existed;
    console.output_redirected = c.output_redirected;
    console.input_redirected = c.input_redirected;

    ensure_console();

    EXPECT_TRUE(console_state.ready);
    EXPECT_EQ(console_state.preexisting, c.console_existed);
    EXPECT_EQ(console_state.output_is_console, !c.output_redirected);
    EXPECT_EQ(console_state.input_is_console, !c.input_redirected);
    EXPECT_EQ(console_state.screen, c.screen);
    EXPECT_EQ(console_state.input, c.input);
    EXPECT_EQ(console_state.wrap_width, 80);
    EXPECT_EQ(console_state.output_column, 1);
    // Mode 7 is expected just where input is a console; a redirected input keeps the mode it had.
    EXPECT_EQ(console.input_mode, c.input_redirected ? fake::default_input_mode : 7u);
  }
}

TEST_F(ConsoleSetup, RunsOnceOnly) {
  // Redirected output makes the set-up open the console screen, which the fake counts. A repeat by
  // the second ensure_console() or by write_text() would raise the count to 2 and turn preexisting
  // true.
  console.output_redirected = true;
  ensure_console();
  console.console_existed = true;  // a second request would now be refused
  ensure_console();
  write_text("x");
  EXPECT_FALSE(console_state.preexisting);
  EXPECT_EQ(console.console_screen_opens, 1);
}

// A fault (or memory refused) in the middle of the set-up has its report written through the
// set-up that has not finished: the report must still be on the screen, in whole lines, and
// the set-up complete afterwards.
TEST_F(ConsoleSetup, AReportDuringTheSetUpFindsTheScreen) {
  struct Case {
    const char* name;
    std::function<void()>* step;
  };
  const Case cases[] = {
      {"while standard output is looked at", &console.when_standard_output_asked},
      {"while standard input is looked at", &console.when_standard_input_asked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    *c.step = [] { write_error_text("\nFatal run-time error:\nA machine fault\n\n"); };
    // This write starts the set-up, the hook fires inside it, and the report re-enters the
    // unfinished set-up. The report's leading line feed leaves row 0 blank, so its two lines are
    // rows 1 and 2.
    write_text("first\n");
    const std::vector<std::string> lines = fake::screen_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Fatal run-time error:");
    EXPECT_EQ(lines[2], "A machine fault");
    EXPECT_TRUE(console_state.complete);
    EXPECT_EQ(console_state.wrap_width, 80);
    EXPECT_TRUE(console_state.output_is_console);
    EXPECT_TRUE(console_state.input_is_console);
  }
}

TEST_F(ConsoleSetup, LeavesAKeyTypedAheadInTheInput) {
  console.console_existed = true;
  fake::type_key('a');
  ensure_console();
  // One typed key makes two entries in the fake's input, so two left and no reads mean the set-up
  // neither took nor discarded it.
  EXPECT_EQ(console.input.size(), 2u);
  EXPECT_EQ(console.input_reads, 0);
}

TEST_F(ConsoleSetup, AnEmptyTextWritesNothingAndSetsNothingUp) {
  write_text("");
  write_text(Value::of_list());
  EXPECT_FALSE(console_state.ready);
  EXPECT_FALSE(console.allocated);
  EXPECT_EQ(console.rows_written, 0);
}

TEST_F(ConsoleSetup, EveryOtherOperationSetsTheConsoleUpFirst) {
  const std::pair<const char*, void (*)()> operations[] = {
      {"write_text", [] { write_text("a"); }},
      {"write_error_text", [] { write_error_text("a"); }},
      {"clear_console", [] { clear_console(); }},
      {"set_cursor", [] { set_cursor(2, 3); }},
      {"console_preexisting", [] { console_preexisting(); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    fake::reset();
    operation();
    EXPECT_TRUE(console_state.ready);
    EXPECT_TRUE(console.allocated);
  }
}

TEST_F(ConsoleSetup, ConsolePreexistingTellsWhetherTheRequestWasRefused) {
  EXPECT_FALSE(console_preexisting());
  fake::reset();
  console.console_existed = true;
  EXPECT_TRUE(console_preexisting());
}

TEST_F(ConsoleSetup, RestoreOutputModeSetsProcessedOutputWithWrapping) {
  console.output_redirected = true;
  ensure_console();
  // Cleared after the set-up, so that the 3 (processed output 1 plus wrapping 2) must come from
  // restore_output_mode().
  console.output_mode = 0;
  restore_output_mode();
  EXPECT_EQ(console.output_mode, 3u);
}

}  // namespace
}  // namespace recall
