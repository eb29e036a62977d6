// The contract fixture on the page's backend: the cases run in the page's own script, on the
// page made from the game's template, and read back what the page's emulator (xterm.js) has in
// its buffer, cell by cell, not what the backend believes it sent.
//
// A look at the screen presents what the backend holds, then waits for the emulator to have
// parsed every write before it (a write of nothing whose callback comes after all of them), so
// it waits for exactly that output, never for a time. Keys are typed as keydown events on the
// emulator's text area, the element the browser sends a person's keys to: the page's own
// handler names them and hands them to the game, and the backend maps them (web_keys.cpp).
//
// The program ends through the page, as the game does: the page then shows the status, which
// is how the runner (run_contract_page.js) learns that the cases are over.

#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contract_fixture.h"
#include "emulator_screen.h"
#include "platform/vt/cp437.h"
#include "platform/vt/vt_console.h"
#include "platform/web/web_page.h"

// NOLINTBEGIN
// The script in these blocks is not C++: clang-format 14 splits its arrow functions (`= >`).
// clang-format off
// The number of writes the backend has handed the page. Counted from the first look on, by
// wrapping the page's write: an emulator that has parsed everything up to a count still shows
// the same screen while the count stays.
EM_JS(int, recall_contract_page_writes, (), {
  if (!Module.contractWrites) {
    const write = Module.page.write;
    Module.contractWrites = { count: 0 };
    Module.page.write = (bytes) => {
      Module.contractWrites.count++;
      write(bytes);
    };
  }
  return Module.contractWrites.count;
});

// The emulator's screen once it has parsed everything written to it: width, height, cursor x
// and y, rows in the scrollback, then for each cell its code point (0 for a cell nothing was
// written to since it was erased), foreground and background (-1 for the emulator's default, a
// palette index, or 0x1000000 with a colour of its own). The count of ints, -1 when `capacity`
// is too small.
EM_ASYNC_JS(int, recall_contract_read_screen, (int* out, int capacity), {
  const terminal = window.recallPage.terminal;
  await new Promise((resolve) => terminal.write("", resolve));
  const buffer = terminal.buffer.active;
  const count = 5 + 3 * terminal.cols * terminal.rows;
  if (count > capacity) return -1;
  const colour = (isDefault, isPalette, value) =>
    isDefault ? -1 : (isPalette ? value : (0x1000000 | value));
  let at = out >> 2;
  const put = (value) => { HEAP32[at++] = value; };
  put(terminal.cols);
  put(terminal.rows);
  put(buffer.cursorX);
  put(buffer.cursorY);
  put(buffer.baseY);
  const cell = buffer.getNullCell();
  for (let y = 0; y < terminal.rows; y++) {
    const line = buffer.getLine(buffer.baseY + y);
    for (let x = 0; x < terminal.cols; x++) {
      line.getCell(x, cell);
      const chars = cell.getChars();
      put(chars.length > 0 ? chars.codePointAt(0) : 0);
      put(colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()));
      put(colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()));
    }
  }
  return count;
});

EM_JS(void, recall_contract_press, (const char* code, const char* key, int shift, int ctrl), {
  const init = {
    code: UTF8ToString(code), key: UTF8ToString(key), shiftKey: shift !== 0,
    ctrlKey: ctrl !== 0, bubbles: true, cancelable: true,
  };
  const target = window.recallPage.terminal.textarea;
  target.dispatchEvent(new KeyboardEvent("keydown", init));
  target.dispatchEvent(new KeyboardEvent("keyup", init));
});
// clang-format on
// NOLINTEND

namespace recall::contract {

const char* const shown_by = "the page's emulator";

namespace {

constexpr int default_colour = -1;
constexpr int own_colour = 0x1000000;

// One colour as the page's script hands it over (see recall_contract_read_screen).
int console_colour(int colour, int when_default) {
  if (colour == default_colour) {
    return console_colour(ColourKind::emulator_default, 0, when_default);
  }
  if ((colour & own_colour) != 0) return console_colour(ColourKind::own, 0, when_default);
  return console_colour(ColourKind::palette, colour, when_default);
}

// The screen last read, and the page's count of writes when it was read.
struct LastLook {
  int writes = -1;
  ShownScreen screen;
};

LastLook last_look;

}  // namespace

// What the emulator shows once it has parsed everything the backend has written so far.
ShownScreen shown_screen(platform::Handle screen) {
  platform::present_screen(screen);
  const int writes = recall_contract_page_writes();
  if (writes == last_look.writes) return last_look.screen;
  // Room for a screen of 80 x 25 and then some; the emulator says when it has more.
  static std::vector<int> words(5 + 3 * 132 * 60);
  const int count = recall_contract_read_screen(words.data(), static_cast<int>(words.size()));
  ShownScreen& shown = last_look.screen;
  shown = ShownScreen{};
  last_look.writes = -1;
  if (count < 0) {
    ADD_FAILURE() << "the emulator's screen is larger than the fixture reads";
    return shown;
  }
  shown.width = words[0];
  shown.height = words[1];
  shown.cursor_x = words[2];
  shown.cursor_y = words[3];
  shown.history = words[4];
  for (int index = 5; index + 2 < count; index += 3) {
    const int attribute =
        console_colour(words[index + 1], 0x7) | console_colour(words[index + 2], 0x0) << 4;
    shown.cells.push_back(
        {static_cast<char32_t>(words[index]), static_cast<std::uint16_t>(attribute)});
  }
  last_look.writes = writes;
  return shown;
}

namespace {

// A key as a US keyboard in the browser names it: its KeyboardEvent code and key.
struct PageKeyName {
  const char* typed;
  const char* code;
  const char* key;
  bool shift;
  bool ctrl;
};

constexpr PageKeyName named_keys[] = {
    {"Enter", "Enter", "Enter", false, false},
    {"Backspace", "Backspace", "Backspace", false, false},
    {"Escape", "Escape", "Escape", false, false},
    {"Left", "ArrowLeft", "ArrowLeft", false, false},
    {"Ctrl+Z", "KeyZ", "z", false, true},
};

}  // namespace

const char* why_no_console_of_its_own() {
  return "the page's console is its emulator, always 80x25: its buffer is its window, with no "
         "row outside it, and no size for a player to change";
}

void type_key(const char* typed) {
  for (const PageKeyName& named : named_keys) {
    if (std::strcmp(typed, named.typed) == 0) {
      return recall_contract_press(named.code, named.key, named.shift, named.ctrl);
    }
  }
  // One character: a digit or a letter, a capital one with Shift.
  const char character = typed[0];
  std::string code;
  if (character >= '0' && character <= '9') code = std::string("Digit") + character;
  if (character >= 'a' && character <= 'z') code = std::string("Key") + char(character - 32);
  if (character >= 'A' && character <= 'Z') code = std::string("Key") + character;
  if (code.empty() || typed[1] != '\0') {
    ADD_FAILURE() << "the fixture does not know which key types '" << typed << "'";
    return;
  }
  const bool shift = character >= 'A' && character <= 'Z';
  recall_contract_press(code.c_str(), typed, shift, false);
}

}  // namespace recall::contract

// The status goes to the page, which shows it; the report of the cases has gone to the page's
// console, line by line.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(stdout);
  recall::platform::end_on_page(status);
}
