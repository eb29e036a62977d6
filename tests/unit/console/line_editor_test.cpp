#include "console/line_editor.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console_fixture.h"

namespace recall {
namespace {

class LineEditor : public ConsoleTest {
 protected:
  // As the number prompt asks: the prompt, then a line from the editor.
  static std::optional<std::string> prompt_and_read_line() {
    write_text("Type a number.");
    return read_line();
  }

  static std::string row(int y) {
    std::string text = fake::screen_row(y);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST_F(LineEditor, EnterOnAnEmptyLineGivesALineFeedAndEchoesNothing) {
  fake::type_enter();
  EXPECT_EQ(prompt_and_read_line(), line_of("\n"));
  EXPECT_EQ(row(0), "Type a number.");
  EXPECT_EQ(console.cursor_x, 14);
  EXPECT_EQ(console.cursor_y, 0);
}

TEST_F(LineEditor, EchoesEveryCharacterAndLeavesTheCursorAfterTheLast) {
  fake::type_text("42");
  fake::type_enter();
  EXPECT_EQ(prompt_and_read_line(), line_of("42\n"));
  EXPECT_EQ(row(0), "Type a number.42");
  EXPECT_EQ(console.cursor_x, 16);
  EXPECT_EQ(console.cursor_y, 0);
  EXPECT_EQ(console_state.output_column, 1);

  write_text("\n");
  write_text("next");
  EXPECT_EQ(row(1), "next");
}

TEST_F(LineEditor, EachEnterCodeEndsTheLine) {
  const std::pair<const char*, std::function<void()>> enters[] = {
      {"Enter", [] { fake::type_enter(); }},
      {"Ctrl+Enter, a line feed", [] { fake::type_key(10); }},
      {"keypad Enter", [] { fake::type_keypad_enter(); }},
  };
  for (const auto& [name, enter] : enters) {
    SCOPED_TRACE(name);
    fake::reset();
    fake::type_text("12");
    enter();
    EXPECT_EQ(prompt_and_read_line(), line_of("12\n"));
    EXPECT_EQ(row(0), "Type a number.12");
  }
}

TEST_F(LineEditor, TakesUpTo64CharactersAfterThePrompt) {
  fake::type_text(std::string(70, '9'));
  fake::type_enter();
  EXPECT_EQ(prompt_and_read_line(), line_of(std::string(64, '9') + "\n"));
  EXPECT_EQ(row(0), "Type a number." + std::string(64, '9'));
  EXPECT_EQ(console.cursor_x, 78);
}

// The limit is screen column 78, counted from where the line starts: after the prompt that is
// 64 characters on every console at least 15 columns wide, where the prompt leaves the cursor on
// its own row; on a narrower one the prompt wraps and the line starts further left.
TEST_F(LineEditor, TakesUpTo64CharactersAfterThePromptFrom15ColumnsUp) {
  struct Case {
    int width;
    std::size_t taken;
  };
  const Case cases[] = {{15, 64}, {16, 64}, {40, 64}, {80, 64}, {120, 64}, {14, 78}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    fake::reset();
    fake::set_screen_size(c.width, 25, 25);
    fake::type_text(std::string(90, '9'));
    fake::type_enter();
    EXPECT_EQ(prompt_and_read_line(), line_of(std::string(c.taken, '9') + "\n"));
  }
}

TEST_F(LineEditor, EachEchoAndEachEraseIsShownAsOnePieceOfOutput) {
  write_text("Type a number.");
  const int before = console.presents;
  fake::type_text("ab");
  fake::type_backspace();
  fake::type_enter();
  EXPECT_EQ(read_line(), line_of("a\n"));
  EXPECT_EQ(console.presents - before, 3);  // two echoes and one erase
  EXPECT_EQ(row(0), "Type a number.a");
  EXPECT_EQ(console.cursor_x, 15);
}

TEST_F(LineEditor, AtTheLimitBackspaceStillWorks) {
  fake::type_text(std::string(66, '1'));
  fake::type_backspace();
  fake::type_key('x');
  fake::type_enter();
  EXPECT_EQ(prompt_and_read_line(), line_of(std::string(63, '1') + "x\n"));
}

TEST_F(LineEditor, TakesUpTo78CharactersFromTheFirstColumnWhateverTheWidth) {
  fake::set_screen_size(120, 25, 25);
  fake::type_text(std::string(90, 'a'));
  fake::type_enter();
  EXPECT_EQ(read_line(), line_of(std::string(78, 'a') + "\n"));
}

TEST_F(LineEditor, BackspaceAndLeftEraseTheLastCharacterOnlyAfterTheStart) {
  struct Case {
    const char* name;
    std::function<void()> keys;
    std::string line;
    std::string shown;
    int cursor_x;
  };
  const Case cases[] = {
      {"Backspace at the start",
       [] {
         fake::type_backspace();
         fake::type_key('a');
       },
       "a", "Type a number.a", 15},
      {"Left at the start",
       [] {
         fake::type_left_arrow();
         fake::type_key('a');
       },
       "a", "Type a number.a", 15},
      {"Backspace in the middle",
       [] {
         fake::type_text("abc");
         fake::type_backspace();
         fake::type_key('d');
       },
       "abd", "Type a number.abd", 17},
      {"Left in the middle, past the start",
       [] {
         fake::type_text("ab");
         for (int i = 0; i < 3; ++i) fake::type_left_arrow();
         fake::type_key('c');
       },
       "c", "Type a number.c", 15},
      {"erasing everything",
       [] {
         fake::type_text("ab");
         fake::type_backspace();
         fake::type_backspace();
       },
       "", "Type a number.", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    c.keys();
    fake::type_enter();
    EXPECT_EQ(prompt_and_read_line(), line_of(c.line + "\n"));
    EXPECT_EQ(row(0), c.shown);
    EXPECT_EQ(console.cursor_x, c.cursor_x);
  }
}

// On a console narrower than the line limit the typed line goes on over the next rows; each
// Backspace must erase the character that is last on the screen, on the row above once the
// line has wrapped, and leave the cursor where it stood.
TEST_F(LineEditor, BackspaceFollowsALineThatWrappedOnANarrowConsole) {
  struct Case {
    const char* name;
    int width;
    int height;
    int rows_above;                 // line feeds before the prompt
    int typed;                      // characters typed after the prompt
    int erased;                     // Backspaces after them
    int first_row;                  // the prompt's row once the keys are in
    std::vector<std::string> rows;  // that row and the one below it
    int cursor_x;
    int cursor_y;
  };
  const std::string prompt = "Type a number.";
  const std::string a25(25, 'a');
  const Case cases[] = {
      {"erase on the wrapped row",
       40,
       25,
       0,
       40,
       3,
       0,
       {prompt + a25 + "a", std::string(11, 'a')},
       11,
       1},
      {"erase back over the wrap", 40, 25, 0, 40, 15, 0, {prompt + a25, ""}, 39, 0},
      {"erase back to the prompt", 40, 25, 0, 40, 40, 0, {prompt, ""}, 14, 0},
      {"wrap that scrolled, erase on the last row",
       40,
       3,
       2,
       30,
       4,
       1,
       {prompt + a25 + "a", ""},
       0,
       2},
      {"wrap that scrolled, erase over the wrap", 40, 3, 2, 30, 5, 1, {prompt + a25, ""}, 39, 1},
      {"wrap that scrolled, back to the prompt", 40, 3, 2, 30, 30, 1, {prompt, ""}, 14, 1},
      {"an exactly full row", 30, 25, 0, 16, 1, 0, {prompt + std::string(15, 'a'), ""}, 29, 0},
      {"wide console: nothing wraps",
       80,
       25,
       0,
       40,
       3,
       0,
       {prompt + std::string(37, 'a'), ""},
       51,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::set_screen_size(c.width, c.height, c.height);
    write_text(std::string(static_cast<std::size_t>(c.rows_above), '\n'));
    write_text(prompt);
    fake::type_text(std::string(static_cast<std::size_t>(c.typed), 'a'));
    for (int i = 0; i < c.erased; ++i) fake::type_backspace();
    console.when_input_needed = [&] {
      EXPECT_EQ(row(c.first_row), c.rows[0]);
      EXPECT_EQ(row(c.first_row + 1), c.rows[1]);
      EXPECT_EQ(console.cursor_x, c.cursor_x);
      EXPECT_EQ(console.cursor_y, c.cursor_y);
      // What is typed next goes where the last erased character stood.
      fake::type_key('z');
      fake::type_enter();
      console.when_input_needed = nullptr;
    };
    const auto kept = static_cast<std::size_t>(c.typed - c.erased);
    EXPECT_EQ(read_line(), line_of(std::string(kept, 'a') + "z\n"));
    EXPECT_EQ(fake::cell_at(c.cursor_x, c.cursor_y).character, 'z');
  }
}

// A console that changes size while the player types can take the typed cells away or move
// them: a terminal losing rows at the bottom moves its rows up with the cursor; a Windows
// console whose buffer is made smaller keeps its top rows and left columns and puts the cursor
// on the last one kept, over earlier text. Backspace erases a typed character where it still
// stands, and only there: where it has gone the line is shortened and nothing else is erased,
// whatever row the cursor was put on.
TEST_F(LineEditor, BackspaceErasesOnlyTypedCellsThatTheConsoleKept) {
  const std::string prompt = "Type a number.";
  const std::string complaint = "A number is expected - try again";
  struct Case {
    const char* name;
    int width;
    std::string typed;
    int erased;  // Backspaces, once the console has changed
    std::function<void()> change;
    std::vector<std::string> rows;  // the whole buffer afterwards, blanks at the ends left out
    int cursor_x;
    int cursor_y;
  };
  const std::string a30(30, 'a');
  const Case cases[] = {
      {"a buffer made shorter than the cursor's row: the typed row is gone",
       80,
       "123456",
       6,
       [] { fake::resize_buffer_keeping_top(80, 2); },
       {prompt + "x1", complaint},
       20,
       1},
      {"the same with more Backspaces than characters",
       80,
       "123456",
       9,
       [] { fake::resize_buffer_keeping_top(80, 2); },
       {prompt + "x1", complaint},
       20,
       1},
      {"a buffer made shorter that keeps the cursor's row",
       80,
       "123456",
       6,
       [] { fake::resize_buffer_keeping_top(80, 3); },
       {prompt + "x1", complaint, prompt},
       14,
       2},
      {"a buffer made narrower: the cells past its end are gone",
       80,
       "123456",
       6,
       [] { fake::resize_buffer_keeping_top(17, 3); },
       {prompt + "x1", complaint.substr(0, 17), prompt},
       14,
       2},
      {"rows moved up with the cursor, as a terminal does",
       80,
       "123456",
       4,
       [] { fake::shrink_buffer_keeping_cursor_row(2); },
       {complaint, prompt + "12"},
       16,
       1},
      {"the same on a console that cannot read its cells back",
       80,
       "123456",
       4,
       [] {
         fake::shrink_buffer_keeping_cursor_row(2);
         fake::console().cells_known = false;
       },
       {complaint, prompt + "12"},
       16,
       1},
      {"a wrapped line whose second row is gone: its first row is erased where it stayed",
       40,
       a30,
       6,
       [] { fake::resize_buffer_keeping_top(40, 3); },
       {prompt + "x1", complaint, prompt + std::string(24, 'a')},
       38,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::set_screen_size(c.width, 25, 25);
    write_text(prompt + "x1\n" + complaint + "\n" + prompt);
    fake::type_text(c.typed);
    console.when_input_needed = [&] {
      c.change();
      for (int i = 0; i < c.erased; ++i) fake::type_backspace();
      console.when_input_needed = [&] {
        EXPECT_EQ(fake::screen_lines(), c.rows);
        EXPECT_EQ(console.cursor_x, c.cursor_x);
        EXPECT_EQ(console.cursor_y, c.cursor_y);
        fake::type_enter();
        console.when_input_needed = nullptr;
      };
    };
    const std::size_t kept = c.typed.size() - std::min(c.typed.size(), std::size_t(c.erased));
    EXPECT_EQ(read_line(), line_of(c.typed.substr(0, kept) + "\n"));
    EXPECT_EQ(console.writes_begun_outside, 0);
  }
}

TEST_F(LineEditor, CtrlZInTheMiddleEndsOneReadAndTheRestFollowsWithoutWaiting) {
  fake::type_text("12");
  fake::type_ctrl_z();
  fake::type_text("34");
  fake::type_enter();
  EXPECT_EQ(prompt_and_read_line(), line_of("12"));
  EXPECT_EQ(row(0),
            "Type a number.12\x1a"
            "34");
  const int reads = console.input_reads;
  EXPECT_EQ(read_line(), line_of("34\n"));
  EXPECT_EQ(console.input_reads, reads) << "served from the pending line, not the keyboard";
  EXPECT_FALSE(input_ended_for_good());
}

TEST_F(LineEditor, CtrlZAtTheStartIsAnEndOfInputAndTheLineFeedStaysPending) {
  fake::type_ctrl_z();
  fake::type_enter();
  EXPECT_EQ(prompt_and_read_line(), no_line);
  EXPECT_EQ(read_input_char(), 10);
  EXPECT_FALSE(input_ended_for_good());
  EXPECT_THROW(read_input_char(), fake::WouldBlock) << "the next read edits a new line";
}

TEST_F(LineEditor, CodesFrom26To255AreCharactersAndOthersAreIgnored) {
  fake::type_key(3);  // Ctrl+C
  fake::type_key(9);  // Tab
  fake::type_key(27);
  fake::type_key(255);
  fake::type_special_key(72, 38, true);    // Up
  fake::type_special_key(59, 112, false);  // F1
  console.ctrl_down = true;
  fake::type_left_arrow();  // Ctrl+Left is 587, not Left
  fake::type_key('z');
  fake::type_enter();
  EXPECT_EQ(read_line(), line_of("\x1b\xffz\n"));
}

TEST_F(LineEditor, RepeatsAreServedAcrossAwaitKeyAndTheEditor) {
  fake::type_key('5', 3);
  fake::type_enter();
  EXPECT_EQ(await_key(), '5');
  EXPECT_EQ(read_line(), line_of("55\n"));
}

TEST_F(LineEditor, ASecondCodeIsServedAcrossAwaitKeyAndTheEditor) {
  fake::type_key('a');
  fake::type_special_key(75, 37, true, 2);  // Left, held
  fake::type_enter();
  EXPECT_EQ(await_key(), 'a');
  EXPECT_EQ(await_key(), 331);
  fake::type_text("bc");
  fake::type_enter();
  // The second Left of the held key erases nothing at the line's start.
  EXPECT_EQ(read_line(), line_of("\n"));
  EXPECT_EQ(read_line(), line_of("bc\n"));
}

TEST_F(LineEditor, ReadInputCharAndReadLineShareTheLine) {
  fake::type_text("ab");
  fake::type_enter();
  EXPECT_EQ(read_input_char(), 'a');
  EXPECT_EQ(read_line(), line_of("b\n"));
}

TEST_F(LineEditor, ACharacter255IsServedAs255) {
  fake::type_key(255);
  fake::type_enter();
  EXPECT_EQ(read_input_char(), 255);
  EXPECT_EQ(read_input_char(), 10);
}

TEST_F(LineEditor, KeysAreReadInMode0AndStandardInputIsLeftInMode7) {
  fake::type_text("1");
  fake::type_enter();
  read_line();
  EXPECT_EQ(console.input_mode, 7u);
  EXPECT_EQ(console.input_modes_at_reads, (std::vector<std::uint32_t>(3, 0)));
}

class UnreadableInput : public ConsoleTest {};

TEST_F(UnreadableInput, AnInputThatStaysUnreadableEndsForGoodAfterAFewSpacedTries) {
  ensure_console();
  console.input_broken = true;
  EXPECT_EQ(read_line(), no_line);
  EXPECT_TRUE(input_ended_for_good());
  EXPECT_EQ(console.failed_input_reads, line_editor_read_attempts);
  EXPECT_EQ(console.sleeps, line_editor_read_attempts - 1);
  EXPECT_EQ(console.slept_milliseconds,
            (line_editor_read_attempts - 1) * line_editor_retry_wait_milliseconds);

  EXPECT_EQ(read_input_char(), -1);
  EXPECT_EQ(read_line(), no_line);
  EXPECT_EQ(console.input_reads, line_editor_read_attempts)
      << "no read is tried once the input has ended for good";
}

TEST_F(UnreadableInput, AFewFailedReadsAreWaitedOut) {
  console.failing_reads = line_editor_read_attempts - 1;
  fake::type_text("7");
  fake::type_enter();
  EXPECT_EQ(read_line(), line_of("7\n"));
  EXPECT_FALSE(input_ended_for_good());
  EXPECT_EQ(console.sleeps, line_editor_read_attempts - 1);
}

TEST_F(UnreadableInput, ASuccessfulReadStartsTheCountAgain) {
  console.failing_reads = line_editor_read_attempts - 1;
  fake::type_key('7');
  console.input_gone_when_empty = true;
  EXPECT_EQ(read_line(), line_of("7"));
  EXPECT_TRUE(input_ended_for_good());
  EXPECT_EQ(console.failed_input_reads, 2 * line_editor_read_attempts - 1);
}

TEST_F(UnreadableInput, WhatWasTypedBeforeTheInputWentIsStillServed) {
  fake::type_text("12");
  console.input_gone_when_empty = true;
  EXPECT_EQ(read_line(), line_of("12"));
  EXPECT_TRUE(input_ended_for_good());
  EXPECT_EQ(read_line(), no_line);
}

TEST_F(UnreadableInput, ReadCharReturnsAtOnce) {
  ensure_console();
  console.input_broken = true;
  EXPECT_EQ(read_char(), -1);
}

}  // namespace
}  // namespace recall
