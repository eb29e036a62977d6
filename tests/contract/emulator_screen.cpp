/*
 * Reads the screen back for the contract tests and holds the backend's model against it. Each read
 * of a character or an attribute takes a fresh snapshot through shown_screen, compares the model
 * with the whole of it, and only then looks up the one cell asked for. So a case fails on a wrong
 * cell elsewhere on the screen even when its own cell is right, and the value it gets is the
 * emulator's, not the model's.
 */
#include "emulator_screen.h"

#include <gtest/gtest.h>

#include "contract_fixture.h"
#include "platform/vt/cp437.h"
#include "platform/vt/vt_console.h"

namespace recall::contract {

int console_colour(ColourKind kind, int index, int when_default) {
  if (kind == ColourKind::emulator_default) return when_default;
  if (kind == ColourKind::own) return 0xF;
  // Bits 0 and 2 change places while bits 1 and 3 stay: index 1 gives 4, and index 12 (8 + 4)
  // gives 9. Bits above the fourth are dropped.
  return ((index & 1) << 2) | (index & 2) | ((index & 4) >> 2) | (index & 8);
}

int byte_code_of(char32_t glyph) {
  return glyph == 0 ? ' ' : platform::cp437_code(glyph);
}

std::string rows_of(const ShownScreen& shown) {
  std::string text;
  for (int y = 0; y < shown.height; ++y) {
    text += "  |";
    for (int x = 0; x < shown.width; ++x) {
      char utf8[platform::max_utf8_length];
      const char32_t code = shown.at(x, y)->code;
      // A cell with code 0 is written as a space, so that the columns stay in line between the
      // bars.
      text.append(utf8, platform::encode_utf8(code == 0 ? U' ' : code, utf8));
    }
    text += "|\n";
  }
  return text;
}

void expect_model_as_shown(platform::Handle screen, const ShownScreen& shown,
                           const char* emulator) {
  // Kept between calls: the case that last reported a mismatch. Its later looks return at once,
  // while another case has another TestInfo and is checked again. Outside a running case both
  // pointers are null, so nothing is checked.
  static const testing::TestInfo* reported_in = nullptr;
  const testing::TestInfo* in = testing::UnitTest::GetInstance()->current_test_info();
  if (in == reported_in) return;
  platform::ScreenInfo info;
  platform::get_screen_info(screen, info);
  // The sizes must agree before the cells are compared, since the loops below use the emulator's
  // width and height to index the model too.
  if (info.width != shown.width || info.height != shown.height || info.cursor_x != shown.cursor_x ||
      info.cursor_y != shown.cursor_y) {
    ADD_FAILURE() << "the backend has a screen of " << info.width << "x" << info.height
                  << " with the cursor at " << info.cursor_x << "," << info.cursor_y << " where "
                  << emulator << " has " << shown.width << "x" << shown.height
                  << " with the cursor at " << shown.cursor_x << "," << shown.cursor_y
                  << "; it shows\n"
                  << rows_of(shown);
    reported_in = in;
    return;
  }
  const platform::VtScreen* model = platform::vt_screen_of(screen);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const int believed = platform::read_cell_character(screen, x, y);
      if (believed == platform::cell_not_known) continue;
      const int seen = byte_code_of(shown.at(x, y)->code);
      const int believed_attribute = platform::vt_read_attribute(*model, x, y);
      const int seen_attribute = shown.at(x, y)->attribute;
      if (believed == seen && believed_attribute == seen_attribute) continue;
      // std::hex stays in force on the stream, so std::dec is set again before the coordinates.
      ADD_FAILURE() << "the model has " << believed << " in attribute 0x" << std::hex
                    << believed_attribute << " at " << std::dec << x << ", " << y << " where "
                    << emulator << " shows " << seen << " in 0x" << std::hex << seen_attribute
                    << std::dec << "; it shows\n"
                    << rows_of(shown);
      reported_in = in;
      return;
    }
  }
}

platform::Handle prepare_screen() {
  const platform::Handle screen = platform::open_console_screen();
  platform::ScreenInfo info;
  if (!platform::get_screen_info(screen, info)) return screen;
  // Every cell blanked one by one, as the game clears: the backend knows its cells from here
  // on, and the emulator's scrollback is emptied too. A fill keeps the colours that an earlier
  // case gave the cells, so they are given the current attribute again.
  platform::fill_characters(screen, 0, 0, info.width * info.height, ' ');
  platform::fill_attributes(screen, 0, 0, info.width * info.height, info.attribute);
  platform::set_cursor_position(screen, 0, 0);
  // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(shown_screen(screen).history, 0)
      << "the scrollback is not empty after the screen was cleared";
  return screen;
}

platform::Handle prepare_input() {
  const platform::Handle input = platform::standard_input();
  platform::set_console_mode(
      input, platform::input_processed | platform::input_line | platform::input_echo);
  return input;
}

// A VT backend's buffer is its emulator's window.
bool resize_buffer(platform::Handle, int, int) {
  return false;
}

unsigned char character_at(platform::Handle screen, int x, int y) {
  const ShownScreen shown = shown_screen(screen);
  expect_model_as_shown(screen, shown, shown_by);
  const ShownCell* cell = shown.at(x, y);
  // Outside the screen the answer is 0, which differs from a blank cell's 32.
  if (cell == nullptr) return 0;
  const int code = byte_code_of(cell->code);
  // A glyph that has no byte code: the cell cannot hold what any write put there.
  return code < 0 ? '?' : static_cast<unsigned char>(code);
}

std::uint16_t attribute_at(platform::Handle screen, int x, int y) {
  const ShownScreen shown = shown_screen(screen);
  expect_model_as_shown(screen, shown, shown_by);
  const ShownCell* cell = shown.at(x, y);
  return cell != nullptr ? cell->attribute : 0;
}

}  // namespace recall::contract
