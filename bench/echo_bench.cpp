// What an echoed key costs the game's process in its line editor, on the POSIX backend with a
// pseudo-terminal as its controlling terminal:
//
// - every system call the process makes while it reads a line, by kind, beside a reference
//   editor in the same process that makes only the calls a key needs (two mode changes around
//   a one-byte read, and one write for an echo);
// - the time from a key written to the terminal's other end to its echo read back there, with
//   the keys back to back and at a typist's pace, beside a raw echo program (read a byte, write
//   it) and beside one that also changes the terminal's mode around each read, as the game must,
//   each on a pseudo-terminal of its own, the three measured pair of keys by pair of keys in turn.
//
// The calls are counted by this program as the child's tracer (ptrace): the kernel stops the
// child at the entry of each one, so the count is every call, exact, and the same on every run.
// The child marks where a line begins and ends with a write to a descriptor kept for that
// alone. The times are taken from children that nothing traces.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "figures.h"
#include "support/escaped_bytes.h"

namespace recall::bench {
namespace {

using testing_support::escaped_bytes;

// The line typed in both counts: the 7 is erased, so four characters and one erasure are
// echoed, and Enter ends the line without an echo.
constexpr std::string_view typed_keys =
    "427\x7f"
    "1\r";
constexpr std::string_view line_read = "421\n";
constexpr int echoed_keys = 5;

constexpr char erase_key = '\x7f';
constexpr std::string_view cursor_request = "\x1b[6n";
constexpr std::string_view cursor_at_top_left = "\x1b[1;1R";

// A run that hangs (a child that waits for a key never typed, say) ends here instead.
constexpr unsigned give_up_after_seconds = 180;

pid_t children[3];  // ended by the alarm, by pid

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "echo benchmark: %s\n", why.c_str());
  for (const pid_t child : children) {
    if (child > 0) kill(child, SIGKILL);
  }
  std::exit(1);
}

void on_alarm(int) {
  constexpr char why[] = "echo benchmark: not done within three minutes\n";
  const ssize_t ignored = write(STDERR_FILENO, why, sizeof why - 1);
  (void)ignored;
  for (const pid_t child : children) {
    if (child > 0) kill(child, SIGKILL);
  }
  _exit(1);
}

void write_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("cannot write to the terminal: " + std::string(std::strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

pid_t start_on_terminal(int& master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) fail("no pseudo-terminal");
  return child;
}

// ---- The child whose calls are counted --------------------------------------------------------

// Tells the tracer that a line begins or ends; the call itself is not counted.
void mark(int marker_fd) {
  const ssize_t ignored = write(marker_fd, "|", 1);
  (void)ignored;
}

// Only what a key needs: the interrupt key off for the read and back on after it, the read of
// the key's one byte, and one write for its echo (an erasure's three characters together).
std::string reference_line(const termios& between_keys) {
  termios during_read = between_keys;
  during_read.c_lflag &= ~ISIG;
  char line[16];
  std::size_t length = 0;
  for (;;) {
    tcsetattr(STDIN_FILENO, TCSANOW, &during_read);
    char key = 0;
    const ssize_t count = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &between_keys);
    if (count != 1 || key == '\r') break;
    if (key == erase_key) {
      if (length == 0) continue;
      --length;
      const ssize_t ignored = write(STDOUT_FILENO, "\b \b", 3);
      (void)ignored;
    } else if (length < sizeof line - 1) {
      line[length++] = key;
      const ssize_t ignored = write(STDOUT_FILENO, &key, 1);
      (void)ignored;
    }
  }
  line[length++] = '\n';
  return {line, length};
}

[[noreturn]] void traced_child(int marker_fd) {
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(10);
  raise(SIGSTOP);  // the tracer sets its options here
  ensure_console();
  if (!console_state.output_is_console || !console_state.input_is_console) _exit(11);

  mark(marker_fd);
  const std::optional<std::string> line = read_line();
  mark(marker_fd);
  if (line != line_read) _exit(12);

  // The reference's line begins after the game's, where the game's prompt would stand.
  termios between_keys{};
  tcgetattr(STDIN_FILENO, &between_keys);
  mark(marker_fd);
  const std::string reference = reference_line(between_keys);
  mark(marker_fd);
  if (reference != line_read) _exit(13);
  _exit(0);
}

// ---- The tracer -------------------------------------------------------------------------------

std::string call_name(std::uint64_t number) {
  struct Named {
    long number;
    const char* name;
  };
  static constexpr Named names[] = {
      {SYS_read, "read"},
      {SYS_write, "write"},
      {SYS_readv, "readv"},
      {SYS_writev, "writev"},
      {SYS_ioctl, "ioctl"},
      {SYS_rt_sigprocmask, "rt_sigprocmask"},
      {SYS_rt_sigaction, "rt_sigaction"},
      {SYS_ppoll, "ppoll"},
      {SYS_pselect6, "pselect6"},
#ifdef SYS_poll
      {SYS_poll, "poll"},
#endif
#ifdef SYS_select
      {SYS_select, "select"},
#endif
      {SYS_nanosleep, "nanosleep"},
      {SYS_clock_nanosleep, "clock_nanosleep"},
      {SYS_clock_gettime, "clock_gettime"},
      {SYS_fcntl, "fcntl"},
      {SYS_openat, "openat"},
      {SYS_close, "close"},
      {SYS_getpid, "getpid"},
      {SYS_getpgid, "getpgid"},
#ifdef SYS_getpgrp
      {SYS_getpgrp, "getpgrp"},
#endif
      {SYS_kill, "kill"},
      {SYS_tgkill, "tgkill"},
      {SYS_futex, "futex"},
      {SYS_brk, "brk"},
      {SYS_mmap, "mmap"},
      {SYS_munmap, "munmap"},
  };
  for (const Named& named : names) {
    if (static_cast<std::uint64_t>(named.number) == number) return named.name;
  }
  return "system call " + std::to_string(number);
}

// An ioctl is named by its request: the mode changes among them are the TCSETS family.
std::string ioctl_name(std::uint64_t request) {
  switch (request) {
    case TCSETS:
      return "ioctl TCSETS";
    case TCSETSW:
      return "ioctl TCSETSW";
    case TCSETSF:
      return "ioctl TCSETSF";
    case TCGETS:
      return "ioctl TCGETS";
    case TIOCGWINSZ:
      return "ioctl TIOCGWINSZ";
    case TIOCGPGRP:
      return "ioctl TIOCGPGRP";
    default:
      break;
  }
  char name[32];
  std::snprintf(name, sizeof name, "ioctl 0x%llx", static_cast<unsigned long long>(request));
  return name;
}

#ifdef SYS_poll
constexpr long wait_call = SYS_poll;
#else
constexpr long wait_call = SYS_ppoll;  // where poll(2) has no call of its own
#endif

using Calls = std::map<std::string, long>;

struct Trace {
  int marker_fd = -1;
  int master = -1;
  bool line_open = false;
  std::size_t keys_typed = 0;
  std::vector<Calls> lines;  // the game's line, then the reference's
};

void on_call_entry(Trace& trace, const __ptrace_syscall_info& call) {
  const std::uint64_t number = call.entry.nr;
  const std::uint64_t* arguments = call.entry.args;
  if (number == SYS_write && static_cast<int>(arguments[0]) == trace.marker_fd) {
    trace.line_open = !trace.line_open;
    if (trace.line_open) {
      trace.lines.emplace_back();
      trace.keys_typed = 0;
    }
    return;
  }
  if (!trace.line_open) return;
  ++trace.lines.back()[number == SYS_ioctl ? ioctl_name(arguments[1]) : call_name(number)];
  // Keys come as a person types them: the next one once the editor waits for it, so that each
  // read finds one key, however fast the editor is.
  if (number == SYS_read && trace.keys_typed < typed_keys.size()) {
    write_bytes(trace.master, typed_keys.substr(trace.keys_typed++, 1));
  }
}

// The terminal's side while the child is traced: everything it shows is kept, and its one
// cursor request answered.
struct TerminalSide {
  int master = -1;
  std::string shown;
};

void serve_terminal(TerminalSide& side) {
  std::size_t answered = 0;
  for (;;) {
    char bytes[4096];
    const ssize_t count = read(side.master, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // the child is gone and its side of the terminal closed
    side.shown.append(bytes, static_cast<std::size_t>(count));
    for (std::size_t found;
         (found = side.shown.find(cursor_request, answered)) != std::string::npos;) {
      answered = found + cursor_request.size();
      write_bytes(side.master, cursor_at_top_left);
    }
  }
}

std::string child_failure(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case 10:
      return "could not be traced";
    case 11:
      return "found no terminal as its console";
    case 12:
      return "the game's line editor did not read the line typed";
    case 13:
      return "the reference editor did not read the line typed";
    default:
      return "ended with status " + std::to_string(WEXITSTATUS(status));
  }
}

std::vector<Calls> count_calls() {
  Trace trace;
  trace.marker_fd = open("/dev/null", O_WRONLY);
  if (trace.marker_fd < 0) fail("cannot open /dev/null");
  TerminalSide side;
  const pid_t child = start_on_terminal(side.master);
  if (child == 0) traced_child(trace.marker_fd);
  children[0] = child;
  trace.master = side.master;

  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) fail("the child never stopped");
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    fail("cannot trace the child: " + std::string(std::strerror(errno)));
  std::thread terminal([&side] { serve_terminal(side); });

  int signal_to_pass = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass) != 0) fail("lost the child");
    signal_to_pass = 0;
    if (waitpid(child, &status, 0) != child) fail("lost the child");
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal_to_pass = WSTOPSIG(status);  // a signal on its way: the child gets it as it would
      continue;
    }
    __ptrace_syscall_info call{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
      fail("cannot read the child's system call: " + std::string(std::strerror(errno)));
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) on_call_entry(trace, call);
  }
  children[0] = 0;
  terminal.join();
  close(side.master);
  close(trace.marker_fd);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the traced child: " + child_failure(status) +
         "; the terminal showed: " + escaped_bytes(side.shown));
  }
  if (trace.lines.size() != 2) {
    fail("the traced child marked " + std::to_string(trace.lines.size()) + " lines, not 2");
  }
  return trace.lines;
}

long total(const Calls& calls) {
  long sum = 0;
  for (const auto& [name, count] : calls) sum += count;
  return sum;
}

long count_of(const Calls& calls, const std::string& name) {
  const auto found = calls.find(name);
  return found == calls.end() ? 0 : found->second;
}

// The reference makes these calls and no others of its own (what the C library makes inside
// tcsetattr comes on top): a count that differs has missed calls or taken in someone else's.
void check_reference(const Calls& reference) {
  const long keys = static_cast<long>(typed_keys.size());
  const long mode_changes = count_of(reference, "ioctl TCSETS") +
                            count_of(reference, "ioctl TCSETSW") +
                            count_of(reference, "ioctl TCSETSF");
  if (count_of(reference, "read") != keys || count_of(reference, "write") != echoed_keys ||
      mode_changes != 2 * keys) {
    fail("the reference editor was counted " + std::to_string(count_of(reference, "read")) +
         " reads, " + std::to_string(count_of(reference, "write")) + " writes and " +
         std::to_string(mode_changes) + " mode changes, not " + std::to_string(keys) + ", " +
         std::to_string(echoed_keys) + " and " + std::to_string(2 * keys));
  }
}

void print_call_figures(const Calls& game, const Calls& reference) {
  check_reference(reference);
  const double keys = echoed_keys;
  const std::string baseline = "reference editor: read, 2 mode changes, echo";
  print_figure({"terminal: system calls per echoed key, every kind (4 typed, 1 erased, Enter)",
                static_cast<double>(total(game)) / keys, "calls", baseline,
                static_cast<double>(total(reference)) / keys, "calls", Better::Lower, 1.0});
  // The kinds a key needs, and those a terminal program tends to add, stand in the table even
  // at 0, so that a run after a change shows the call gone rather than leaving its row out.
  std::set<std::string> kinds{"read", "write", "ioctl TCSETS", "rt_sigprocmask",
                              call_name(wait_call)};
  for (const auto& [name, count] : game) kinds.insert(name);
  for (const auto& [name, count] : reference) kinds.insert(name);
  for (const std::string& kind : kinds) {
    print_figure({"terminal: system calls per echoed key, " + kind + " (4 typed, 1 erased, Enter)",
                  static_cast<double>(count_of(game, kind)) / keys, "calls", baseline,
                  static_cast<double>(count_of(reference, kind)) / keys, "calls", Better::Lower,
                  1.0});
  }
}

// ---- Key to echo ------------------------------------------------------------------------------

// How the keys come, how many times each is timed and in how many repetitions. Back to back, a
// key follows the echo of the one before at once, and the path stays hot in every cache; at a
// typist's pace each key waits 20 ms after that echo, long enough for the processor to go idle
// between keys, as it does under a person's fingers, so every key wakes it again.
struct Pace {
  const char* name;
  int repetitions;
  int keys_per_repetition;
  int pause_ms;
};
constexpr Pace back_to_back{"keys back to back", 21, 200, 0};
constexpr Pace typists_pace{"20 ms between keys", 11, 40, 20};

// Keys that go untimed first, so that every program has run its path once and the caches hold
// it; and how long a quiet terminal must stay quiet for what a key brought back to be whole.
constexpr int warm_up_keys = 50;
constexpr int quiet_ms = 100;

// The game's line editor as the player meets it: the real backend, reading lines for ever.
[[noreturn]] void game_echo_child() {
  ensure_console();
  if (!console_state.output_is_console || !console_state.input_is_console) _exit(11);
  while (read_line()) {
  }
  _exit(0);
}

// The terminal set as the game sets it for its keys.
termios game_like_settings() {
  termios settings{};
  if (tcgetattr(STDIN_FILENO, &settings) != 0) _exit(11);
  settings.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  settings.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) _exit(11);
  return settings;
}

// Every byte sent straight back: the least a terminal program can do for a key.
[[noreturn]] void raw_echo_child() {
  game_like_settings();
  for (;;) {
    char byte = 0;
    if (read(STDIN_FILENO, &byte, 1) != 1) _exit(0);
    if (write(STDOUT_FILENO, &byte, 1) != 1) _exit(0);
  }
}

// The raw echo with the interrupt key off for each read and on again after it. The game must do
// this much: a key is read as a console's raw read reads it, Ctrl+C a key like any other, and
// between reads Ctrl+C interrupts.
[[noreturn]] void toggling_echo_child() {
  const termios between_keys = game_like_settings();
  termios during_read = between_keys;
  during_read.c_lflag &= ~ISIG;
  for (;;) {
    tcsetattr(STDIN_FILENO, TCSANOW, &during_read);
    char byte = 0;
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &between_keys);
    if (count != 1) _exit(0);
    if (write(STDOUT_FILENO, &byte, 1) != 1) _exit(0);
  }
}

struct EchoProgram {
  std::string name;
  pid_t pid = -1;
  int master = -1;
  std::string typed_echo;  // what one typed character brings back
  std::string erase_echo;  // and what the erasure after it brings back
};

// Everything the terminal is sent until it has been quiet a while.
std::string read_until_quiet(const EchoProgram& program) {
  std::string received;
  for (;;) {
    pollfd waiting{program.master, POLLIN, 0};
    const int ready = poll(&waiting, 1, quiet_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return received;
    char bytes[4096];
    const ssize_t count = read(program.master, bytes, sizeof bytes);
    if (count <= 0) {
      fail(program.name + " closed its terminal; it showed: " + escaped_bytes(received));
    }
    received.append(bytes, static_cast<std::size_t>(count));
  }
}

double now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void pause_for(int milliseconds) {
  if (milliseconds == 0) return;
  timespec pause{0, milliseconds * 1'000'000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
  }
}

// Microseconds from the key written to the last byte of its echo read back.
double time_key(const EchoProgram& program, char key, const std::string& echo) {
  char received[256];
  std::size_t length = 0;
  const double start = now_us();
  write_bytes(program.master, std::string_view(&key, 1));
  while (length < echo.size()) {
    const ssize_t count = read(program.master, received + length, echo.size() - length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) fail(program.name + " closed its terminal");
    length += static_cast<std::size_t>(count);
  }
  const double end = now_us();
  if (std::string_view(received, length) != echo) {
    fail(program.name + " echoed " + escaped_bytes({received, length}) + " where it had echoed " +
         escaped_bytes(echo));
  }
  return end - start;
}

// Learns what each key brings back, then checks that it brings back the same every time.
void start_echoing(EchoProgram& program) {
  write_bytes(program.master, "x");
  program.typed_echo = read_until_quiet(program);
  write_bytes(program.master, std::string_view(&erase_key, 1));
  program.erase_echo = read_until_quiet(program);
  if (program.typed_echo.empty() || program.erase_echo.empty() || program.typed_echo.size() > 255 ||
      program.erase_echo.size() > 255) {
    fail(program.name + " echoed " + escaped_bytes(program.typed_echo) + " for a character and " +
         escaped_bytes(program.erase_echo) + " for its erasure");
  }
  for (int key = 0; key < warm_up_keys; ++key) {
    time_key(program, 'x', program.typed_echo);
    time_key(program, erase_key, program.erase_echo);
  }
}

// A child on a pseudo-terminal of its own, which holds none of the others' masters.
EchoProgram start_echo_program(std::string name, void (*child)(),
                               const std::vector<EchoProgram>& others) {
  EchoProgram program;
  program.name = std::move(name);
  program.pid = start_on_terminal(program.master);
  if (program.pid == 0) {
    for (const EchoProgram& other : others) close(other.master);
    child();
  }
  return program;
}

// The game asks where the cursor is before its first key.
void answer_cursor_request(const EchoProgram& game) {
  std::string shown;
  while (shown.find(cursor_request) == std::string::npos) {
    pollfd waiting{game.master, POLLIN, 0};
    if (poll(&waiting, 1, 5000) <= 0)
      fail("the game never asked for the cursor; it showed: " + escaped_bytes(shown));
    char bytes[4096];
    const ssize_t count = read(game.master, bytes, sizeof bytes);
    if (count <= 0) fail("the game closed its terminal; it showed: " + escaped_bytes(shown));
    shown.append(bytes, static_cast<std::size_t>(count));
  }
  write_bytes(game.master, cursor_at_top_left);
  read_until_quiet(game);
}

std::string range_note(double low, double high, const char* format) {
  char note[64];
  std::snprintf(note, sizeof note, format, low, high);
  return note;
}

// The programs timed side by side; the game comes first, its baselines after it.
enum Program { game_program, raw_program, toggling_program, program_count };

struct Baseline {
  Program program;
  const char* name;
  std::optional<double> bound;
};

// Each repetition's median key-to-echo time, by program, and the ratio of the game's to each
// baseline's in the same repetition.
struct KeyTimes {
  std::vector<double> medians[program_count];
  std::vector<double> ratios[program_count];
};

void print_time_figure(const Pace& pace, const std::string& key, const KeyTimes& times,
                       const Baseline& baseline) {
  const Spread game = spread_of(times.medians[game_program]);
  const Spread other = spread_of(times.medians[baseline.program]);
  Figure figure{"terminal: key-to-echo time, " + std::string(pace.name) + ", " + key + " (" +
                    std::to_string(pace.repetitions) + " x " +
                    std::to_string(pace.keys_per_repetition) + " keys)",
                game.median,
                "us",
                baseline.name,
                other.median,
                "us",
                Better::Lower,
                baseline.bound};
  figure.value_note = range_note(game.low, game.high, "%.1f-%.1f");
  figure.baseline_note = range_note(other.low, other.high, "%.1f-%.1f");
  // The programs are timed key by key in turn, so each repetition's ratio is of its own keys.
  figure.ratio_spread = spread_of(times.ratios[baseline.program]);
  print_figure(figure);
}

// All the programs, and this one, on one processor: a key's way there and back then has no
// wake-up of another processor in it, whose cost on a virtual machine changes from run to run
// by more than the difference measured here. The last one allowed, since the first ones are
// where a busy machine tends to put its other work.
void share_one_processor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    return;
  }
}

// Key by key in turn, the programs in an order drawn afresh for each pair of keys (a character,
// then its erasure, so the line never grows), so that whatever else the machine does falls on
// all of them alike.
void time_at_pace(const Pace& pace, const std::vector<EchoProgram>& programs, std::mt19937& random,
                  KeyTimes& typed, KeyTimes& erased) {
  int order[program_count] = {game_program, raw_program, toggling_program};
  for (int repetition = 0; repetition < pace.repetitions; ++repetition) {
    std::vector<double> samples[program_count][2];  // [program][typed, erased]
    for (int key = 0; key < pace.keys_per_repetition; ++key) {
      std::shuffle(std::begin(order), std::end(order), random);
      for (const int which : order) {
        const EchoProgram& program = programs[static_cast<std::size_t>(which)];
        pause_for(pace.pause_ms);
        samples[which][0].push_back(time_key(program, 'x', program.typed_echo));
        pause_for(pace.pause_ms);
        samples[which][1].push_back(time_key(program, erase_key, program.erase_echo));
      }
    }
    KeyTimes* per_key[2] = {&typed, &erased};
    for (int kind = 0; kind < 2; ++kind) {
      double medians[program_count];
      for (int which = 0; which < program_count; ++which) {
        medians[which] = spread_of(samples[which][kind]).median;
        per_key[kind]->medians[which].push_back(medians[which]);
      }
      for (int which = 0; which < program_count; ++which) {
        per_key[kind]->ratios[which].push_back(medians[game_program] / medians[which]);
      }
    }
  }
}

void time_echoes() {
  share_one_processor();
  std::vector<EchoProgram> programs;
  programs.push_back(start_echo_program("the game's line editor", game_echo_child, programs));
  children[0] = programs.back().pid;
  answer_cursor_request(programs.back());
  programs.push_back(start_echo_program("the raw echo program", raw_echo_child, programs));
  children[1] = programs.back().pid;
  programs.push_back(
      start_echo_program("the echo that toggles the mode", toggling_echo_child, programs));
  children[2] = programs.back().pid;
  for (EchoProgram& program : programs) start_echoing(program);

  // Against the raw echo at a typist's pace the figure is shown without a target: the two mode
  // changes a key costs there are the game's to make, and the toggling echo holds it to the rest.
  const Baseline raw{raw_program, "a raw echo program (read a byte, write it)", 1.05};
  const Baseline raw_unheld{raw_program, raw.name, std::nullopt};
  const Baseline toggling{
      toggling_program, "the raw echo, interrupt key off for each read (2 tcsetattr a key)", 1.05};
  std::mt19937 random(20261225);
  for (const Pace* pace : {&back_to_back, &typists_pace}) {
    KeyTimes typed;
    KeyTimes erased;
    time_at_pace(*pace, programs, random, typed, erased);
    const Baseline& against_raw = pace->pause_ms == 0 ? raw : raw_unheld;
    for (const Baseline* baseline : {&against_raw, &toggling}) {
      print_time_figure(*pace, "typed character", typed, *baseline);
      print_time_figure(*pace, "erasure", erased, *baseline);
    }
    std::fflush(stdout);
  }

  for (EchoProgram& program : programs) {
    kill(program.pid, SIGKILL);
    waitpid(program.pid, nullptr, 0);
    close(program.master);
  }
  children[0] = children[1] = children[2] = 0;
}

}  // namespace
}  // namespace recall::bench

int main() {
  using namespace recall::bench;
  std::signal(SIGALRM, on_alarm);
  alarm(give_up_after_seconds);
  const std::vector<Calls> lines = count_calls();
  print_call_figures(lines[0], lines[1]);
  std::fflush(stdout);
  time_echoes();
}
