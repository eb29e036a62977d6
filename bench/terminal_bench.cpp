// What the terminal backend sends for each write_text call and each echoed key: write(2) calls
// and bytes, counted in a child process whose controlling terminal is a pseudo-terminal, beside
// the same characters sent raw.
//
// Every write(2) of this program goes through __wrap_write (the executable is linked with
// --wrap=write), so the counts are the backend's own calls, not an estimate from what arrives
// at the other end; the parent checks that the bytes it reads there add up to the same total.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "figures.h"

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count);

namespace recall::bench {
namespace {

constexpr int terminal_width = 80;
constexpr int terminal_height = 25;

// What a row may cost beyond its characters: a cursor position (at most "ESC[25;80H", 8 bytes),
// a scroll ("ESC D") and an erase ("ESC[2K") would all fit.
constexpr int bytes_per_row_allowed = 16;

struct WriteCounter {
  int ignored_fd = -1;  // the report pipe
  bool counting = false;
  long writes = 0;
  long bytes = 0;
  long all_bytes = 0;  // every byte sent to the terminal, set-up included
};

WriteCounter counter;

}  // namespace
}  // namespace recall::bench

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  using recall::bench::counter;
  const ssize_t written = __real_write(fd, bytes, count);
  if (fd != counter.ignored_fd) {
    if (written > 0) counter.all_bytes += written;
    if (counter.counting) {
      ++counter.writes;
      if (written > 0) counter.bytes += written;
    }
  }
  return written;
}

namespace recall::bench {
namespace {

struct Count {
  long writes = 0;
  long bytes = 0;
};

template <typename Action>
Count count_writes(Action action) {
  counter.writes = 0;
  counter.bytes = 0;
  counter.counting = true;
  action();
  counter.counting = false;
  return {counter.writes, counter.bytes};
}

// How many rows the screen path touches for `text` from `column` on a line of `width`: the
// first, and one more for each break, at the width or at a line feed.
int rows_touched(std::string_view text, int column, int width) {
  int rows = 1;
  int pending = 0;
  for (const char ch : text) {
    if (pending + column > width) {
      ++rows;
      column = 1;
      pending = 0;
    }
    if (ch == '\n') {
      ++rows;
      column = 1;
      pending = 0;
    } else {
      ++pending;
    }
  }
  return rows;
}

std::string number_list(int count) {
  std::mt19937_64 random(static_cast<std::uint64_t>(count));
  return random_number_list(random, count);
}

std::string repeated(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

struct Case {
  std::string name;
  std::string text;
};

// In this order from the top of a fresh screen: short texts, lines that scroll the screen, then
// lists that wrap over many rows at its bottom.
std::vector<Case> cases() {
  return {
      {"first instruction", "Enter the numbers shown without including the braces or the"},
      {"\"commas.\\n\"", "commas.\n"},
      {"prompt", "Type a number."},
      {"line feed", "\n"},
      {"30 lines, scrolling", repeated("You got all of the numbers correct.\n", 30)},
      {"list of 10", number_list(10)},
      {"list of 100, wrapping", "\n" + number_list(100)},
      {"list of 250, wrapping and scrolling", "\n" + number_list(250)},
      {"list of 600, over 1039 characters", "\n" + number_list(600)},
  };
}

// Backspace erases the 7, so four characters and one erasure are echoed; Enter echoes nothing.
constexpr std::string_view typed_keys =
    "427\x7f"
    "1\r";
constexpr int echoed_keys = 5;

void report(int fd, const std::string& line) {
  __real_write(fd, line.data(), line.size());
}

std::string count_line(const char* kind, const std::string& name, Count count, long characters,
                       int rows) {
  return std::string(kind) + "\t" + name + "\t" + std::to_string(count.writes) + "\t" +
         std::to_string(count.bytes) + "\t" + std::to_string(characters) + "\t" +
         std::to_string(rows) + "\n";
}

// In the child: the game's console on the pseudo-terminal. Reports one line per measurement,
// then the total, on `report_fd`.
[[noreturn]] void measure_in_child(int report_fd) {
  counter.ignored_fd = report_fd;
  ensure_console();  // takes the terminal over and asks where its cursor is
  if (!console_state.output_is_console) {
    report(report_fd, "error\tstandard output is not the terminal\n");
    _exit(1);
  }

  const std::vector<Case> all = cases();
  std::vector<std::string> lines;
  for (const Case& c : all) {
    const int rows = rows_touched(c.text, console_state.output_column, console_state.wrap_width);
    const Count count = count_writes([&] { write_text(c.text); });
    lines.push_back(count_line("text", c.name, count, static_cast<long>(c.text.size()), rows));
  }

  report(report_fd, "keys\n");
  const Count echo = count_writes([] { read_line(); });
  lines.push_back(count_line("echo", "echoed key", echo, echoed_keys, 1));

  // The baselines, after everything the backend drew: the same characters sent raw.
  for (const Case& c : all) {
    const Count raw = count_writes([&] { write(STDOUT_FILENO, c.text.data(), c.text.size()); });
    lines.push_back(count_line("raw", c.name, raw, static_cast<long>(c.text.size()), 0));
  }
  const Count raw_keys = count_writes([] {
    for (int i = 0; i < echoed_keys; ++i) write(STDOUT_FILENO, "4", 1);
  });
  lines.push_back(count_line("raw", "echoed key", raw_keys, echoed_keys, 0));

  for (const std::string& line : lines) report(report_fd, line);
  report(report_fd, "total\t" + std::to_string(counter.all_bytes) + "\n");
  _exit(0);
}

// ---- The parent: the terminal's side ----------------------------------------------------------

struct TerminalSide {
  int master = -1;
  std::string shown;         // every byte the child sent to the terminal
  std::size_t searched = 0;  // how far `shown` was searched for cursor requests
  std::string reported;      // what the child reported
  bool keys_typed = false;
};

void answer_cursor_requests(TerminalSide& side) {
  constexpr std::string_view request = "\x1b[6n";
  for (;;) {
    const std::size_t found = side.shown.find(request, side.searched);
    if (found == std::string::npos) {
      side.searched =
          side.shown.size() < request.size() ? 0 : side.shown.size() - request.size() + 1;
      return;
    }
    side.searched = found + request.size();
    constexpr std::string_view top_left = "\x1b[1;1R";
    write(side.master, top_left.data(), top_left.size());
  }
}

// False once the child's side of the terminal is closed.
bool read_terminal(TerminalSide& side) {
  char bytes[4096];
  const ssize_t count = read(side.master, bytes, sizeof bytes);
  if (count <= 0) return count < 0 && errno == EINTR;
  side.shown.append(bytes, static_cast<std::size_t>(count));
  answer_cursor_requests(side);
  return true;
}

// False at the end of the report.
bool read_report(TerminalSide& side, int report_fd) {
  char bytes[4096];
  const ssize_t count = read(report_fd, bytes, sizeof bytes);
  if (count <= 0) return count < 0 && errno == EINTR;
  side.reported.append(bytes, static_cast<std::size_t>(count));
  if (!side.keys_typed && side.reported.find("keys\n") != std::string::npos) {
    side.keys_typed = true;
    write(side.master, typed_keys.data(), typed_keys.size());
  }
  return true;
}

void serve_terminal(TerminalSide& side, int report_fd) {
  bool terminal_open = true;
  bool report_open = true;
  while (report_open) {
    pollfd waiting[2] = {{report_fd, POLLIN, 0},
                         {side.master, static_cast<short>(terminal_open ? POLLIN : 0), 0}};
    if (poll(waiting, 2, 10000) <= 0) {
      std::fprintf(stderr, "terminal benchmark: the child stopped answering\n");
      std::exit(1);
    }
    if (waiting[1].revents != 0) terminal_open = read_terminal(side);
    if (waiting[0].revents != 0) report_open = read_report(side, report_fd);
  }
  // What the child wrote before it ended is still waiting at the terminal.
  while (terminal_open) {
    pollfd waiting{side.master, POLLIN, 0};
    terminal_open = poll(&waiting, 1, 200) > 0 && read_terminal(side);
  }
}

struct Reported {
  std::string kind;
  std::string name;
  long writes;
  long bytes;
  long characters;
  int rows;
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "terminal benchmark: %s\n", why.c_str());
  std::exit(1);
}

std::vector<Reported> parse_report(const std::string& reported, long shown_bytes) {
  std::vector<Reported> all;
  bool total_seen = false;
  std::size_t start = 0;
  for (std::size_t end; (end = reported.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::vector<std::string> parts = fields(reported.substr(start, end - start));
    if (parts[0] == "error") fail(parts.size() > 1 ? parts[1] : "the child failed");
    if (parts[0] == "total") {
      total_seen = true;
      if (std::stol(parts[1]) != shown_bytes) {
        fail("the terminal received " + std::to_string(shown_bytes) + " bytes, the child counted " +
             parts[1]);
      }
    }
    if (parts.size() != 6) continue;
    all.push_back({parts[0], parts[1], std::stol(parts[2]), std::stol(parts[3]),
                   std::stol(parts[4]), std::stoi(parts[5])});
  }
  if (!total_seen) fail("the child's report is incomplete");
  return all;
}

const Reported& find(const std::vector<Reported>& all, const std::string& kind,
                     const std::string& name) {
  for (const Reported& r : all) {
    if (r.kind == kind && r.name == name) return r;
  }
  fail("no " + kind + " figure for " + name);
}

std::string counted(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void print_text_figures(const Reported& backend, const Reported& raw) {
  const std::string what = "write_text " + backend.name + " (" +
                           counted(backend.characters, "char") + ", " +
                           counted(backend.rows, "row") + ")";
  print_figure({"terminal: write(2) calls, " + what, static_cast<double>(backend.writes),
                "write(2)", "the text sent raw", static_cast<double>(raw.writes), "write(2)",
                Better::Lower, 1.0});
  const double allowed =
      static_cast<double>(backend.characters + bytes_per_row_allowed * backend.rows) /
      static_cast<double>(backend.characters);
  print_figure({"terminal: bytes, " + what, static_cast<double>(backend.bytes), "B",
                "the text sent raw", static_cast<double>(raw.bytes), "B", Better::Lower, allowed});
}

void print_echo_figures(const Reported& echo, const Reported& raw) {
  const double keys = static_cast<double>(echo.characters);
  print_figure({"terminal: write(2) calls per echoed key (4 typed, 1 erased)",
                static_cast<double>(echo.writes) / keys, "write(2)", "the characters sent raw",
                static_cast<double>(raw.writes) / keys, "write(2)", Better::Lower, 1.0});
  print_figure({"terminal: bytes per echoed key (4 typed, 1 erased)",
                static_cast<double>(echo.bytes) / keys, "B", "the characters sent raw",
                static_cast<double>(raw.bytes) / keys, "B", Better::Lower,
                1.0 + bytes_per_row_allowed});
}

}  // namespace
}  // namespace recall::bench

int main() {
  using namespace recall::bench;
  int report_pipe[2];
  if (pipe(report_pipe) != 0) fail("no pipe");
  winsize size{};
  size.ws_row = terminal_height;
  size.ws_col = terminal_width;
  TerminalSide side;
  const pid_t child = forkpty(&side.master, nullptr, nullptr, &size);
  if (child < 0) fail("no pseudo-terminal");
  if (child == 0) {
    close(report_pipe[0]);
    measure_in_child(report_pipe[1]);
  }
  close(report_pipe[1]);
  serve_terminal(side, report_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the child failed");

  // The terminal's output processing sends each line feed of the raw texts as CR LF; the
  // backend itself sends no line feed.
  long added_returns = 0;
  for (const Case& c : cases()) added_returns += std::count(c.text.begin(), c.text.end(), '\n');
  const long sent = static_cast<long>(side.shown.size()) - added_returns;
  const std::vector<Reported> all = parse_report(side.reported, sent);
  for (const Case& c : cases())
    print_text_figures(find(all, "text", c.name), find(all, "raw", c.name));
  print_echo_figures(find(all, "echo", "echoed key"), find(all, "raw", "echoed key"));
}
