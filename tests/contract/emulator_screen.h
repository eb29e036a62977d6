// What an emulator shows, as a fixture over a VT backend reads it back, and the check that the
// backend's model of the screen agrees with it: shared by the terminal's fixture (xterm.js on a
// pseudo-terminal) and the page's (xterm.js in the page). emulator_screen.cpp also defines the
// parts of the fixture (contract_fixture.h) that are the same for both: the screen and input
// prepared, the buffer that cannot be resized, the cells read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace recall::contract {

// A cell as the emulator shows it: the code point (0 for a cell nothing was written to since
// it was erased) and its colours as a console attribute.
struct ShownCell {
  char32_t code = 0;
  std::uint16_t attribute = 0x07;
};

struct ShownScreen {
  int width = 0;
  int height = 0;
  int cursor_x = 0;
  int cursor_y = 0;
  int history = 0;
  std::vector<ShownCell> cells;

  const ShownCell* at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &cells[static_cast<std::size_t>(y * width + x)];
  }
};

// One colour of an emulator as a console attribute's four bits: its default colours are the
// light grey on black a console starts with (`when_default`), a colour of its own (not in the
// palette) is read as white, and a palette colour has the console's bits (blue 1, green 2,
// red 4, bright 8) in the emulator's order (red 1, green 2, blue 4, bright 8).
enum class ColourKind { emulator_default, palette, own };
int console_colour(ColourKind kind, int palette_index, int when_default);

// Each VT fixture's own: what its emulator shows once it has drawn everything the backend has
// written so far, and the emulator's name in a failure's message. prepare_screen,
// character_at and attribute_at read it, checking the backend's model at each look.
ShownScreen shown_screen(platform::Handle screen);
extern const char* const shown_by;

// The byte code of the glyph in a cell; a cell nothing was written to since it was erased is
// blank, and a glyph without one is -1.
int byte_code_of(char32_t glyph);

// The screen's rows, for a failure's message.
std::string rows_of(const ShownScreen& shown);

// Once presented, the backend's size and cursor must be the emulator's, and wherever it claims
// to know a cell (read_cell_character) it must hold what the emulator shows there, in the
// colours the emulator shows it in (the model's colours are not read through platform.h, so
// they are asked of the VT screen). Checked at every look at the screen, so that every case's
// writes, fills, scrolls and cursor moves are held to the emulator; reported once in a case.
void expect_model_as_shown(platform::Handle screen, const ShownScreen& shown, const char* emulator);

}  // namespace recall::contract
