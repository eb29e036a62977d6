// The real game on a pseudo-terminal, with every write(2) it makes to its terminal counted and
// told apart by where it happens: in a present_screen, in a key read, at the exit, or anywhere
// else. What the console logic draws between two presents reaches the terminal in one write,
// however many cells, moves and scrolls it took; so do the cursor move a key read sends and the
// last batch at the exit.
//
// The executable is linked with --wrap for write(2) and for the platform operations the portable
// code calls (present_screen, read_input_record, exit_process), so the counts are the game's own
// calls, and the bytes counted must add up to what arrived at the terminal's other end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "platform/platform.h"
#include "pty_game.h"
#include "support/escaped_bytes.h"

extern "C" {
ssize_t __real_write(int fd, const void* bytes, size_t count);
ssize_t __wrap_write(int fd, const void* bytes, size_t count);
// recall::platform::present_screen(Handle), read_input_record(Handle, InputRecord&) and
// exit_process(int): the names the linker wraps.
void __real__ZN6recall8platform14present_screenEl(recall::platform::Handle screen);
void __wrap__ZN6recall8platform14present_screenEl(recall::platform::Handle screen);
bool __real__ZN6recall8platform17read_input_recordElRNS0_11InputRecordE(
    recall::platform::Handle input, recall::platform::InputRecord& record);
bool __wrap__ZN6recall8platform17read_input_recordElRNS0_11InputRecordE(
    recall::platform::Handle input, recall::platform::InputRecord& record);
[[noreturn]] void __real__ZN6recall8platform12exit_processEi(int status);
[[noreturn]] void __wrap__ZN6recall8platform12exit_processEi(int status);
}

namespace recall {
namespace {

constexpr std::string_view cursor_request = "\x1b[6n";

// Where the game's process stands, for the write it makes next. Only the game's process counts:
// the test's own process and the stand-in shell write through the same wrapper.
struct WriteScope {
  bool counting = false;
  const char* kind = "elsewhere";
  long number = 0;  // which present, key read
  long presents = 0;
  long key_reads = 0;
};

WriteScope scope;

// Within a present or a key read, for the duration of one call.
class InScope {
 public:
  InScope(const char* kind, long& count) : kept_(scope) {
    scope.kind = kind;
    scope.number = ++count;
  }
  ~InScope() {
    scope.kind = kept_.kind;
    scope.number = kept_.number;
  }
  InScope(const InScope&) = delete;
  InScope& operator=(const InScope&) = delete;

 private:
  WriteScope kept_;
};

}  // namespace
}  // namespace recall

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  using recall::scope;
  const ssize_t written = __real_write(fd, bytes, count);
  const int write_error = errno;
  if (scope.counting && isatty(fd) == 1) {
    const std::string_view sent(static_cast<const char*>(bytes),
                                written > 0 ? static_cast<std::size_t>(written) : 0);
    const char* kind = sent == recall::cursor_request ? "request" : scope.kind;
    // The report goes down a pipe, which this wrapper does not count.
    recall::testing_pty::report("write " + std::string(kind) + " " + std::to_string(scope.number) +
                                " " + std::to_string(sent.size()));
  }
  errno = write_error;
  return written;
}

extern "C" void __wrap__ZN6recall8platform14present_screenEl(recall::platform::Handle screen) {
  recall::InScope in("present", recall::scope.presents);
  __real__ZN6recall8platform14present_screenEl(screen);
}

extern "C" bool __wrap__ZN6recall8platform17read_input_recordElRNS0_11InputRecordE(
    recall::platform::Handle input, recall::platform::InputRecord& record) {
  recall::InScope in("key", recall::scope.key_reads);
  return __real__ZN6recall8platform17read_input_recordElRNS0_11InputRecordE(input, record);
}

extern "C" void __wrap__ZN6recall8platform12exit_processEi(int status) {
  using recall::scope;
  if (scope.counting) {
    recall::testing_pty::report("presents " + std::to_string(scope.presents) + " key-reads " +
                                std::to_string(scope.key_reads));
  }
  scope.kind = "exit";
  scope.number = 1;
  __real__ZN6recall8platform12exit_processEi(status);
}

namespace recall {
namespace {

using testing_pty::PtyGame;
using testing_support::escaped_bytes;

struct Written {
  std::string kind;
  long number = 0;
  long bytes = 0;
};

struct Counts {
  std::vector<Written> writes;
  long presents = -1;
  long key_reads = -1;
};

Counts parse(const std::vector<std::string>& reports) {
  Counts counts;
  for (const std::string& line : reports) {
    std::istringstream fields(line);
    std::string what;
    fields >> what;
    if (what == "write") {
      Written w;
      fields >> w.kind >> w.number >> w.bytes;
      counts.writes.push_back(w);
    } else if (what == "presents") {
      std::string key_reads;
      fields >> counts.presents >> key_reads >> counts.key_reads;
    } else {
      ADD_FAILURE() << "an unknown report: " << line;
    }
  }
  return counts;
}

// The numbers of the list the output shows last, its escape sequences taken out.
std::vector<std::string> last_list(const std::string& output) {
  static const std::regex sequence("\x1b\\[[0-9;?]*[A-Za-z]");
  static const std::regex list("\\{([0-9,]+)\\}");
  const std::string text = std::regex_replace(output, sequence, "");
  std::vector<std::string> numbers;
  std::smatch found;
  for (auto from = text.cbegin(); std::regex_search(from, text.cend(), found, list);
       from = found.suffix().first) {
    numbers.clear();
    std::stringstream digits(found[1].str());
    for (std::string number; std::getline(digits, number, ',');) numbers.push_back(number);
  }
  return numbers;
}

// The end of the invitation to press a key, the part of it that the wrap at 40 columns leaves
// whole on its second row.
constexpr std::string_view invitation = "entering the numbers.";
constexpr std::string_view prompt = "Type a number.";

// Two rounds, the first right and the second wrong, on a terminal small enough that the texts
// wrap (40 columns) and the screen scrolls at its bottom row (8 rows); answers typed with a key
// too many, taken back by Backspace or by Left, and one line refused.
TEST(PresentWrites, EachPresentOfAGameIsOneWrite) {
  PtyGame game(8, 40, [] {
    scope.counting = true;
    run_game();
  });
  game.answer_every_cursor_request(1, 1);
  std::string shown;

  shown += game.await_output(invitation);
  std::vector<std::string> numbers = last_list(shown);
  ASSERT_EQ(numbers.size(), 1u) << escaped_bytes(shown);
  game.type(" ");
  shown += game.await_output(prompt);
  game.type(numbers[0] + "9\x7f\r");

  shown += game.await_output(invitation);
  numbers = last_list(shown);
  ASSERT_EQ(numbers.size(), 2u) << escaped_bytes(shown);
  game.type("k");
  shown += game.await_output(prompt);
  game.type("x\r");
  shown += game.await_output("A number is expected - try again");
  shown += game.await_output(prompt);
  game.type(numbers[0] + "4\x1b[D\r");
  shown += game.await_output(prompt);
  // 0 is never shown: the round is lost.
  game.type("0\r");
  shown += game.await_output("I will now quit.");
  EXPECT_EQ(game.await_status(false), 0);
  shown += game.take_output();

  const Counts counts = parse(game.take_reports_to_end());
  // The game drew its texts through many presents and read many keys; none seen would mean
  // the wrapping is off, and then nothing here would be counted.
  EXPECT_GE(counts.presents, 20);
  EXPECT_GE(counts.key_reads, 10);

  std::map<std::string, long> writes_in;  // "present 12": its writes of screen bytes
  long bytes = 0;
  for (const Written& w : counts.writes) {
    bytes += w.bytes;
    if (w.kind == "request") continue;
    ++writes_in[w.kind + " " + std::to_string(w.number)];
  }
  long presents_that_wrote = 0;
  for (const auto& [where, writes] : writes_in) {
    EXPECT_EQ(writes, 1) << "writes to the terminal in " << where;
    EXPECT_NE(where.rfind("elsewhere", 0), 0u) << "a write outside any present: " << where;
    if (where.rfind("present", 0) == 0) ++presents_that_wrote;
  }
  EXPECT_GE(presents_that_wrote, 20);
  // Every byte the terminal got was counted: no write reached it by another way.
  EXPECT_EQ(bytes, static_cast<long>(shown.size()));
}

}  // namespace
}  // namespace recall
