#include "console/line_editor.h"

#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/key_reader.h"
#include "console/screen_path.h"
#include "platform/platform.h"

namespace recall {
namespace {

constexpr int last_editor_column = 78;

bool ends_line(int code) {
  return code == key_carriage_return || code == key_line_feed || code == key_keypad_enter;
}

bool erases(int code) {
  return code == key_backspace || code == key_left_arrow;
}

bool is_line_character(int code) {
  return code >= key_ctrl_z && code <= 255;
}

// Where each character of the line being typed was echoed. The limit is a column of the line,
// not of the screen: on a console narrower than that the line goes on over the next rows,
// scrolling the screen when it reaches the last one, and a character cannot be found again
// from its place in the line alone.
//
// A console whose size changes under the line can take the typed cells anywhere, and the two
// kinds do it differently: a terminal that loses rows at the bottom moves its rows up and the
// cursor with them, while a Windows console whose buffer is made shorter keeps its top rows,
// drops the others, and moves only the cursor, up onto rows of earlier text. Seen from here both
// are a cursor on another row, so each place keeps both answers until the screen tells which
// one holds.
struct TypedPlace {
  int line_if_moved = 0;  // the rows moved with the cursor
  int line_if_kept = 0;   // the rows stayed where they were
  int column = 0;
};

struct TypedPlaces {
  std::array<TypedPlace, last_editor_column> places{};
  std::size_t count = 0;
  int cursor_line = 0;  // where the editor left the cursor
};

// The screen path's own scroll, which moves every row and so every typed character.
void scroll_places(TypedPlaces& typed, int lines) {
  for (std::size_t index = 0; index < typed.count; ++index) {
    typed.places[index].line_if_moved += lines;
    typed.places[index].line_if_kept += lines;
  }
}

// A cursor on another row than the editor left it on: the console changed under the line.
int follow_cursor(TypedPlaces& typed) {
  const int line = cursor_position().line;
  for (std::size_t index = 0; index < typed.count; ++index) {
    typed.places[index].line_if_moved += line - typed.cursor_line;
  }
  typed.cursor_line = line;
  return line;
}

// The line on which the cell that `echoed` went into still shows it. A console that cannot
// tell what its cells hold (a terminal after a resize) is taken to have moved its rows, as
// terminals do. Nothing where the cell has gone, over the top of the screen or past the
// buffer's new end, or holds something else: it is not the editor's to erase.
std::optional<int> line_still_showing(const TypedPlace& place, unsigned char echoed) {
  const int if_moved = screen_character(place.line_if_moved, place.column);
  if (if_moved == echoed || if_moved == platform::cell_not_known) return place.line_if_moved;
  if (place.line_if_kept != place.line_if_moved &&
      screen_character(place.line_if_kept, place.column) == echoed) {
    return place.line_if_kept;
  }
  return std::nullopt;
}

// The blank and both cursor moves are shown together, in one piece of output. The cursor ends
// where the erased character stood, so the next one typed takes its place. Where the console
// took the character away, the line is shortened and the screen left as it is.
void erase_last(int& column, TypedPlaces& typed) {
  follow_cursor(typed);
  --column;
  const TypedPlace place = typed.places[--typed.count];
  const auto echoed = static_cast<unsigned char>(console_line.characters.back());
  console_line.characters.pop_back();
  const std::optional<int> line = line_still_showing(place, echoed);
  if (!line || !set_cursor(*line, place.column)) return;
  put_screen_text(" ");
  set_cursor(*line, place.column);
  present_console_screen();
  typed.cursor_line = *line;
}

void append(int code, int& column, TypedPlaces& typed) {
  const char character = static_cast<char>(code);
  const bool wraps = console_state.output_column > line_width();
  const int line_before = follow_cursor(typed);
  write_screen_text(std::string_view(&character, 1));
  const int line_after = cursor_position().line;
  // A wrap that leaves the cursor on its row has scrolled every row up by one, the characters
  // typed so far with them.
  if (wraps && line_after == line_before) scroll_places(typed, -1);
  typed.cursor_line = line_after;
  // The screen path stands one column past what it wrote, even where the cursor cannot.
  const int echoed_column = console_state.output_column - 1;
  typed.places[typed.count++] = {line_after, line_after, echoed_column};
  console_line.characters.push_back(character);
  ++column;
}

}  // namespace

void edit_console_line() {
  const CursorPosition at_start = cursor_position();
  const int start = at_start.column;
  int column = start;
  TypedPlaces typed;
  typed.cursor_line = at_start.line;
  console_line = ConsoleLine{};
  int failed_reads = 0;
  for (;;) {
    const int code = next_key_code();
    if (code == key_unreadable) {
      if (++failed_reads == line_editor_read_attempts) {
        console_line.ends_input = true;
        break;
      }
      platform::sleep_milliseconds(line_editor_retry_wait_milliseconds);
      continue;
    }
    failed_reads = 0;
    if (ends_line(code)) break;
    if (erases(code)) {
      if (column > start) erase_last(column, typed);
    } else if (is_line_character(code) && column <= last_editor_column) {
      append(code, column, typed);
    }
  }
  console_line.pending = true;
}

}  // namespace recall
