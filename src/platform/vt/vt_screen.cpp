#include "platform/vt/vt_screen.h"

#include <charconv>
#include <cstring>

#include "platform/fixed_buffer.h"
#include "platform/vt/cp437.h"

namespace recall::platform {
namespace {

constexpr std::string_view erase_row = "\x1b[2K";
// Deleting the top row moves every row below it up and blanks the last one, as a scroll does;
// fewer terminals keep the deleted row than a row scrolled off at the bottom.
constexpr std::string_view delete_row = "\x1b[M";
constexpr std::string_view erase_rest_of_row = "\x1b[K";
// After every row has been erased on its own: the terminal's scrollback too. An erase of the
// whole screen at once would do for the rows, but some terminals copy the screen into their
// scrollback when they get it, and not all of them erase the scrollback on request.
constexpr std::string_view erase_scrollback = "\x1b[3J";
constexpr std::string_view default_colours = "\x1b[m";

void append(VtBatch& batch, std::string_view bytes) {
  if (batch.used + bytes.size() > VtBatch::capacity && batch.spill != nullptr) {
    batch.spill({batch.bytes, batch.used});
    batch.used = 0;
  }
  append_bytes(batch.bytes, VtBatch::capacity, batch.used, bytes);
}

void append_glyph(VtBatch& batch, unsigned char code) {
  char utf8[max_utf8_length];
  append(batch, {utf8, encode_utf8(cp437_glyph(code), utf8)});
}

void append_number(VtBatch& batch, int number) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  append(batch, {digits, static_cast<std::size_t>(end - digits)});
}

// ANSI numbers the colours red 1, green 2, blue 4; a console attribute blue 1, green 2, red 4.
int ansi_colour(int console_colour) {
  return ((console_colour & 1) << 2) | (console_colour & 2) | ((console_colour & 4) >> 2);
}

// The console's light grey and black are the terminal's own colours (39 and 49), the others
// its palette: 30 to 37 and 40 to 47, and the intense ones 90 to 97 and 100 to 107.
int foreground_parameter(int colour) {
  if (colour == (vt_default_attribute & 0xF)) return 39;
  return ((colour & 8) != 0 ? 90 : 30) + ansi_colour(colour);
}

int background_parameter(int colour) {
  if (colour == (vt_default_attribute >> 4)) return 49;
  return ((colour & 8) != 0 ? 100 : 40) + ansi_colour(colour);
}

// Sets the terminal's colours to `attribute`'s, with only the half that changes, or with a
// reset, which is shorter than either half, for the terminal's own colours.
void use_pen(VtScreen& screen, unsigned char attribute) {
  if (screen.pen == attribute) return;
  VtBatch& batch = screen.batch;
  if (attribute == vt_default_attribute) {
    append(batch, default_colours);
  } else {
    const int foreground = attribute & 0xF;
    const int background = attribute >> 4;
    const bool foreground_changes = foreground != (screen.pen & 0xF);
    const bool background_changes = background != (screen.pen >> 4);
    append(batch, "\x1b[");
    if (foreground_changes) append_number(batch, foreground_parameter(foreground));
    if (foreground_changes && background_changes) append(batch, ";");
    if (background_changes) append_number(batch, background_parameter(background));
    append(batch, "m");
  }
  screen.pen = attribute;
}

void send_glyph(VtScreen& screen, unsigned char code, unsigned char attribute) {
  use_pen(screen, attribute);
  append_glyph(screen.batch, code);
}

// An erase fills with the terminal's current background in most terminals: it is sent in the
// terminal's own colours, and only for cells that are to have them.
void send_erase(VtScreen& screen, std::string_view erase) {
  use_pen(screen, vt_default_attribute);
  append(screen.batch, erase);
}

// Anything sent other than a blanked row ends a clear in progress.
void end_blanking(VtScreen& screen) {
  screen.rows_blanked = 0;
}

void send_cursor_to(VtScreen& screen, int x, int y) {
  if (screen.terminal_cursor_known && screen.terminal_x == x && screen.terminal_y == y) return;
  if (x == 0 && y == 0) {
    append(screen.batch, "\x1b[H");
  } else {
    append(screen.batch, "\x1b[");
    append_number(screen.batch, y + 1);
    append(screen.batch, ";");
    append_number(screen.batch, x + 1);
    append(screen.batch, "H");
  }
  screen.terminal_cursor_known = true;
  screen.terminal_x = x;
  screen.terminal_y = y;
}

// The terminal's cursor after `count` glyphs written from column x.
void advance_terminal_cursor(VtScreen& screen, int x, int count) {
  screen.terminal_x = x + count;
  if (screen.terminal_x >= screen.width) screen.terminal_cursor_known = false;
}

bool blank(unsigned char character) {
  return character == ' ' || character == 0;
}

std::size_t cell_index(const VtScreen& screen, int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) +
         static_cast<std::size_t>(x);
}

unsigned char* cell_row(VtScreen& screen, int y) {
  return screen.cells + cell_index(screen, 0, y);
}

bool cells_fit(const VtScreen& screen) {
  return static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) <=
         VtScreen::cell_capacity;
}

// Null for a screen too big to keep its colours: every cell is then in the terminal's own.
unsigned char* attribute_row(VtScreen& screen, int y) {
  return cells_fit(screen) ? screen.attributes + cell_index(screen, 0, y) : nullptr;
}

unsigned char attribute_at(const VtScreen& screen, int x, int y) {
  return cells_fit(screen) ? screen.attributes[cell_index(screen, x, y)] : vt_default_attribute;
}

void forget_attributes(VtScreen& screen) {
  if (cells_fit(screen)) {
    std::memset(screen.attributes, vt_default_attribute,
                std::size_t(screen.width) * std::size_t(screen.height));
  }
}

// Sends `count` cells of row y from column x on, the glyph of each and its colours as
// glyph(column) and colours(column) give them.
template <typename Glyph, typename Colours>
void send_run(VtScreen& screen, int x, int y, int count, Glyph glyph, Colours colours) {
  send_cursor_to(screen, x, y);
  for (int column = x; column < x + count; ++column) {
    send_glyph(screen, glyph(column), colours(column));
  }
  advance_terminal_cursor(screen, x, count);
}

void send_glyphs(VtScreen& screen, int x, int y, const unsigned char* characters, int count,
                 unsigned char attribute) {
  end_blanking(screen);
  send_run(
      screen, x, y, count, [&](int column) { return characters[column - x]; },
      [&](int) { return attribute; });
}

// One glyph in each cell's own colours.
void send_repeated_glyph(VtScreen& screen, int x, int y, int count, unsigned char character) {
  end_blanking(screen);
  send_run(
      screen, x, y, count, [&](int) { return character; },
      [&](int column) { return attribute_at(screen, column, y); });
}

// The copy of the last row written follows row y from now on: all of it when the cells are
// known, nothing of it otherwise.
void follow_line(VtScreen& screen, int y) {
  VtLine& line = screen.line;
  if (line.y == y) return;
  line.y = y;
  line.known = 0;
  if (!screen.cells_known) return;
  line.known = screen.width < VtLine::capacity ? screen.width : VtLine::capacity;
  std::memcpy(line.characters, cell_row(screen, y), std::size_t(line.known));
  for (int x = 0; x < line.known; ++x) line.attributes[x] = attribute_at(screen, x, y);
}

// Cells from x on in row y, which the copy of the row keeps where they carry on from its known
// part; `put(column)` writes one into it.
template <typename Put>
void record_in_line(VtScreen& screen, int x, int y, int count, Put put) {
  follow_line(screen, y);
  VtLine& line = screen.line;
  if (x > line.known) return;
  const int end = x + count < VtLine::capacity ? x + count : VtLine::capacity;
  for (int column = x; column < end; ++column) put(column);
  if (end > line.known) line.known = end;
}

void record_cells(VtScreen& screen, int x, int y, const unsigned char* characters, int count,
                  unsigned char attribute) {
  if (screen.cells_known) std::memcpy(cell_row(screen, y) + x, characters, std::size_t(count));
  if (unsigned char* row = attribute_row(screen, y)) {
    std::memset(row + x, attribute, std::size_t(count));
  }
  record_in_line(screen, x, y, count, [&](int column) {
    screen.line.characters[column] = characters[column - x];
    screen.line.attributes[column] = attribute;
  });
}

void record_fill(VtScreen& screen, int x, int y, int count, unsigned char character) {
  if (screen.cells_known) std::memset(cell_row(screen, y) + x, character, std::size_t(count));
  record_in_line(screen, x, y, count, [&](int column) {
    screen.line.characters[column] = character;
    screen.line.attributes[column] = attribute_at(screen, column, y);
  });
}

// Sends row y as the model has it: its glyphs up to the last one that is not a blank in the
// terminal's own colours, and an erase of the rest.
void redraw_row(VtScreen& screen, int y) {
  const unsigned char* row = cell_row(screen, y);
  int length = screen.width;
  while (length > 0 && blank(row[length - 1]) &&
         attribute_at(screen, length - 1, y) == vt_default_attribute) {
    --length;
  }
  send_run(
      screen, 0, y, length, [&](int x) { return row[x]; },
      [&](int x) { return attribute_at(screen, x, y); });
  if (length < screen.width) send_erase(screen, erase_rest_of_row);
}

// The scroll drawn as the rows' new contents; rows that stay as they were are not sent. (The
// cells are known, so they fit, and so do their attributes.)
void redraw_scrolled(VtScreen& screen, unsigned char fill_attribute) {
  const auto width = static_cast<std::size_t>(screen.width);
  for (int y = 0; y + 1 < screen.height; ++y) {
    unsigned char* row = cell_row(screen, y);
    unsigned char* colours = attribute_row(screen, y);
    if (std::memcmp(row, row + width, width) == 0 &&
        std::memcmp(colours, colours + width, width) == 0) {
      continue;
    }
    std::memcpy(row, row + width, width);
    std::memcpy(colours, colours + width, width);
    redraw_row(screen, y);
  }
  unsigned char* last = cell_row(screen, screen.height - 1);
  unsigned char* last_colours = attribute_row(screen, screen.height - 1);
  bool as_filled = true;
  for (std::size_t x = 0; x < width; ++x) {
    as_filled = as_filled && blank(last[x]) && last_colours[x] == fill_attribute;
  }
  if (as_filled) return;
  std::memset(last, ' ', width);
  std::memset(last_colours, fill_attribute, width);
  redraw_row(screen, screen.height - 1);
}

// Without the cells, the terminal moves its rows itself, and the new last row is blank in its
// own colours; another fill attribute is then written over it.
void delete_top_row(VtScreen& screen, unsigned char fill_attribute) {
  if (unsigned char* colours = attribute_row(screen, 0)) {
    const auto width = static_cast<std::size_t>(screen.width);
    std::memmove(colours, colours + width, width * std::size_t(screen.height - 1));
    std::memset(attribute_row(screen, screen.height - 1), fill_attribute, width);
  }
  send_cursor_to(screen, 0, 0);
  send_erase(screen, delete_row);
  const unsigned char shown = attribute_at(screen, 0, screen.height - 1);
  if (shown == vt_default_attribute) return;
  send_run(
      screen, 0, screen.height - 1, screen.width, [](int) { return ' '; },
      [&](int) { return shown; });
}

void send_blank_row(VtScreen& screen, int y) {
  if (y == 0) {
    screen.rows_blanked = 0;
  } else if (y != screen.rows_blanked) {
    end_blanking(screen);
  }
  const bool extends_clear = y == screen.rows_blanked;
  send_cursor_to(screen, 0, y);
  send_erase(screen, erase_row);
  if (!extends_clear) return;
  if (++screen.rows_blanked < screen.height) return;

  // Every row is blank: the scrollback goes too, since the numbers shown before the clear
  // could otherwise be brought back from it.
  append(screen.batch, erase_scrollback);
  end_blanking(screen);
  screen.cells_known = cells_fit(screen);
  screen.line.y = -1;  // to be copied from the cells, now known, at the next write
  if (screen.cells_known) {
    std::memset(screen.cells, ' ', std::size_t(screen.width) * std::size_t(screen.height));
  }
}

// The blanks of an erased row that keep colours of their own. Part of the row's blanking: a
// clear of a coloured screen is still a clear.
void recolour_blank_row(VtScreen& screen, int y) {
  const unsigned char* colours = attribute_row(screen, y);
  if (colours == nullptr) return;
  for (int x = 0; x < screen.width;) {
    if (colours[x] == vt_default_attribute) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < screen.width && colours[x] != vt_default_attribute) ++x;
    send_run(
        screen, start, y, x - start, [](int) { return ' '; },
        [&](int column) { return colours[column]; });
  }
}

void fill_row(VtScreen& screen, int x, int y, int count, unsigned char character) {
  record_fill(screen, x, y, count, character);
  if (blank(character) && x == 0 && count == screen.width) {
    send_blank_row(screen, y);
    recolour_blank_row(screen, y);
  } else {
    send_repeated_glyph(screen, x, y, count, character);
  }
}

// Cells given new colours are written again, from the first that changes to the last; a
// terminal keeps no colour apart from a glyph.
void recolour_row(VtScreen& screen, int x, int y, int count, unsigned char attribute) {
  unsigned char* colours = attribute_row(screen, y);
  if (colours == nullptr) return;
  int first = x;
  int end = x + count;
  while (first < end && colours[first] == attribute) ++first;
  while (end > first && colours[end - 1] == attribute) --end;
  if (first == end) return;
  std::memset(colours + first, attribute, std::size_t(end - first));
  if (screen.line.y == y) {
    for (int column = first; column < end && column < screen.line.known; ++column) {
      screen.line.attributes[column] = attribute;
    }
  }
  // A row that the clear in progress has blanked holds blanks, whether or not the cells are
  // known, and recolouring it leaves it blank: the clear goes on.
  const bool blanked = y < screen.rows_blanked;
  if (!blanked && !screen.cells_known) return;
  if (!blanked) end_blanking(screen);
  const unsigned char* row = cell_row(screen, y);
  send_run(
      screen, first, y, end - first,
      [&](int column) { return blanked ? static_cast<unsigned char>(' ') : row[column]; },
      [&](int) { return attribute; });
}

bool inside(const VtScreen& screen, int x, int y) {
  return x >= 0 && y >= 0 && x < screen.width && y < screen.height;
}

}  // namespace

void vt_start(VtScreen& screen, int width, int height, int cursor_x, int cursor_y) {
  screen.width = width;
  screen.height = height;
  screen.cursor_x = cursor_x;
  screen.cursor_y = cursor_y;
  screen.terminal_cursor_known = true;
  screen.terminal_x = cursor_x;
  screen.terminal_y = cursor_y;
  screen.rows_blanked = 0;
  screen.cells_known = false;
  forget_attributes(screen);
  screen.pen = vt_default_attribute;
  screen.line.y = -1;
  screen.batch.used = 0;
}

void vt_write_cells(VtScreen& screen, int x, int y, const unsigned char* characters, int count,
                    std::uint16_t attribute) {
  if (!inside(screen, x, y) || count <= 0) return;
  const int room = screen.width - x;
  const int shown = count < room ? count : room;
  const auto colours = static_cast<unsigned char>(attribute);
  record_cells(screen, x, y, characters, shown, colours);
  send_glyphs(screen, x, y, characters, shown, colours);
}

bool vt_move_cursor(VtScreen& screen, int x, int y) {
  if (!inside(screen, x, y)) return false;
  screen.cursor_x = x;
  screen.cursor_y = y;
  return true;
}

void vt_scroll_up(VtScreen& screen, std::uint16_t fill_attribute) {
  if (screen.height <= 0) return;
  end_blanking(screen);
  const auto colours = static_cast<unsigned char>(fill_attribute);
  if (screen.line.y >= 0) --screen.line.y;
  if (screen.cells_known) {
    redraw_scrolled(screen, colours);
  } else {
    delete_top_row(screen, colours);
  }
}

namespace {

// The `count` cells from (x, y) on, continuing at the start of the next row and never past the
// last cell, a row's part at a time: fill(x, y, cells in that row).
template <typename Fill>
void for_each_row_part(const VtScreen& screen, int x, int y, int count, Fill fill) {
  if (!inside(screen, x, y)) return;
  while (count > 0 && y < screen.height) {
    const int room = screen.width - x;
    const int in_row = count < room ? count : room;
    fill(x, y, in_row);
    count -= in_row;
    x = 0;
    ++y;
  }
}

}  // namespace

void vt_fill_characters(VtScreen& screen, int x, int y, int count, unsigned char character) {
  for_each_row_part(screen, x, y, count, [&](int from, int row, int cells) {
    fill_row(screen, from, row, cells, character);
  });
}

void vt_fill_attributes(VtScreen& screen, int x, int y, int count, std::uint16_t attribute) {
  const auto colours = static_cast<unsigned char>(attribute);
  for_each_row_part(screen, x, y, count, [&](int from, int row, int cells) {
    recolour_row(screen, from, row, cells, colours);
  });
}

int vt_read_cell(const VtScreen& screen, int x, int y) {
  if (!inside(screen, x, y)) return cell_outside;
  if (!screen.cells_known) return cell_not_known;
  return screen.cells[cell_index(screen, x, y)];
}

int vt_read_attribute(const VtScreen& screen, int x, int y) {
  return inside(screen, x, y) ? attribute_at(screen, x, y) : cell_outside;
}

void vt_resize(VtScreen& screen, int width, int height, int cursor_x, int cursor_y,
               bool cursor_known) {
  // The terminal keeps the cursor's row with the cursor: the copy of that row goes with it.
  const bool line_at_cursor = screen.line.y == screen.cursor_y;
  screen.width = width;
  screen.height = height;
  screen.cursor_x = cursor_x < width ? cursor_x : width - 1;
  screen.cursor_y = cursor_y < height ? cursor_y : height - 1;
  if (screen.cursor_x < 0) screen.cursor_x = 0;
  if (screen.cursor_y < 0) screen.cursor_y = 0;
  // At the last column the terminal may be about to wrap, and where its next character goes
  // is not known.
  screen.terminal_cursor_known = cursor_known && cursor_x < width - 1 && cursor_y < height;
  screen.cells_known = false;
  forget_attributes(screen);
  screen.terminal_x = screen.cursor_x;
  screen.terminal_y = screen.cursor_y;
  screen.line.y = line_at_cursor ? screen.cursor_y : -1;
  end_blanking(screen);
}

bool vt_redraw_cursor_line(VtScreen& screen) {
  VtLine& line = screen.line;
  if (screen.width <= 0 || screen.height <= 0 || line.y != screen.cursor_y ||
      line.known < screen.cursor_x) {
    return false;
  }
  end_blanking(screen);
  // The row a line feed brings in is blank in the pen's background.
  use_pen(screen, vt_default_attribute);
  int y = screen.height - 1;
  if (!screen.terminal_cursor_known) {
    send_cursor_to(screen, 0, y);
    append(screen.batch, "\n");
  } else if (screen.terminal_x != 0) {
    append(screen.batch, "\r\n");
    if (screen.terminal_y < y) y = screen.terminal_y + 1;
  } else {
    y = screen.terminal_y;
  }
  screen.terminal_cursor_known = true;
  screen.terminal_x = 0;
  screen.terminal_y = y;
  // Its cells as far as they are the game's, without the blanks at the end that are the
  // terminal's own, then an erase of the rest, which a row that has just come in has already.
  int length = line.known < screen.width ? line.known : screen.width;
  while (length > screen.cursor_x && blank(line.characters[length - 1]) &&
         line.attributes[length - 1] == vt_default_attribute) {
    --length;
  }
  send_run(
      screen, 0, y, length, [&](int x) { return line.characters[x]; },
      [&](int x) { return line.attributes[x]; });
  if (length < screen.width) send_erase(screen, erase_rest_of_row);
  if (unsigned char* colours = attribute_row(screen, y)) {
    std::memcpy(colours, line.attributes, std::size_t(length));
    std::memset(colours + length, vt_default_attribute, std::size_t(screen.width - length));
  }
  screen.cells_known = false;
  line.y = y;
  screen.cursor_y = y;
  return true;
}

std::string_view vt_take_batch(VtScreen& screen) {
  if (screen.width > 0 && screen.height > 0) {
    send_cursor_to(screen, screen.cursor_x, screen.cursor_y);
  }
  use_pen(screen, vt_default_attribute);
  const std::string_view bytes{screen.batch.bytes, screen.batch.used};
  screen.batch.used = 0;
  end_blanking(screen);
  return bytes;
}

}  // namespace recall::platform
