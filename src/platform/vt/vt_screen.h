#pragma once

// The console screen as a terminal shows it: the screen operations of the console turned into
// VT sequences, collected in one batch that the caller writes out at once. Pure: nothing here
// reads or writes a device, and nothing allocates.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace recall::platform {

struct VtBatch {
  static constexpr std::size_t capacity = 16384;
  char bytes[capacity];
  std::size_t used = 0;
  // Receives the batch when it is full, so that a very long batch goes out in pieces instead of
  // being cut. Null: the bytes that do not fit are lost.
  void (*spill)(std::string_view bytes) = nullptr;
};

// The attribute a terminal's own colours stand for: the light grey on black a console starts
// with. Its foreground and background are shown as the terminal's default colours, whatever
// they are, and the other colours as the terminal's palette.
inline constexpr unsigned char vt_default_attribute = 0x07;

// The row the game last wrote on, as it wrote it: kept through a resize or a stop, after which
// the terminal may have moved the row or written over it, so that it can be drawn again at a
// place that is known. Only its first cells, from column 0, up to the first one that is not
// known, count.
struct VtLine {
  static constexpr int capacity = 512;
  unsigned char characters[capacity];
  unsigned char attributes[capacity];
  int y = -1;  // none
  int known = 0;
};

struct VtScreen {
  int width = 0;
  int height = 0;
  // The cursor that the console reports and moves; the terminal's own cursor is brought to it
  // when the batch is taken.
  int cursor_x = 0;
  int cursor_y = 0;
  // Where the terminal's cursor stands once the batch so far is shown. Unknown after the last
  // column was written, where terminals differ in what the next character does.
  bool terminal_cursor_known = false;
  int terminal_x = 0;
  int terminal_y = 0;
  // Whole rows 0, 1, ... blanked one after another with nothing else in between: the start of a
  // clear of the whole buffer, which then erases the terminal's scrollback too.
  int rows_blanked = 0;
  // What the terminal shows, cell by cell, from a clear of the whole screen on. A scroll is then
  // drawn anew from it: every terminal keeps a row that it scrolls off its top in some
  // scrollback, and one of them keeps it whatever sequence scrolls it and whatever is asked of
  // it later. Not known before the first clear, after a resize (the terminal may have moved
  // its rows about) or for a screen too big for it; a scroll deletes the top row then.
  static constexpr std::size_t cell_capacity = 65536;
  unsigned char cells[cell_capacity];
  bool cells_known = false;
  // The colours of each cell (a console attribute's low byte: a terminal shows no more of it),
  // kept whether or not the characters are known, and taken to be the terminal's own before
  // anything coloured them and after a resize. None are kept for a screen too big for them.
  unsigned char attributes[cell_capacity];
  // What the terminal writes new glyphs in, and what an erase fills cells with. Put back to the
  // terminal's own colours at the end of every batch, so that whatever the terminal shows
  // between batches (a shell, after a stop or at the end) is not coloured by the game.
  unsigned char pen = vt_default_attribute;
  VtLine line;
  VtBatch batch;
};

// Starts a screen of width x height cells with the terminal's cursor known at (x, y).
void vt_start(VtScreen& screen, int width, int height, int cursor_x, int cursor_y);

// Writes `count` byte codes as their glyphs in `attribute` into row y from column x; cells past
// the last column and rows outside the screen are not written. The cursor does not move.
void vt_write_cells(VtScreen& screen, int x, int y, const unsigned char* characters, int count,
                    std::uint16_t attribute);

// Moves the cursor; false, and the cursor stays, for a position outside the screen.
bool vt_move_cursor(VtScreen& screen, int x, int y);

// Moves every row up by one, losing the top row and blanking the bottom one in
// `fill_attribute`. The cursor stays. After a clear of the whole screen (and until a resize)
// the lost row goes into no scrollback.
void vt_scroll_up(VtScreen& screen, std::uint16_t fill_attribute);

// Fills `count` cells from (x, y) with one byte code's glyph, each cell keeping its attribute,
// continuing at the start of the next row, never past the last cell. A fill of every row with
// blanks, row 0 first, also erases the terminal's scrollback; the screen is erased row by row
// even then.
void vt_fill_characters(VtScreen& screen, int x, int y, int count, unsigned char character);

// Gives `count` cells from (x, y) one attribute, as vt_fill_characters goes. A terminal cannot
// recolour a cell without writing its glyph again, so the new colours are shown at once only
// while the cells are known (see `cells_known`); elsewhere they are the model's, and shown from
// the cells' next write or fill.
void vt_fill_attributes(VtScreen& screen, int x, int y, int count, std::uint16_t attribute);

// The byte code shown in the cell at (x, y) as the cells have it; cell_outside for a position
// outside the screen, cell_not_known while the cells are not known (see `cells_known`).
int vt_read_cell(const VtScreen& screen, int x, int y);

// The colours of the cell at (x, y) as the model has them (vt_default_attribute where it keeps
// none); cell_outside for a position outside the screen.
int vt_read_attribute(const VtScreen& screen, int x, int y);

// The terminal has a new size, and its cursor stands at (x, y) as it reported, or somewhere not
// known (`cursor_known` false; (x, y) is then the best guess). The cursor is kept inside the
// screen; what the screen shows is not assumed to be anything.
void vt_resize(VtScreen& screen, int width, int height, int cursor_x, int cursor_y,
               bool cursor_known);

// After a resize or a stop, when the row the cursor is on is the one the game last wrote on and
// is known up to the cursor: draws that row again, as the game wrote it, at the start of a row
// of its own, and moves the cursor there, in the same column. The row is the one the terminal's
// cursor stands on where that is known and at column 0, or the next one (a line feed, which at
// the bottom scrolls); and where it is not known, the bottom row, after a line feed there has
// scrolled a blank one in. Nothing else on the screen is written over. False, and nothing sent,
// when there is nothing to draw.
bool vt_redraw_cursor_line(VtScreen& screen);

// Brings the terminal's cursor to the cursor and its colours back to its own, and hands over
// the whole batch, which is then empty. The bytes stay valid until the screen is next written.
std::string_view vt_take_batch(VtScreen& screen);

}  // namespace recall::platform
