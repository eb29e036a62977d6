#include <algorithm>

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

platform::ScreenInfo screen_info() {
  platform::ScreenInfo info;
  platform::get_screen_info(state().screen, info);
  return info;
}

// Writes the pending line as one row of cells at the cursor, and moves the cursor past it
// (a move to or beyond the last column is refused and the cursor stays).
void put_pending_line() {
  const PendingLine& line = state().pending_line;
  if (line.empty()) return;
  const platform::ScreenInfo info = screen_info();
  const int count = static_cast<int>(line.size());
  platform::write_cells(state().screen, info.cursor_x, info.cursor_y,
                        reinterpret_cast<const unsigned char*>(line.data()), count, info.attribute);
  platform::set_cursor_position(state().screen, info.cursor_x + count, info.cursor_y);
}

// Moves to the start of the next line; on the buffer's last line the whole buffer scrolls.
void line_break() {
  const platform::ScreenInfo info = screen_info();
  if (info.cursor_y < info.height - 1) {
    platform::set_cursor_position(state().screen, 0, info.cursor_y + 1);
  } else {
    platform::scroll_up_one_line(state().screen, info.attribute);
    platform::set_cursor_position(state().screen, 0, info.cursor_y);
  }
}

// The line goes on after it: the cursor and the output column stand past what was put.
void put_part_of_line() {
  put_pending_line();
  state().output_column += static_cast<int>(state().pending_line.size());
  state().pending_line.clear();
}

void end_line() {
  put_pending_line();
  line_break();
  state().output_column = 1;
  state().pending_line.clear();
}

bool line_is_full(int width) {
  return static_cast<int>(state().pending_line.size()) + state().output_column > width;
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

  s.wrap_width = screen_info().width;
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

void write_screen_text(std::string_view text) {
  put_screen_text(text);
  present_console_screen();
}

void present_console_screen() {
  platform::present_screen(state().screen);
}

int line_width() {
  ensure_console();
  return std::min(state().wrap_width, screen_info().width);
}

void put_screen_text(std::string_view text) {
  const int width = line_width();
  ConsoleState& s = state();
  for (const char ch : text) {
    // The wrap comes first: a line feed on an exactly full line leaves one empty line.
    if (line_is_full(width)) end_line();
    if (ch == '\n') {
      end_line();
    } else {
      if (s.pending_line.full()) put_part_of_line();
      s.pending_line.push_back(ch);
    }
  }
  if (!s.pending_line.empty()) put_part_of_line();
}

void clear_console() {
  ensure_console();
  const platform::ScreenInfo info = screen_info();
  for (int y = 0; y < info.height; ++y) {
    platform::fill_characters(state().screen, 0, y, info.width, ' ');
    platform::fill_attributes(state().screen, 0, y, info.width, info.attribute);
  }
  platform::set_cursor_position(state().screen, 0, 0);
  state().output_column = 1;
  present_console_screen();
}

bool set_cursor(int line, int column) {
  ensure_console();
  if (!platform::set_cursor_position(state().screen, column - 1, line - 1)) return false;
  state().output_column = column;
  return true;
}

int screen_character(int line, int column) {
  ensure_console();
  return platform::read_cell_character(state().screen, column - 1, line - 1);
}

CursorPosition cursor_position() {
  const platform::ScreenInfo info = screen_info();
  return {info.cursor_y + 1, info.cursor_x + 1};
}

void restore_output_mode() {
  platform::set_console_mode(state().screen, standard_output_mode);
}

}  // namespace recall
