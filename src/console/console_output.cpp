#include "console/console.h"
#include "console/console_state.h"
#include "console/screen_path.h"
#include "console/standard_streams.h"
#include "platform/platform.h"

namespace recall {
namespace {

constexpr std::uint32_t standard_input_mode =
    platform::input_processed | platform::input_line | platform::input_echo;
constexpr std::uint32_t standard_output_mode =
    platform::output_processed | platform::output_wrap_at_eol;

// Long texts go out in pieces of this size; the pieces join seamlessly.
constexpr std::size_t text_piece_size = 1039;

ConsoleState& state() {
  return console_state;
}

void write_piece(std::string_view piece) {
  if (state().output_is_console) {
    put_screen_text(piece);
  } else {
    write_standard_output(piece.data(), piece.size());
  }
}

}  // namespace

// A failure report during the set-up (a fault in it, memory refused) comes back here, and runs
// the steps again: whatever the set-up had reached, the report finds the screen and its width.
// A step that fails every time ends in the third report, which ends the process.
void ensure_console() {
  ConsoleState& s = state();
  if (s.complete) return;
  if (!s.ready) {
    s.ready = true;
    s.preexisting = !platform::allocate_console();
  }

  s.screen = platform::standard_output();
  platform::ScreenInfo ignored;
  s.output_is_console = platform::get_screen_info(s.screen, ignored);
  if (!s.output_is_console) s.screen = platform::open_console_screen();

  s.input = platform::standard_input();
  s.input_is_console = platform::peek_console_input(s.input);
  platform::set_console_mode(s.input, standard_input_mode);

  platform::ScreenInfo info;
  platform::get_screen_info(s.screen, info);
  s.wrap_width = info.width;
  s.output_column = 1;
  s.complete = true;
}

bool console_preexisting() {
  ensure_console();
  return state().preexisting;
}

void write_text(const Value& text) {
  write_text(text_bytes(text));
}

void write_text(std::string_view text) {
  if (text.empty()) return;
  ensure_console();
  for (std::size_t start = 0; start < text.size(); start += text_piece_size) {
    write_piece(text.substr(start, text_piece_size));
  }
  // Shown once for the whole text, however many pieces it went in.
  if (state().output_is_console) present_console_screen();
}

void write_error_text(std::string_view text) {
  ensure_console();
  write_screen_text(text);
}

void restore_output_mode() {
  platform::set_console_mode(state().screen, standard_output_mode);
}

}  // namespace recall
