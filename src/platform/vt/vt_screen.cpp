#include "platform/vt/vt_screen.h"

#include <charconv>
#include <cstring>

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

void append(VtBatch& batch, std::string_view bytes) {
  if (batch.used + bytes.size() > VtBatch::capacity && batch.spill != nullptr) {
    batch.spill({batch.bytes, batch.used});
    batch.used = 0;
  }
  const std::size_t room = VtBatch::capacity - batch.used;
  const std::size_t taken = bytes.size() < room ? bytes.size() : room;
  std::memcpy(batch.bytes + batch.used, bytes.data(), taken);
  batch.used += taken;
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

void send_glyphs(VtScreen& screen, int x, int y, const unsigned char* characters, int count) {
  end_blanking(screen);
  send_cursor_to(screen, x, y);
  for (int index = 0; index < count; ++index) append_glyph(screen.batch, characters[index]);
  advance_terminal_cursor(screen, x, count);
}

void send_repeated_glyph(VtScreen& screen, int x, int y, int count, unsigned char character) {
  end_blanking(screen);
  send_cursor_to(screen, x, y);
  for (int index = 0; index < count; ++index) append_glyph(screen.batch, character);
  advance_terminal_cursor(screen, x, count);
}

bool blank(unsigned char character) {
  return character == ' ' || character == 0;
}

unsigned char* cell_row(VtScreen& screen, int y) {
  return screen.cells + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width);
}

void record_cells(VtScreen& screen, int x, int y, const unsigned char* characters, int count) {
  if (screen.cells_known) std::memcpy(cell_row(screen, y) + x, characters, std::size_t(count));
}

void record_fill(VtScreen& screen, int x, int y, int count, unsigned char character) {
  if (screen.cells_known) std::memset(cell_row(screen, y) + x, character, std::size_t(count));
}

bool cells_fit(const VtScreen& screen) {
  return static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) <=
         VtScreen::cell_capacity;
}

// Sends row y as the cells have it: its glyphs up to the last one that is not blank, and an
// erase of the rest.
void redraw_row(VtScreen& screen, int y) {
  const unsigned char* row = cell_row(screen, y);
  int length = screen.width;
  while (length > 0 && blank(row[length - 1])) --length;
  send_cursor_to(screen, 0, y);
  for (int x = 0; x < length; ++x) append_glyph(screen.batch, row[x]);
  advance_terminal_cursor(screen, 0, length);
  if (length < screen.width) append(screen.batch, erase_rest_of_row);
}

// The scroll drawn as the rows' new contents; rows that stay as they were are not sent.
void redraw_scrolled(VtScreen& screen) {
  const auto width = static_cast<std::size_t>(screen.width);
  for (int y = 0; y + 1 < screen.height; ++y) {
    unsigned char* row = cell_row(screen, y);
    if (std::memcmp(row, row + width, width) == 0) continue;
    std::memcpy(row, row + width, width);
    redraw_row(screen, y);
  }
  unsigned char* last = cell_row(screen, screen.height - 1);
  bool last_blank = true;
  for (std::size_t x = 0; x < width; ++x) last_blank = last_blank && blank(last[x]);
  if (last_blank) return;
  std::memset(last, ' ', width);
  redraw_row(screen, screen.height - 1);
}

void send_blank_row(VtScreen& screen, int y) {
  if (y == 0) {
    screen.rows_blanked = 0;
  } else if (y != screen.rows_blanked) {
    end_blanking(screen);
  }
  const bool extends_clear = y == screen.rows_blanked;
  send_cursor_to(screen, 0, y);
  append(screen.batch, erase_row);
  if (!extends_clear) return;
  if (++screen.rows_blanked < screen.height) return;

  // Every row is blank: the scrollback goes too, since the numbers shown before the clear
  // could otherwise be brought back from it.
  append(screen.batch, erase_scrollback);
  end_blanking(screen);
  screen.cells_known = cells_fit(screen);
  if (screen.cells_known) {
    std::memset(screen.cells, ' ', std::size_t(screen.width) * std::size_t(screen.height));
  }
}

void fill_row(VtScreen& screen, int x, int y, int count, unsigned char character) {
  record_fill(screen, x, y, count, character);
  if (blank(character) && x == 0 && count == screen.width) {
    send_blank_row(screen, y);
  } else {
    send_repeated_glyph(screen, x, y, count, character);
  }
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
  screen.batch.used = 0;
}

void vt_write_cells(VtScreen& screen, int x, int y, const unsigned char* characters, int count) {
  if (!inside(screen, x, y) || count <= 0) return;
  const int room = screen.width - x;
  const int shown = count < room ? count : room;
  record_cells(screen, x, y, characters, shown);
  send_glyphs(screen, x, y, characters, shown);
}

bool vt_move_cursor(VtScreen& screen, int x, int y) {
  if (!inside(screen, x, y)) return false;
  screen.cursor_x = x;
  screen.cursor_y = y;
  return true;
}

void vt_scroll_up(VtScreen& screen) {
  if (screen.height <= 0) return;
  end_blanking(screen);
  if (screen.cells_known) {
    redraw_scrolled(screen);
    return;
  }
  send_cursor_to(screen, 0, 0);
  append(screen.batch, delete_row);
}

void vt_fill_characters(VtScreen& screen, int x, int y, int count, unsigned char character) {
  if (!inside(screen, x, y)) return;
  while (count > 0 && y < screen.height) {
    const int room = screen.width - x;
    const int in_row = count < room ? count : room;
    fill_row(screen, x, y, in_row, character);
    count -= in_row;
    x = 0;
    ++y;
  }
}

int vt_read_cell(const VtScreen& screen, int x, int y) {
  if (!inside(screen, x, y)) return cell_outside;
  if (!screen.cells_known) return cell_not_known;
  return screen.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) +
                      static_cast<std::size_t>(x)];
}

void vt_resize(VtScreen& screen, int width, int height, int cursor_x, int cursor_y,
               bool cursor_known) {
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
  screen.terminal_x = screen.cursor_x;
  screen.terminal_y = screen.cursor_y;
  end_blanking(screen);
}

std::string_view vt_take_batch(VtScreen& screen) {
  if (screen.width > 0 && screen.height > 0) {
    send_cursor_to(screen, screen.cursor_x, screen.cursor_y);
  }
  const std::string_view bytes{screen.batch.bytes, screen.batch.used};
  screen.batch.used = 0;
  end_blanking(screen);
  return bytes;
}

}  // namespace recall::platform
