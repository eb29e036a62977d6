/*
 * Tests writing a report file, the handler that runs on machine faults, and ending the process
 * with a status. The file tests each work in a fresh temporary directory. The others are death
 * tests: the statement runs in a child process, and the exit status shows whether the handler ran,
 * so installed handlers and counters never reach the test process.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "platform/posix/signals.h"

namespace recall::platform {
namespace {

class ReportFileTest : public testing::Test {
 protected:
  std::filesystem::path directory;

  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "recall-report.XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs a writable string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ReportFileTest, HoldsExactlyTheTextWithItsLineFeeds) {
  const std::filesystem::path file = directory / "qx.err";
  const std::string text = "Fatal run-time error:\nmessage\n";
  ASSERT_TRUE(write_report_file(file.c_str(), text.data(), text.size()));
  EXPECT_EQ(contents(file), text);
}

TEST_F(ReportFileTest, AnEarlierFileIsEmptiedNotAppendedTo) {
  const std::filesystem::path file = directory / "qx.err";
  // The unnamed stream is closed at the end of this statement, so all 500 bytes are in the file
  // before the 4 new ones are written.
  std::ofstream(file) << std::string(500, 'x');
  ASSERT_TRUE(write_report_file(file.c_str(), "new\n", 4));
  EXPECT_EQ(contents(file), "new\n");
}

TEST_F(ReportFileTest, AFileThatCannotBeCreatedIsAFailure) {
  const std::filesystem::path file = directory / "missing" / "qx.err";
  EXPECT_FALSE(write_report_file(file.c_str(), "x\n", 2));
}

// ---- The handler of last resort ----

int faults_seen = 0;
// Volatile, so that the compiler must read it at each level and cannot treat the recursion as
// endless.
volatile int depth_limit = INT_MAX;

void exit_with_seven() {
  // _exit skips exit handlers and stream flushing, and may be called from a signal handler.
  _exit(7);
}

// A store to memory that may not be touched: a fault, though not one the language forbids,
// so that the sanitizers let it happen.
void touch_forbidden_memory() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

// The first fault faults again inside the handler; the second one must still be handled.
void fault_again_then_exit() {
  faults_seen = faults_seen + 1;
  // The first run counts 1 and faults; the second counts 2, skips the store and exits with 8. If
  // the nested fault killed the process instead, there would be no exit code.
  if (faults_seen == 1) touch_forbidden_memory();
  _exit(8);
}

int use_up_the_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == depth_limit) return 0;
  // The addition after the call keeps the frame in use, so this is no tail call. At 1 KiB or more
  // a level, an 8 MiB stack lasts for at most 8192 levels.
  return use_up_the_stack(depth + 1) + frame[0];
}

TEST(FaultHandlerDeathTest, RunsOnAnAccessViolation) {
  EXPECT_EXIT(
      {
        install_fault_handler(exit_with_seven);
        touch_forbidden_memory();
      },
      testing::ExitedWithCode(7), "");
}

TEST(FaultHandlerDeathTest, RunsOnAnIllegalInstruction) {
  EXPECT_EXIT(
      {
        install_fault_handler(exit_with_seven);
        __builtin_trap();
      },
      testing::ExitedWithCode(7), "");
}

// With no room left on the normal stack, the handler can only run on another one.
TEST(FaultHandlerDeathTest, RunsWhenTheStackIsUsedUp) {
  EXPECT_EXIT(
      {
        install_fault_handler(exit_with_seven);
        use_up_the_stack(0);
      },
      testing::ExitedWithCode(7), "");
}

TEST(FaultHandlerDeathTest, RunsAgainForAFaultDuringItsOwnRun) {
  EXPECT_EXIT(
      {
        install_fault_handler(fault_again_then_exit);
        touch_forbidden_memory();
      },
      testing::ExitedWithCode(8), "");
}

TEST(FaultHandlerDeathTest, TakesEachKindOfMachineFault) {
  // An empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(fault_signals().empty());
  for (const int signal_number : fault_signals()) {
    EXPECT_EXIT(
        {
          install_fault_handler(exit_with_seven);
          raise(signal_number);
        },
        testing::ExitedWithCode(7), "")
        << "signal " << signal_number;
  }
}

TEST(ExitProcessDeathTest, EndsWithTheStatus) {
  EXPECT_EXIT(exit_process(5), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(exit_process(0), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace recall::platform
