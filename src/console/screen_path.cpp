#include "console/screen_path.h"

#include <algorithm>

#include "console/console.h"
#include "console/console_state.h"
#include "platform/platform.h"

namespace recall {
namespace {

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

}  // namespace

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

}  // namespace recall
