#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/posix/key_decoding.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/signals.h"

namespace recall::platform {
namespace {

// How long the bytes of one key may lie apart. After a lone Escape the wait is short, since a
// person may have pressed Escape alone and sees nothing until the wait is over; a key's bytes
// sent at once reach the game together even over a slow link, which splits them only now and
// then. Once a sequence has begun past its Escape, or a character past its first byte, nothing
// a person types stops there, and the wait can be long enough for any link.
constexpr int lone_escape_wait_ms = 100;
constexpr int unfinished_key_wait_ms = 1000;

// How long to wait for the terminal to report its cursor before going on without the answer.
// The first answer may come over a slow link: 300 ms each way, with as much again of jitter,
// is 1.2 s, and 2 s leaves room beyond that. A terminal that has not answered by then is not
// waited for again, so one that never answers costs the wait once, at the start. One that has
// answered is waited for three times as long as its slowest answer took, within those bounds.
constexpr int first_reply_wait_ms = 2000;
constexpr int least_reply_wait_ms = 500;

constexpr int fallback_width = 80;
constexpr int fallback_height = 24;

constexpr std::string_view cursor_request = "\x1b[6n";

struct TerminalInput {
  static constexpr std::size_t capacity = 512;
  char bytes[capacity];
  std::size_t used = 0;
  std::uint32_t last_key_state = 0;
};

struct Size {
  int width;
  int height;
};

struct Terminal {
  bool started = false;
  int fd = -1;
  VtScreen screen;
  TerminalInput input;
  // Cursor requests sent and not answered yet. While any is, the reply's form is the reply,
  // whenever it comes, and never a key.
  int reports_owed = 0;
  // Something was written to the terminal after the last cursor request: a late answer to it
  // tells where the cursor was, not where it is.
  bool output_since_request = false;
  std::int64_t request_sent_ms = 0;
  bool answered = false;  // in time or late, at least once
  int slowest_reply_ms = 0;
  Size size_at_request{0, 0};
};

Terminal terminal;

// The settings to give back, and the game's two made from them.
struct SettingsSet {
  termios found{};
  termios interrupting{};  // ISIG on: Ctrl+C interrupts
  termios reading_all{};   // ISIG off: Ctrl+C is read as a character, in key reads
};

// What the signal handlers read: written before any handler that reads it is installed, and
// after that only by the handler of a continue, which no other handler interrupts. It writes
// the set not in use and then switches to it, so that the game's flow, which a continue may
// interrupt while it copies the game's settings out, never reads half of each; the set before
// is kept, since that copy may still go on the terminal once the handler is done.
int found_fd = -1;
SettingsSet settings_sets[2];
volatile std::sig_atomic_t settings_in_use = 0;
volatile std::sig_atomic_t settings_taken = 0;
volatile std::sig_atomic_t interrupt_key_on = 1;
// Continued in the background, where the game's settings must wait until it is in the
// foreground: its next look at the screen puts them on, or is stopped by the system trying.
volatile std::sig_atomic_t settings_to_apply = 0;

const SettingsSet& settings_set() {
  return settings_sets[settings_in_use];
}

const termios& game_settings() {
  const SettingsSet& set = settings_set();
  return interrupt_key_on ? set.interrupting : set.reading_all;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Either of the game's two settings, of either set: the terminal is the game's to hand back.
bool game_settings_on(const termios& current) {
  for (const SettingsSet& set : settings_sets) {
    if (same_settings(current, set.interrupting) || same_settings(current, set.reading_all)) {
      return true;
    }
  }
  return false;
}

void write_to_terminal(std::string_view bytes) {
  if (bytes.empty()) return;
  terminal.output_since_request = true;
  write_all(terminal.fd, bytes.data(), bytes.size());
}

// The settings while the game runs: no echo and no line editing ever, and the keys that the
// Windows console delivers as characters (Ctrl+S, Ctrl+Q, Ctrl+Z, Ctrl+\, Enter as 13) reach
// the game unchanged. Only Ctrl+C keeps its meaning, and only outside key reads.
termios game_settings_from(const termios& found) {
  termios settings = found;
  settings.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VQUIT] = _POSIX_VDISABLE;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  settings.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  return settings;
}

// Makes `found` the settings to give back, with the game's own made from it. Safe in a handler.
void take_found_settings(const termios& found) {
  const int next = 1 - settings_in_use;
  SettingsSet& set = settings_sets[next];
  set.found = found;
  set.interrupting = game_settings_from(found);
  set.reading_all = set.interrupting;
  set.reading_all.c_lflag &= ~ISIG;
  settings_in_use = next;
}

// What a terminal call answers for good: the descriptor is no terminal, or none at all.
bool not_a_terminal(int error) {
  return error == ENOTTY || error == EINVAL || error == EBADF;
}

bool get_settings(int fd, termios& settings) {
  return again_after_failures([&] { return tcgetattr(fd, &settings); }, not_a_terminal) == 0;
}

// Settings that fail to go on are tried again whatever the error: the settings the terminal was
// found with are the last thing the player's shell gets from the game.
bool set_settings(int fd, const termios& settings) {
  return again_after_failures([&] { return tcsetattr(fd, TCSANOW, &settings); },
                              [](int) { return false; }) == 0;
}

// Only ISIG changes. No mask calls around the change: a handler that runs before it or after
// it finds one of the game's two settings on the terminal either way.
void apply_game_settings() {
  set_settings(terminal.fd, game_settings());
}

// Whether a byte can be read within `timeout_ms`.
bool wait_readable(int timeout_ms) {
  return wait_ready(terminal.fd, false, timeout_ms);
}

// Appends what the terminal has to the input bytes, waiting until it has something. False when
// it has nothing more to give (hung up, or an error: the key reads above try again).
bool read_more_input() {
  TerminalInput& input = terminal.input;
  if (input.used == TerminalInput::capacity) return false;
  const long count =
      read_some(terminal.fd, input.bytes + input.used, TerminalInput::capacity - input.used, 1);
  if (count <= 0) return false;
  input.used += static_cast<std::size_t>(count);
  return true;
}

void drop_input(std::size_t offset, std::size_t length) {
  TerminalInput& input = terminal.input;
  std::memmove(input.bytes + offset, input.bytes + offset + length, input.used - offset - length);
  input.used -= length;
}

int window_extent(unsigned short reported, int fallback) {
  return reported > 0 ? reported : fallback;
}

Size terminal_size() {
  winsize size{};
  const bool sized =
      again_after_failures([&] { return ioctl(terminal.fd, TIOCGWINSZ, &size); },
                           not_a_terminal) == 0;
  return {window_extent(sized ? size.ws_col : 0, fallback_width),
          window_extent(sized ? size.ws_row : 0, fallback_height)};
}

// A reply to a cursor request has come, in time or late. It tells where the cursor is now only
// when it answers the last request, names a cell, and nothing was written since, and when the
// terminal still has the size the screen has: otherwise it describes a screen that is gone.
std::optional<CursorReport> take_cursor_reply(const CursorReport& reply) {
  if (terminal.reports_owed > 0) --terminal.reports_owed;
  terminal.answered = true;
  const int took = static_cast<int>(monotonic_milliseconds() - terminal.request_sent_ms);
  if (took > terminal.slowest_reply_ms) terminal.slowest_reply_ms = took;
  if (terminal.reports_owed > 0 || !reply.well_formed || terminal.output_since_request) {
    return std::nullopt;
  }
  const Size size = terminal_size();
  const Size asked = terminal.size_at_request;
  if (size.width != asked.width || size.height != asked.height || reply.x >= size.width ||
      reply.y >= size.height) {
    return std::nullopt;
  }
  return reply;
}

int reply_wait_ms(bool first_request) {
  if (first_request) return first_reply_wait_ms;
  if (!terminal.answered) return 0;
  const int wait = 3 * terminal.slowest_reply_ms;
  return wait < least_reply_wait_ms   ? least_reply_wait_ms
         : wait > first_reply_wait_ms ? first_reply_wait_ms
                                      : wait;
}

// Asks the terminal where its cursor is, and waits a while for the answer. Keys typed before
// the answer stay as input; an answer that comes later is recognised then and not taken for
// keys.
std::optional<CursorReport> ask_cursor(Size size, bool first_request) {
  const int wait_ms = reply_wait_ms(first_request);
  terminal.size_at_request = size;
  write_to_terminal(cursor_request);
  ++terminal.reports_owed;
  terminal.output_since_request = false;
  terminal.request_sent_ms = monotonic_milliseconds();
  const std::int64_t deadline = terminal.request_sent_ms + wait_ms;
  for (;;) {
    const std::string_view received{terminal.input.bytes, terminal.input.used};
    if (const auto reply = find_cursor_reply(received)) {
      drop_input(reply->offset, reply->length);
      const auto report = take_cursor_reply(*reply);
      if (terminal.reports_owed == 0) return report;
      continue;
    }
    const std::int64_t left = deadline - monotonic_milliseconds();
    if (left <= 0 || !wait_readable(static_cast<int>(left)) || !read_more_input()) {
      return std::nullopt;
    }
  }
}

// Takes the terminal's size, and its cursor as it reports it. Without an answer in time the
// cursor stays where it was, inside the new size (a terminal keeps the cursor's row where it
// can); at the start, when nothing is known, it is taken to be at the start of the last row,
// where a shell leaves it after a command.
void learn_screen(bool at_start) {
  const Size size = terminal_size();
  const std::optional<CursorReport> report = ask_cursor(size, at_start);
  VtScreen& screen = terminal.screen;
  if (report) {
    vt_resize(screen, size.width, size.height, report->x, report->y, true);
  } else if (at_start) {
    vt_resize(screen, size.width, size.height, 0, size.height - 1, false);
  } else {
    vt_resize(screen, size.width, size.height, screen.cursor_x, screen.cursor_y, false);
  }
}

// Where no such file can be, or the process may not have it: another attempt would only fail
// again.
bool lasting_open_error(int error) {
  return error == ENXIO || error == ENOENT || error == EACCES || error == EPERM ||
         error == ENODEV || error == ENOTDIR || error == ELOOP;
}

int open_terminal(const char* path) {
  return again_after_failures([&] { return open(path, O_RDWR | O_NOCTTY | O_CLOEXEC); },
                              lasting_open_error);
}

// A standard stream that is a terminal, opened anew for reading and writing by its name, or the
// stream itself where it is open for both.
int open_stream_terminal(int stream) {
  char name[256];
  if (ttyname_r(stream, name, sizeof name) == 0) {
    const int fd = open_terminal(name);
    if (fd >= 0) return fd;
  }
  const int flags = fcntl(stream, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return -1;
  return fcntl(stream, F_DUPFD_CLOEXEC, 3);
}

// The terminal to play on, with its settings as found: the controlling terminal; or where the
// process has none (started by setsid, say) or it cannot be used, the terminal that standard
// output, input or error is, as the player sees the game there all the same.
int open_some_terminal(termios& found) {
  int fd = open_terminal("/dev/tty");
  if (fd >= 0 && get_settings(fd, found)) return fd;
  if (fd >= 0) close(fd);
  for (const int stream : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    if (!is_terminal(stream) || (fd = open_stream_terminal(stream)) < 0) continue;
    if (get_settings(fd, found)) return fd;
    close(fd);
  }
  return -1;
}

// A failure report during the start (a fault, memory refused) comes back here through the
// console's set-up: until the screen is ready the start begins again, and from then on the
// screen is there for the report, in its size before it is learnt. The game's settings go on
// only after that, so that a second start never takes them for the terminal's own.
void start_terminal() {
  termios found{};
  const int fd = open_some_terminal(found);
  if (fd < 0) {
    terminal.started = true;
    return;
  }
  terminal.fd = fd;
  found_fd = fd;
  // Into both sets: the one not in use must hold none but settings the game has had.
  take_found_settings(found);
  take_found_settings(found);
  interrupt_key_on = 1;
  settings_taken = 1;
  install_terminal_signals();
  vt_start(terminal.screen, fallback_width, fallback_height, 0, 0);
  terminal.screen.batch.spill = write_to_terminal;
  terminal.started = true;

  apply_game_settings();
  learn_screen(true);
}

void send_batch() {
  write_to_terminal(vt_take_batch(terminal.screen));
}

// After a resize or a stop, and only once what was written for the screen as it was has gone
// out: the size and the cursor are learnt anew, for the next text to be laid out on the screen
// as it is and sent in one piece.
void bring_up_to_date() {
  if (!take_screen_change()) return;
  if (settings_to_apply) {
    settings_to_apply = 0;
    apply_game_settings();
  }
  learn_screen(false);
}

}  // namespace

bool is_terminal(int fd) {
  return again_after_failures([&] { return isatty(fd) == 1 ? 0 : -1; }, not_a_terminal) == 0;
}

bool terminal_available() {
  if (!terminal.started) start_terminal();
  return terminal.fd >= 0;
}

VtScreen& terminal_screen() {
  return terminal.screen;
}

void present_terminal_screen() {
  if (terminal.fd < 0) return;
  send_batch();
  bring_up_to_date();
}

void send_terminal_batch() {
  if (terminal.fd >= 0) send_batch();
}

void set_terminal_interrupt_key(bool interrupts) {
  if (!terminal_available() || (interrupt_key_on != 0) == interrupts) return;
  interrupt_key_on = interrupts ? 1 : 0;
  apply_game_settings();
}

bool read_terminal_key(InputRecord& record) {
  if (!terminal_available()) return false;
  // A cursor move that no screen write has sent yet (the line editor's last move after an
  // erase, say) is sent now: the player must see the cursor where the next key will go.
  present_terminal_screen();
  TerminalInput& input = terminal.input;
  for (;;) {
    const std::string_view pending{input.bytes, input.used};
    const bool report_owed = terminal.reports_owed > 0;
    KeyDecode decoded = decode_key(pending, false, report_owed);
    if (decoded.status == KeyDecodeStatus::NeedMore && input.used > 0) {
      const bool lone_escape = pending.size() == 1 && pending[0] == '\x1b';
      if (!wait_readable(lone_escape ? lone_escape_wait_ms : unfinished_key_wait_ms)) {
        decoded = decode_key(pending, true, report_owed);
      }
    }
    if (decoded.status == KeyDecodeStatus::NeedMore) {
      if (!read_more_input()) return false;
      continue;
    }
    drop_input(0, decoded.length);
    if (decoded.cursor_reply) {
      if (const auto report = take_cursor_reply(*decoded.cursor_reply)) {
        const VtScreen& screen = terminal.screen;
        vt_resize(terminal.screen, screen.width, screen.height, report->x, report->y, true);
      }
      continue;
    }
    if (decoded.status == KeyDecodeStatus::Key) {
      record = decoded.record;
      input.last_key_state = record.control_key_state;
      // A resize or a continue while the game waited: the screen is learnt anew before the
      // key is answered on it.
      bring_up_to_date();
      return true;
    }
  }
}

std::uint32_t last_terminal_key_state() {
  return terminal.input.last_key_state;
}

// Not when the terminal was never taken over, nor when a shell has taken it back before the
// game stopped and put its own settings on, which stay. Otherwise they go back even from the
// background (where a change would stop the process instead), as a shell that does not put its
// own back needs.
bool restore_terminal_settings() {
  if (!settings_taken) return false;
  termios current{};
  if (again_after_signals([&] { return tcgetattr(found_fd, &current); }) == 0 &&
      !game_settings_on(current)) {
    return false;
  }
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  sigprocmask(SIG_BLOCK, &held, &before);
  set_settings(found_fd, settings_set().found);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return true;
}

// The settings the terminal has at a continue are the shell's from then on (the player may have
// typed `stty` while the game was stopped), and the ones to give back; unless they are the
// game's own still, when no stop took them off. A terminal that is not the controlling one (the
// game started without any) has no foreground to wait for.
void resume_terminal_settings() {
  if (!settings_taken) return;
  termios current{};
  if (again_after_signals([&] { return tcgetattr(found_fd, &current); }) == 0 &&
      !game_settings_on(current)) {
    take_found_settings(current);
  }
  const pid_t foreground = again_after_signals([] { return tcgetpgrp(found_fd); });
  if (foreground == getpgrp() || (foreground == -1 && errno == ENOTTY)) {
    apply_game_settings();
  } else {
    settings_to_apply = 1;
  }
}

}  // namespace recall::platform
