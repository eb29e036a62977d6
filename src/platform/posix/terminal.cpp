#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/posix/key_decoding.h"

namespace recall::platform {
namespace {

// A lone Escape byte is the Escape key when nothing follows it within this time; a key that
// sends a sequence sends it all at once.
constexpr int escape_timeout_ms = 50;

// How long to wait for the terminal to report its cursor at set-up.
constexpr int cursor_report_timeout_ms = 500;

constexpr int fallback_width = 80;
constexpr int fallback_height = 24;

struct TerminalInput {
  static constexpr std::size_t capacity = 512;
  char bytes[capacity];
  std::size_t used = 0;
  std::uint32_t last_key_state = 0;
};

struct Terminal {
  bool started = false;
  int fd = -1;
  termios game_settings{};
  bool interrupts = true;
  VtScreen screen;
  TerminalInput input;
};

Terminal terminal;

// What the signal handlers read: written once, before any handler is installed.
int found_fd = -1;
termios found_settings{};
volatile std::sig_atomic_t settings_taken = 0;

// Ways out of the process by signal that would leave the terminal without echo.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};

void on_ending_signal(int signal_number) {
  restore_terminal_settings();
  // The handler was reset to the default on entry and the signal is not blocked, so this ends
  // the process by the same signal, as the parent expects to see.
  raise(signal_number);
}

void install_ending_signal_handlers() {
  for (const int signal_number : ending_signals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // an ignored signal stays ignored
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void spill_to_terminal(std::string_view bytes) {
  write_all(terminal.fd, bytes);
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

void apply_game_settings() {
  termios settings = terminal.game_settings;
  if (!terminal.interrupts) settings.c_lflag &= ~ISIG;
  tcsetattr(terminal.fd, TCSANOW, &settings);
}

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether a byte can be read within `timeout_ms`.
bool wait_readable(int timeout_ms) {
  pollfd waiting{terminal.fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&waiting, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

// Appends what the terminal has to the input bytes, waiting until it has something. False when
// it has nothing more to give (hung up, or an error).
bool read_more_input() {
  TerminalInput& input = terminal.input;
  if (input.used == TerminalInput::capacity) return false;
  for (;;) {
    const ssize_t count =
        read(terminal.fd, input.bytes + input.used, TerminalInput::capacity - input.used);
    if (count > 0) {
      input.used += static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    return false;
  }
}

void drop_input(std::size_t offset, std::size_t length) {
  TerminalInput& input = terminal.input;
  std::memmove(input.bytes + offset, input.bytes + offset + length, input.used - offset - length);
  input.used -= length;
}

int window_extent(unsigned short reported, int fallback) {
  return reported > 0 ? reported : fallback;
}

// Asks the terminal where its cursor is. Keys typed before the answer stay as input.
bool read_cursor_report(int& x, int& y) {
  write_all(terminal.fd, "\x1b[6n");
  const std::int64_t deadline = now_ms() + cursor_report_timeout_ms;
  for (;;) {
    const std::string_view received{terminal.input.bytes, terminal.input.used};
    if (const auto report = find_cursor_report(received)) {
      drop_input(report->offset, report->length);
      x = report->x;
      y = report->y;
      return true;
    }
    const std::int64_t left = deadline - now_ms();
    if (left <= 0 || !wait_readable(static_cast<int>(left)) || !read_more_input()) return false;
  }
}

void start_screen() {
  winsize size{};
  const bool sized = ioctl(terminal.fd, TIOCGWINSZ, &size) == 0;
  const int width = window_extent(sized ? size.ws_col : 0, fallback_width);
  const int height = window_extent(sized ? size.ws_row : 0, fallback_height);

  int x = 0;
  int y = 0;
  const bool reported = read_cursor_report(x, y);
  if (!reported) y = height - 1;  // a terminal that does not answer: assume the usual place
  // At the last column the terminal may be about to wrap, and where its next character goes
  // is not known.
  const bool at_last_column = x >= width - 1;
  if (x >= width) x = width - 1;
  if (y >= height) y = height - 1;
  vt_start(terminal.screen, width, height, x, y);
  // A cursor that is not known is put in place by the first move.
  terminal.screen.terminal_cursor_known = reported && !at_last_column;
  terminal.screen.batch.spill = spill_to_terminal;
}

void start_terminal() {
  terminal.started = true;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    close(fd);
    return;
  }
  terminal.fd = fd;
  found_fd = fd;
  found_settings = found;
  settings_taken = 1;
  install_ending_signal_handlers();

  terminal.game_settings = game_settings_from(found);
  terminal.interrupts = true;
  apply_game_settings();
  start_screen();
}

}  // namespace

bool terminal_available() {
  if (!terminal.started) start_terminal();
  return terminal.fd >= 0;
}

VtScreen& terminal_screen() {
  return terminal.screen;
}

void present_terminal_screen() {
  if (terminal.fd < 0) return;
  write_all(terminal.fd, vt_take_batch(terminal.screen));
}

void set_terminal_interrupt_key(bool interrupts) {
  if (!terminal_available() || terminal.interrupts == interrupts) return;
  terminal.interrupts = interrupts;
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
    KeyDecode decoded = decode_key(pending, false);
    if (decoded.status == KeyDecodeStatus::NeedMore && input.used > 0 &&
        !wait_readable(escape_timeout_ms)) {
      decoded = decode_key(pending, true);
    }
    if (decoded.status == KeyDecodeStatus::NeedMore) {
      if (!read_more_input()) return false;
      continue;
    }
    drop_input(0, decoded.length);
    if (decoded.status == KeyDecodeStatus::Key) {
      record = decoded.record;
      input.last_key_state = record.control_key_state;
      return true;
    }
  }
}

std::uint32_t last_terminal_key_state() {
  return terminal.input.last_key_state;
}

void restore_terminal_settings() {
  if (settings_taken) tcsetattr(found_fd, TCSANOW, &found_settings);
}

}  // namespace recall::platform
