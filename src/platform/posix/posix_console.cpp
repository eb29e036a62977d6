// The console functions over the controlling terminal. The terminal is the console that the
// process already has; there is never a console of its own to create.

#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/terminal.h"
#include "platform/vt/vt_console.h"
#include "platform/vt/vt_screen.h"

namespace recall::platform {
namespace {

// The handles this backend gives out. The terminal is reached through /dev/tty whatever the
// standard streams are, so redirecting them takes nothing from the screen or the keyboard;
// without a controlling terminal, through the one a standard stream is.
constexpr Handle terminal_screen_handle = 100;
constexpr Handle terminal_input_handle = 101;
constexpr Handle output_stream_handle = 102;
constexpr Handle input_stream_handle = 103;

struct ConsoleModes {
  std::uint32_t input = input_processed | input_line | input_echo;
  std::uint32_t output = output_processed | output_wrap_at_eol;
};

ConsoleModes console_modes;

bool is_screen(Handle handle) {
  return handle == terminal_screen_handle && terminal_available();
}

bool is_input(Handle handle) {
  return handle == terminal_input_handle && terminal_available();
}

}  // namespace

VtScreen* vt_screen_of(Handle handle) {
  return is_screen(handle) ? &terminal_screen() : nullptr;
}

bool allocate_console() {
  return false;
}

Handle standard_output() {
  return is_terminal(STDOUT_FILENO) && terminal_available() ? terminal_screen_handle
                                                       : output_stream_handle;
}

Handle standard_input() {
  return is_terminal(STDIN_FILENO) && terminal_available() ? terminal_input_handle : input_stream_handle;
}

Handle open_console_screen() {
  return terminal_available() ? terminal_screen_handle : invalid_handle;
}

Handle open_console_input() {
  return terminal_available() ? terminal_input_handle : invalid_handle;
}

void present_screen(Handle screen) {
  if (is_screen(screen)) present_terminal_screen();
}

bool get_console_mode(Handle handle, std::uint32_t& mode) {
  if (is_input(handle)) {
    mode = console_modes.input;
    return true;
  }
  if (is_screen(handle)) {
    mode = console_modes.output;
    return true;
  }
  return false;
}

// Only processed input has a terminal equivalent: whether Ctrl+C interrupts. Echo and line
// editing stay off whatever the mode says, since the game does both itself.
bool set_console_mode(Handle handle, std::uint32_t mode) {
  if (is_input(handle)) {
    console_modes.input = mode;
    set_terminal_interrupt_key((mode & input_processed) != 0);
    return true;
  }
  if (is_screen(handle)) {
    console_modes.output = mode;
    return true;
  }
  return false;
}

bool peek_console_input(Handle input) {
  return is_input(input);
}

bool vt_read_key(Handle input, InputRecord& record) {
  return is_input(input) && read_terminal_key(record);
}

std::uint32_t vt_last_key_state() {
  return last_terminal_key_state();
}

}  // namespace recall::platform
