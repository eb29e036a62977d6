#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/posix/key_decoding.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/signals.h"
#include "platform/vt/vt_console.h"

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
// is 1.2 s, and 2 s leaves room beyond that. An answer that takes longer than that is too late
// to be worth a wait, however it comes. After a wait that runs out, the terminal is not waited
// for again until an answer comes back within that time (to a request that was not waited
// for), so one that never answers, or answers only over a link slower than that, costs the
// first wait only, and one that stops answering costs one wait. One that answers in time is
// waited for three times as long as its slowest answer in time took, within those bounds.
constexpr int first_reply_wait_ms = 2000;
constexpr int least_reply_wait_ms = 500;
// Before the game stops or ends, the answers still owed are waited for, so that none reaches
// the shell or the screen after it: for twice as long as the slowest answer took, at least as
// long as the first wait, and never longer than this. A terminal that has never answered is
// waited for only while its first wait would still be going on.
constexpr int owed_reply_wait_cap_ms = 6000;

constexpr int fallback_width = 80;
constexpr int fallback_height = 24;

constexpr std::string_view cursor_request = "\x1b[6n";

struct TerminalInput {
  static constexpr std::size_t capacity = 512;
  char bytes[capacity];
  std::size_t used = 0;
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
  // Something was written to the terminal after the last cursor request: a late answer to it
  // tells where the cursor was, not where it is.
  bool output_since_request = false;
  // Requests by their numbers: the last whose wait ran out (its answer, whenever it comes, was
  // late), and the last answered in time. Answers are waited for while the second is later.
  int missed_request = 0;
  int answered_in_time_request = 0;
  int slowest_reply_in_time_ms = 0;
  Size size_at_request{0, 0};
};

Terminal terminal;

// The cursor requests and their answers, which the handler of a stop or an ending signal reads
// too, and takes owed answers in itself (take_owed_replies): the flow and the handlers each
// count the answers they take, so that neither ever updates what the other writes. While any
// answer is owed, the reply's form is the reply, whenever it comes, and never a key.
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the handlers read it");
volatile std::sig_atomic_t requests_sent = 0;
volatile std::sig_atomic_t replies_taken = 0;
volatile std::sig_atomic_t replies_taken_by_handlers = 0;
std::atomic<std::int64_t> request_sent_ms{0};
volatile std::sig_atomic_t answered = 0;  // in time or late, at least once
volatile std::sig_atomic_t slowest_reply_ms = 0;

int replies_owed() {
  const int owed = requests_sent - replies_taken - replies_taken_by_handlers;
  return owed > 0 ? owed : 0;
}

// Keys that came while a handler waited for owed answers, for the game to read next. Only the
// handlers add to them, and the flow takes them all with the handlers held off.
struct HeldKeys {
  static constexpr std::size_t capacity = 256;
  char bytes[capacity];
  volatile std::sig_atomic_t used = 0;
};

HeldKeys held_keys;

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

enum class Wait { Input, Continued, TimeUp };

// Waits until the terminal has a byte to read or the process was continued, for at most
// `timeout_ms` (negative: for as long as it takes). A continue ends the wait so that the screen
// can be shown again at once, as the player waits for it after `fg`, and so that a wait for an
// answer that the handler of the stop took in ends.
Wait wait_for_input(int timeout_ms) {
  const int notices = continue_notices();
  pollfd waits[2] = {{terminal.fd, POLLIN, 0}, {notices, POLLIN, 0}};
  const int ready = wait_any_ready(waits, notices >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return Wait::TimeUp;
  if (notices >= 0 && (waits[1].revents & POLLIN) != 0) {
    drain_continue_notices();
    return Wait::Continued;
  }
  return Wait::Input;
}

// Whether a byte can be read within `timeout_ms`, through continues.
bool wait_readable(int timeout_ms) {
  const std::int64_t deadline = monotonic_milliseconds() + timeout_ms;
  for (;;) {
    const std::int64_t left = deadline - monotonic_milliseconds();
    const Wait waited = wait_for_input(left > 0 ? static_cast<int>(left) : 0);
    if (waited != Wait::Continued) return waited == Wait::Input;
  }
}

// One read of what the terminal has now: its count, 0 at the end, -1 for a failure, and
// nothing_now where there is nothing to read after all. The descriptor the game opened itself
// does not block, since the handler of a stop may take in what a wait found, and a read would
// then wait past every deadline; one shared with the shell blocks as the shell left it.
constexpr long nothing_now = -2;

long read_now(char* bytes, std::size_t count) {
  for (;;) {
    const ssize_t got = read(terminal.fd, bytes, count);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? nothing_now : -1;
  }
}

// Keys a handler read while it waited for owed answers came after everything read before it.
// Held keys are rare: only then does the flow hold the handlers off.
void take_held_keys() {
  if (held_keys.used == 0) return;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  TerminalInput& input = terminal.input;
  const std::size_t room = TerminalInput::capacity - input.used;
  const auto held = static_cast<std::size_t>(held_keys.used);
  const std::size_t taken = held < room ? held : room;
  std::memcpy(input.bytes + input.used, held_keys.bytes, taken);
  input.used += taken;
  std::memmove(held_keys.bytes, held_keys.bytes + taken, held - taken);
  held_keys.used = static_cast<std::sig_atomic_t>(held - taken);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Appends what the terminal has to the input bytes, after a wait has found something (or waits
// for it, on a descriptor that blocks); true with nothing added when it was gone. False when it
// has nothing more to give (hung up, or an error: the key reads above try again).
bool read_more_input() {
  TerminalInput& input = terminal.input;
  if (held_keys.used > 0) {
    take_held_keys();
    return true;
  }
  if (input.used == TerminalInput::capacity) return false;
  const long count = read_now(input.bytes + input.used, TerminalInput::capacity - input.used);
  if (count == nothing_now) return true;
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
  const bool sized = again_after_failures([&] { return ioctl(terminal.fd, TIOCGWINSZ, &size); },
                                          not_a_terminal) == 0;
  return {window_extent(sized ? size.ws_col : 0, fallback_width),
          window_extent(sized ? size.ws_row : 0, fallback_height)};
}

// A reply to a cursor request has come, in time or late. It tells where the cursor is now only
// when it answers the last request, names a cell, and nothing was written since, and when the
// terminal still has the size the screen has: otherwise it describes a screen that is gone.
std::optional<CursorReport> take_cursor_reply(const CursorReport& reply) {
  const int answering = replies_taken + replies_taken_by_handlers + 1;
  if (replies_owed() > 0) replies_taken = replies_taken + 1;
  answered = 1;
  const int took = static_cast<int>(monotonic_milliseconds() - request_sent_ms.load());
  if (took > slowest_reply_ms) slowest_reply_ms = took;
  if (answering > terminal.missed_request && took <= first_reply_wait_ms) {
    terminal.answered_in_time_request = answering;
    if (took > terminal.slowest_reply_in_time_ms) terminal.slowest_reply_in_time_ms = took;
  }
  if (replies_owed() > 0 || !reply.well_formed || terminal.output_since_request) {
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
  if (terminal.answered_in_time_request <= terminal.missed_request) return 0;
  return std::clamp(3 * terminal.slowest_reply_in_time_ms, least_reply_wait_ms,
                    first_reply_wait_ms);
}

// Asks the terminal where its cursor is, and waits a while for the answer. Keys typed before
// the answer stay as input; an answer that comes later is recognised then and not taken for
// keys.
std::optional<CursorReport> ask_cursor(Size size, bool first_request) {
  const int wait_ms = reply_wait_ms(first_request);
  terminal.size_at_request = size;
  // Counted before it goes out: a stop that comes as it goes must wait for its answer.
  request_sent_ms = monotonic_milliseconds();
  requests_sent = requests_sent + 1;
  write_to_terminal(cursor_request);
  terminal.output_since_request = false;
  const std::int64_t deadline = request_sent_ms.load() + wait_ms;
  for (;;) {
    const std::string_view received{terminal.input.bytes, terminal.input.used};
    if (const auto reply = find_cursor_reply(received)) {
      drop_input(reply->offset, reply->length);
      const auto report = take_cursor_reply(*reply);
      if (replies_owed() == 0) return report;
      continue;
    }
    // Taken in by the handler of a stop meanwhile: where the cursor was then says nothing of
    // the screen after the continue, which is learnt anew.
    if (replies_owed() == 0) return std::nullopt;
    const std::int64_t left = deadline - monotonic_milliseconds();
    const Wait waited = left > 0 ? wait_for_input(static_cast<int>(left)) : Wait::TimeUp;
    if (waited == Wait::Continued) continue;
    if (waited == Wait::TimeUp || !read_more_input()) {
      if (wait_ms > 0) terminal.missed_request = requests_sent;
      return std::nullopt;
    }
  }
}

// Takes the terminal's size, and its cursor as it reports it. At the start, when nothing is
// known, the cursor is taken to be at the start of the last row, where a shell leaves it after
// a command. Later, the row the game was writing on is drawn again where it is known to be seen
// whole: after a continue, since the shell has written on the screen meanwhile, and after a
// resize without an answer in time, since the terminal may have moved its rows and the cursor
// anywhere (a window that grows takes rows back from the scrollback and moves the cursor down),
// and writing on where the cursor was would write over rows the game did not write.
void learn_screen(bool at_start, bool continued) {
  const Size size = terminal_size();
  const std::optional<CursorReport> report = ask_cursor(size, at_start);
  VtScreen& screen = terminal.screen;
  const int was_x = screen.cursor_x;
  const int was_y = screen.cursor_y;
  if (report) {
    vt_resize(screen, size.width, size.height, report->x, report->y, true);
  } else if (at_start) {
    vt_resize(screen, size.width, size.height, 0, size.height - 1, false);
  } else {
    vt_resize(screen, size.width, size.height, was_x, was_y, false);
  }
  if (at_start) return;
  // A continue that finds the cursor where the game left it found nothing written meanwhile.
  const bool untouched = report && report->x == was_x && report->y == was_y;
  if (!report || (continued && !untouched)) {
    // The row goes on in the column where the game left the cursor on it.
    const int reported_x = screen.cursor_x;
    screen.cursor_x = was_x < screen.width ? was_x : screen.width - 1;
    if (!vt_redraw_cursor_line(screen)) screen.cursor_x = reported_x;
  }
}

// Where no such file can be, or the process may not have it: another attempt would only fail
// again.
bool lasting_open_error(int error) {
  return error == ENXIO || error == ENOENT || error == EACCES || error == EPERM ||
         error == ENODEV || error == ENOTDIR || error == ELOOP;
}

int open_terminal(const char* path) {
  return again_after_failures(
      [&] { return open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }, lasting_open_error);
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
  learn_screen(true, false);
}

void send_batch() {
  write_to_terminal(vt_take_batch(terminal.screen));
}

// After a resize or a stop, and only once what was written for the screen as it was has gone
// out: the size and the cursor are learnt anew, for the next text to be laid out on the screen
// as it is and sent in one piece.
// Continued in the background: the game's settings go on before anything more is written or
// asked, which stops the game there until the shell gives it the terminal.
void apply_wanted_settings() {
  if (!settings_to_apply) return;
  settings_to_apply = 0;
  apply_game_settings();
}

void bring_up_to_date() {
  // The continue that brings the game to the foreground is part of this change.
  apply_wanted_settings();
  const ScreenChange change = take_screen_change();
  if (!change.changed) return;
  learn_screen(false, change.continued);
  // What was drawn again is seen at once, not with the next key's echo.
  send_batch();
}

// Whether the game has the terminal: a read from the background would stop it.
bool in_foreground() {
  const pid_t foreground = again_after_signals([] { return tcgetpgrp(terminal.fd); });
  return foreground == getpgrp();
}

}  // namespace

void take_owed_replies() {
  if (terminal.fd < 0 || replies_owed() == 0 || !in_foreground()) return;
  int wait_ms = first_reply_wait_ms;
  if (answered) {
    wait_ms = std::clamp(2 * slowest_reply_ms, first_reply_wait_ms, owed_reply_wait_cap_ms);
  } else if (requests_sent > 1) {
    return;  // its first wait is long over
  }
  const std::int64_t deadline = request_sent_ms.load() + wait_ms;
  while (replies_owed() > 0) {
    const auto used = static_cast<std::size_t>(held_keys.used);
    const std::string_view held{held_keys.bytes, used};
    if (const auto reply = find_cursor_reply(held)) {
      std::memmove(held_keys.bytes + reply->offset, held_keys.bytes + reply->offset + reply->length,
                   used - reply->offset - reply->length);
      held_keys.used = static_cast<std::sig_atomic_t>(used - reply->length);
      replies_taken_by_handlers = replies_taken_by_handlers + 1;
      answered = 1;
      continue;
    }
    const std::int64_t left = deadline - monotonic_milliseconds();
    if (used == HeldKeys::capacity || left <= 0 ||
        !wait_ready(terminal.fd, false, static_cast<int>(left))) {
      return;
    }
    const long got = read_now(held_keys.bytes + used, HeldKeys::capacity - used);
    if (got <= 0) return;
    held_keys.used = static_cast<std::sig_atomic_t>(used + static_cast<std::size_t>(got));
  }
}

bool is_terminal(int fd) {
  return again_after_failures([&] { return isatty(fd) == 1 ? 0 : -1; }, not_a_terminal) == 0;
}

bool terminal_available() {
  if (!terminal.started) start_terminal();
  return terminal.fd >= 0;
}

VtScreen* vt_console_screen() {
  return terminal_available() ? &terminal.screen : nullptr;
}

void present_terminal_screen() {
  if (terminal.fd < 0) return;
  apply_wanted_settings();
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

// Presents the screen, then waits for the next key press and decodes it; a resize or a continue
// meanwhile is learnt as present_terminal_screen does, before the key is returned. The
// terminal's answer to a cursor request is never a key, however late it comes, well formed or
// not.
bool vt_read_key(InputRecord& record) {
  if (!terminal_available()) return false;
  // A cursor move that no screen write has sent yet (the line editor's last move after an
  // erase, say) is sent now: the player must see the cursor where the next key will go.
  present_terminal_screen();
  TerminalInput& input = terminal.input;
  for (;;) {
    const std::string_view pending{input.bytes, input.used};
    const bool report_owed = replies_owed() > 0;
    KeyDecode decoded = decode_key(pending, false, report_owed);
    if (decoded.status == KeyDecodeStatus::NeedMore && input.used > 0) {
      const bool lone_escape = pending.size() == 1 && pending[0] == '\x1b';
      if (!wait_readable(lone_escape ? lone_escape_wait_ms : unfinished_key_wait_ms)) {
        decoded = decode_key(pending, true, report_owed);
      }
    }
    if (decoded.status == KeyDecodeStatus::NeedMore) {
      if (input.used == 0 && held_keys.used == 0 && wait_for_input(-1) == Wait::Continued) {
        bring_up_to_date();
        continue;
      }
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
      // A resize or a continue while the game waited: the screen is learnt anew before the
      // key is answered on it.
      bring_up_to_date();
      return true;
    }
  }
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
