#include "lifecycle/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/fake_console.h"

namespace recall {
namespace {

const std::string machine_message =
    "A machine-level exception occurred during execution of your program";
const std::string machine_report_file = "Fatal run-time error:\n" + machine_message + "\n";

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    lifecycle_state = LifecycleState{};
  }

  static std::vector<std::string> screen_top(std::size_t count) {
    std::vector<std::string> lines = fake::screen_lines();
    lines.resize(count);
    return lines;
  }
};

TEST_F(LifecycleTest, NormalEndHasNoPause) {
  fake::type_key('a');  // would end a pause, if there were one
  EXPECT_EQ(fake::run_to_exit([] { finish_program(0); }), 0);
  EXPECT_EQ(fake::console().input.size(), 2u);  // the key's press and release are still there
  for (const std::string& line : fake::screen_lines()) EXPECT_EQ(line, "");
}

TEST_F(LifecycleTest, FailureStatusPausesForOneCharacterInRawMode) {
  write_text("x");  // the console is open, as it always is by the time the program ends
  fake::console().output_mode = 0;
  EXPECT_EQ(fake::run_to_exit([] { finish_program(1); }),
            fake::waiting_for_input);  // waiting: no key yet
  EXPECT_EQ(screen_top(4), (std::vector<std::string>{"x", "", "Press Enter...", ""}));
  EXPECT_EQ(fake::console().cursor_y, 3);

  SetUp();
  write_text("x");
  fake::console().output_mode = 0;
  fake::type_key('q');
  EXPECT_EQ(fake::run_to_exit([] { finish_program(1); }), 1);
  EXPECT_EQ(fake::console().input_mode, 0u);
  EXPECT_EQ(fake::console().input_modes_at_reads.back(), 0u);
  EXPECT_EQ(fake::console().output_mode, platform::output_processed | platform::output_wrap_at_eol);
  EXPECT_EQ(fake::screen_lines()[2], "Press Enter...");  // the key is not echoed
}

// The pause reads standard input as it was found: redirected, it is no console, and the read
// fails at once instead of waiting for a key.
TEST_F(LifecycleTest, AFailureWithStandardInputRedirectedDoesNotWait) {
  fake::console().input_redirected = true;
  write_text("x");
  EXPECT_EQ(fake::run_to_exit([] { finish_program(1); }), 1);  // no key was typed
  EXPECT_EQ(fake::screen_lines()[2], "Press Enter...");
}

TEST_F(LifecycleTest, BufferedStandardOutputIsWrittenOutAtTheEnd) {
  fake::console().output_redirected = true;
  write_text("I will now quit.\n");
  EXPECT_EQ(fake::console().standard_output_file, "");
  EXPECT_EQ(fake::run_to_exit([] { finish_program(0); }), 0);
  EXPECT_EQ(fake::console().standard_output_file, "I will now quit.\n");
}

TEST_F(LifecycleTest, MachineExceptionInOwnConsoleReportsAndPauses) {
  fake::type_key('\r');
  EXPECT_EQ(fake::run_to_exit([] { on_machine_exception(); }), 1);
  EXPECT_EQ(screen_top(7), (std::vector<std::string>{"", "Fatal run-time error:", machine_message,
                                                     "", "", "", "Press Enter..."}));
  EXPECT_EQ(fake::console().report_files["qx.err"], machine_report_file);
  EXPECT_TRUE(fake::console().input.empty() ||
              !fake::console().input.front().key_down);  // the key was read
}

TEST_F(LifecycleTest, MachineExceptionInPreexistingConsoleDoesNotPause) {
  fake::console().console_existed = true;
  EXPECT_EQ(fake::run_to_exit([] { on_machine_exception(); }),
            1);  // no key was scripted, and none was awaited
  EXPECT_EQ(screen_top(4),
            (std::vector<std::string>{"", "Fatal run-time error:", machine_message, ""}));
  for (const std::string& line : fake::screen_lines()) EXPECT_NE(line, "Press Enter...");
  EXPECT_EQ(fake::console().report_files["qx.err"], machine_report_file);
}

TEST_F(LifecycleTest, MemoryExhaustedReportsAndWritesTheSizeToStandardOutputOnly) {
  fake::console().output_redirected = true;
  fake::console().console_existed = true;  // the pause still comes: only a fault skips it
  fake::type_key('\r');
  EXPECT_EQ(fake::run_to_exit([] { on_memory_exhausted(123456); }), 1);
  EXPECT_EQ(fake::console().standard_output_file, "couldn't alloc 123456 bytes\n");
  EXPECT_EQ(fake::console().memory_releases, 1);
  EXPECT_EQ(screen_top(8), (std::vector<std::string>{
                               "", "Fatal run-time error:", "Your program has run out of memory.",
                               "One moment please...", "", "", "", "Press Enter..."}));
  EXPECT_EQ(fake::console().report_files["qx.err"],
            "Fatal run-time error:\nYour program has run out of memory.\nOne moment please...\n");
}

TEST_F(LifecycleTest, AnAllocationThatCannotBeMetEndsInTheMemoryReport) {
  fake::console().output_redirected = true;
  fake::type_key('\r');
  const std::size_t impossible = SIZE_MAX / 2;
  // Kept in a volatile, so that the compiler cannot drop an allocation nobody uses.
  static void* volatile kept = nullptr;
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(fake::run_to_exit([&] { kept = ::operator new(impossible); }), 1);
  EXPECT_EQ(fake::console().standard_output_file,
            "couldn't alloc " + std::to_string(impossible) + " bytes\n");
  EXPECT_TRUE(fake::console().report_files.count("qx.err"));

  SetUp();
  fake::type_key('\r');
  // A count known only at run time: a constant this large is refused by the compiler itself.
  static volatile std::size_t count = impossible / 8;
  EXPECT_EQ(fake::run_to_exit([&] { kept = new std::uint64_t[count]; }), 1);
  EXPECT_TRUE(fake::console().report_files.count("qx.err"));
}

TEST_F(LifecycleTest, SecondFailureWritesTheSecondFileAndKeepsTheFirst) {
  fake::type_key('\r');
  EXPECT_EQ(fake::run_to_exit([] { on_machine_exception(); }), 1);
  fake::type_key('\r');
  EXPECT_EQ(fake::run_to_exit([] { on_memory_exhausted(8); }), 1);
  EXPECT_EQ(fake::console().report_files["qx.err"], machine_report_file);
  EXPECT_EQ(fake::console().report_files["qx_crash.err"],
            "Fatal run-time error:\nYour program has run out of memory.\nOne moment please...\n");
}

TEST_F(LifecycleTest, FailureDuringThePauseIsReportedAgain) {
  // No key is waiting, so the first report's pause blocks; a fault then arrives instead.
  EXPECT_EQ(fake::run_to_exit([] { on_machine_exception(); }), fake::waiting_for_input);
  fake::type_key('\r');
  EXPECT_EQ(fake::run_to_exit([] { on_machine_exception(); }), 1);
  EXPECT_EQ(fake::console().report_files["qx.err"], machine_report_file);
  EXPECT_EQ(fake::console().report_files["qx_crash.err"], machine_report_file);
}

TEST_F(LifecycleTest, ReportFileThatCannotBeCreatedIsLeftOut) {
  fake::console().report_files_fail = true;
  fake::type_key('\r');
  EXPECT_EQ(fake::run_to_exit([] { on_machine_exception(); }), 1);
  EXPECT_TRUE(fake::console().report_files.empty());
  EXPECT_EQ(screen_top(7), (std::vector<std::string>{"", "Fatal run-time error:", machine_message,
                                                     "", "", "", "Press Enter..."}));
}

}  // namespace
}  // namespace recall
