// What the console logic relies on of the platform's screen, cursor and modes. Written against
// platform.h and contract_fixture.h only, so that every backend runs the same cases.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "contract_fixture.h"
#include "platform/platform.h"

namespace recall {
namespace {

using platform::Handle;
using platform::ScreenInfo;

class ScreenContract : public testing::Test {
 protected:
  void SetUp() override {
    screen = contract::prepare_screen();
    ASSERT_TRUE(platform::get_screen_info(screen, info));
    ASSERT_GE(info.width, 8);
    ASSERT_GE(info.height, 4);
  }

  // A last look at the screen, which the fixture of a backend that keeps a model of it holds
  // to what the console shows; and what the screen showed, for a case that failed.
  void TearDown() override {
    if (screen == platform::invalid_handle) return;
    contract::character_at(screen, 0, 0);
    if (!HasFailure()) return;
    std::string rows;
    for (int y = 0; y < info.height; ++y) rows += "  |" + characters(0, y, info.width) + "|\n";
    ADD_FAILURE() << "the screen showed\n" << rows;
  }

  ScreenInfo now() {
    ScreenInfo current;
    EXPECT_TRUE(platform::get_screen_info(screen, current));
    return current;
  }

  std::string characters(int x, int y, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text.push_back(static_cast<char>(contract::character_at(screen, x + i, y)));
    return text;
  }

  void write(int x, int y, std::string_view text, std::uint16_t attribute) {
    platform::write_cells(screen, x, y, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()), attribute);
  }

  Handle screen = platform::invalid_handle;
  ScreenInfo info;
};

struct Position {
  int x;
  int y;
};

TEST_F(ScreenContract, ScreenInfoIsRefusedOnAHandleThatIsNoScreen) {
  ScreenInfo ignored;
  EXPECT_FALSE(platform::get_screen_info(platform::invalid_handle, ignored));
}

TEST_F(ScreenContract, CursorMovesAnywhereInsideTheBuffer) {
  const int w = info.width;
  const int h = info.height;
  for (const Position p : {Position{3, 2}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {0, 0}}) {
    EXPECT_TRUE(platform::set_cursor_position(screen, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(now().cursor_x, p.x);
    EXPECT_EQ(now().cursor_y, p.y);
  }
}

TEST_F(ScreenContract, CursorMoveOutsideTheBufferIsRefusedAndTheCursorStays) {
  const int w = info.width;
  const int h = info.height;
  ASSERT_TRUE(platform::set_cursor_position(screen, 2, 1));
  for (const Position p : {Position{w, 0}, {0, h}, {-1, 0}, {0, -1}, {w, h - 1}}) {
    EXPECT_FALSE(platform::set_cursor_position(screen, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(now().cursor_x, 2);
    EXPECT_EQ(now().cursor_y, 1);
  }
}

TEST_F(ScreenContract, TheWindowLiesInsideTheBufferAtItsTop) {
  EXPECT_EQ(info.window_top, 0);
  EXPECT_GE(info.window_height, 1);
  EXPECT_LE(info.window_height, info.height);
}

TEST_F(ScreenContract, AConsoleOfItsOwnHasABufferTallerThanItsWindow) {
  if (const char* why = contract::why_no_console_of_its_own()) {
    EXPECT_EQ(info.window_height, info.height) << "a window as tall as the buffer, then";
    GTEST_SKIP() << why;
  }
  EXPECT_LT(info.window_height, info.height);
}

TEST_F(ScreenContract, WindowFollowsTheCursorDownAndBackToTheTop) {
  const int h = info.height;
  // The cursor just below the window, then at the buffer's last row: the window moves down to
  // show it, no further than it must, and keeps its height.
  for (const int y : {info.window_height, h - 1}) {
    if (y >= h) continue;
    ASSERT_TRUE(platform::set_cursor_position(screen, 0, y));
    const ScreenInfo moved = now();
    EXPECT_EQ(moved.window_top + moved.window_height - 1, y) << "cursor on row " << y;
    EXPECT_EQ(moved.window_height, info.window_height);
  }

  ASSERT_TRUE(platform::set_cursor_position(screen, 0, 0));
  EXPECT_EQ(now().window_top, 0);
  // The window showed the cursor's rows, as it must; but it had nowhere to move to.
  if (info.window_height == h) {
    const char* why = contract::why_no_console_of_its_own();
    GTEST_SKIP() << "the window is the whole buffer: " << (why ? why : "a console of its own");
  }
}

TEST_F(ScreenContract, WriteCellsWritesOneRowWithoutMovingTheCursor) {
  ASSERT_TRUE(platform::set_cursor_position(screen, 1, 3));
  write(2, 1, "abc", 0x1E);
  EXPECT_EQ(characters(1, 1, 5), " abc ");
  EXPECT_EQ(now().cursor_x, 1);
  EXPECT_EQ(now().cursor_y, 3);
}

TEST_F(ScreenContract, WriteCellsClipsAtTheLastColumn) {
  const int w = info.width;
  platform::fill_characters(screen, 0, 1, w * 2, '.');
  write(w - 3, 1, "abcde", info.attribute);
  EXPECT_EQ(characters(w - 4, 1, 4), ".abc");
  EXPECT_EQ(characters(0, 2, 3), "...") << "nothing spills onto the next line";
  EXPECT_EQ(now().cursor_x, 0);
  EXPECT_EQ(now().cursor_y, 0);
}

TEST_F(ScreenContract, ScrollMovesTheWholeBufferUpAndFillsTheLastLine) {
  const int h = info.height;
  write(0, 0, "top", 0x1E);
  write(0, 1, "second", 0x2E);
  write(0, h - 1, "bottom", 0x3E);
  ASSERT_TRUE(platform::set_cursor_position(screen, 5, 2));

  platform::scroll_up_one_line(screen, 0x4F);

  EXPECT_EQ(characters(0, 0, 6), "second");
  EXPECT_EQ(characters(0, h - 2, 6), "bottom");
  EXPECT_EQ(characters(0, h - 1, info.width), std::string(info.width, ' '));
  EXPECT_EQ(now().cursor_x, 5);
  EXPECT_EQ(now().cursor_y, 2);
}

// With the window at the bottom, following the cursor there: rows above the window move up
// as well, the top row is lost, and the window stays where it is.
TEST_F(ScreenContract, ScrollMovesTheRowsOutsideTheWindowToo) {
  const int h = info.height;
  write(0, 0, "first", 0x1E);
  write(0, 1, "second", 0x2E);
  write(0, h - 1, "last", 0x3E);
  ASSERT_TRUE(platform::set_cursor_position(screen, 0, h - 1));
  const int window_top = now().window_top;

  platform::scroll_up_one_line(screen, info.attribute);

  EXPECT_EQ(characters(0, 0, 6), "second");
  EXPECT_EQ(characters(0, h - 2, 4), "last");
  EXPECT_EQ(characters(0, h - 1, 4), "    ");
  EXPECT_EQ(now().window_top, window_top);
  EXPECT_EQ(now().cursor_y, h - 1);
}

TEST_F(ScreenContract, FillsContinueOnTheNextLine) {
  const int w = info.width;
  platform::fill_characters(screen, w - 2, 1, 4, 'x');
  platform::fill_attributes(screen, w - 2, 1, 4, 0x5A);
  EXPECT_EQ(characters(w - 3, 1, 3), " xx");
  EXPECT_EQ(characters(0, 2, 3), "xx ");
}

TEST_F(ScreenContract, FillsStopAtTheEndOfTheBuffer) {
  const int w = info.width;
  const int h = info.height;
  platform::fill_characters(screen, w - 2, h - 1, 10, 'y');
  platform::fill_attributes(screen, w - 2, h - 1, 10, 0x5A);
  EXPECT_EQ(characters(w - 3, h - 1, 3), " yy");
  EXPECT_EQ(characters(0, 0, 2), "  ") << "a fill does not wrap round to the top";
}

// Attributes, apart from the characters and the cursor above: a terminal backend may show
// every cell in the terminal's own colours (see the fixture's CTest entries).
TEST_F(ScreenContract, AttributesAreWrittenAndFilledAsGiven) {
  const int w = info.width;
  const int h = info.height;
  write(2, 1, "abc", 0x1E);
  platform::fill_attributes(screen, w - 2, 2, 4, 0x5A);
  platform::fill_attributes(screen, w - 2, h - 1, 10, 0x2B);
  const std::pair<Position, std::uint16_t> expected[] = {
      {{1, 1}, info.attribute},
      {{2, 1}, 0x1E},
      {{4, 1}, 0x1E},
      {{5, 1}, info.attribute},
      {{w - 3, 2}, info.attribute},
      {{w - 2, 2}, 0x5A},
      {{1, 3}, 0x5A},
      {{2, 3}, info.attribute},
      {{w - 1, h - 1}, 0x2B},
      {{0, 0}, info.attribute},
  };
  for (const auto& [p, attribute] : expected) {
    EXPECT_EQ(contract::attribute_at(screen, p.x, p.y), attribute) << p.x << "," << p.y;
  }
}

TEST_F(ScreenContract, AttributesMoveWithTheScrollAndTheNewLineHasTheFillAttribute) {
  const int h = info.height;
  write(0, 1, "second", 0x2E);
  write(0, h - 1, "bottom", 0x3E);
  platform::scroll_up_one_line(screen, 0x4F);
  EXPECT_EQ(contract::attribute_at(screen, 0, 0), 0x2E);
  EXPECT_EQ(contract::attribute_at(screen, 0, h - 2), 0x3E);
  EXPECT_EQ(contract::attribute_at(screen, 0, h - 1), 0x4F);
  EXPECT_EQ(contract::attribute_at(screen, info.width - 1, h - 1), 0x4F);
}

// The line editor reads back what it echoed before it erases it: a cell reads as it was last
// written, filled or scrolled to, and reading it moves nothing.
TEST_F(ScreenContract, CellsReadBackWhatWasWrittenFilledAndScrolled) {
  const int w = info.width;
  const int h = info.height;
  ASSERT_TRUE(platform::set_cursor_position(screen, 4, 2));
  write(w - 3, 1, "abc", 0x1E);
  platform::fill_characters(screen, w - 1, 2, 2, '\xb0');
  const std::pair<Position, int> after_writes[] = {
      {{0, 0}, ' '},      {{w - 4, 1}, ' '}, {{w - 3, 1}, 'a'}, {{w - 1, 1}, 'c'},
      {{w - 1, 2}, 0xB0}, {{0, 3}, 0xB0},    {{1, 3}, ' '},     {{w - 1, h - 1}, ' '},
  };
  for (const auto& [p, expected] : after_writes) {
    EXPECT_EQ(platform::read_cell_character(screen, p.x, p.y), expected) << p.x << "," << p.y;
  }
  platform::scroll_up_one_line(screen, info.attribute);
  EXPECT_EQ(platform::read_cell_character(screen, w - 3, 0), 'a');
  EXPECT_EQ(platform::read_cell_character(screen, 0, 2), 0xB0);
  EXPECT_EQ(platform::read_cell_character(screen, w - 3, 1), ' ');
  EXPECT_EQ(now().cursor_x, 4);
  EXPECT_EQ(now().cursor_y, 2);
}

// What read_cell_character gives is what the console shows, in every cell, after writes and
// fills that reach the last column and row and a scroll: a backend that answers from a model
// of its own must keep it as the console has its cells.
TEST_F(ScreenContract, CellsReadBackAsTheConsoleShowsThem) {
  const int w = info.width;
  const int h = info.height;
  const auto expect_every_cell_as_shown = [&](const char* after) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int read = platform::read_cell_character(screen, x, y);
        if (read == contract::character_at(screen, x, y)) continue;
        ADD_FAILURE() << "after " << after << ": cell " << x << "," << y << " reads " << read;
        return;
      }
    }
  };
  write(w - 4, 0, "wxyz", info.attribute);
  write(1, h - 1, "last", info.attribute);
  platform::fill_characters(screen, w - 2, 2, 5, '\xdb');
  expect_every_cell_as_shown("writes and fills");
  platform::scroll_up_one_line(screen, info.attribute);
  expect_every_cell_as_shown("a scroll");
  platform::fill_characters(screen, 0, 1, w, ' ');
  expect_every_cell_as_shown("a row blanked");
}

TEST_F(ScreenContract, CellsOutsideTheBufferReadAsOutside) {
  const int w = info.width;
  const int h = info.height;
  for (const Position p : {Position{w, 0}, {0, h}, {-1, 0}, {0, -1}, {w, h}}) {
    EXPECT_EQ(platform::read_cell_character(screen, p.x, p.y), platform::cell_outside)
        << p.x << "," << p.y;
  }
  EXPECT_EQ(platform::read_cell_character(platform::invalid_handle, 0, 0), platform::cell_outside);
}

// What a player does to a console window mid-line: a buffer made shorter than the cursor's row
// keeps its top rows and drops the others, and the cursor moves up onto the last row kept, in
// its column; a buffer made narrower keeps its left columns.
TEST_F(ScreenContract, ABufferMadeSmallerKeepsItsTopLeftCellsAndMovesTheCursorIntoThem) {
  if (const char* why = contract::why_no_console_of_its_own()) GTEST_SKIP() << why;
  write(0, 0, "top", info.attribute);
  write(0, 2, "kept", info.attribute);
  write(0, 4, "lost", info.attribute);
  ASSERT_TRUE(platform::set_cursor_position(screen, 6, 4));
  ASSERT_TRUE(contract::resize_buffer(screen, 6, 3));
  const ScreenInfo shrunk = now();
  EXPECT_EQ(shrunk.width, 6);
  EXPECT_EQ(shrunk.height, 3);
  EXPECT_EQ(shrunk.cursor_x, 5);
  EXPECT_EQ(shrunk.cursor_y, 2);
  EXPECT_EQ(characters(0, 2, 4), "kept");
  EXPECT_EQ(platform::read_cell_character(screen, 0, 0), 't');
  EXPECT_EQ(platform::read_cell_character(screen, 0, 4), platform::cell_outside);
  EXPECT_EQ(platform::read_cell_character(screen, 6, 0), platform::cell_outside);
  EXPECT_FALSE(platform::set_cursor_position(screen, 6, 4));
}

TEST(ModeContract, ModesReadBackAsSetOnTheInputAndTheScreen) {
  const Handle input = contract::prepare_input();
  const Handle screen = platform::standard_output();
  for (const std::uint32_t mode : {0u, 7u}) {
    std::uint32_t found = 99;
    EXPECT_TRUE(platform::set_console_mode(input, mode));
    EXPECT_TRUE(platform::get_console_mode(input, found));
    EXPECT_EQ(found, mode);
  }
  std::uint32_t found = 99;
  EXPECT_TRUE(platform::set_console_mode(screen, 3));
  EXPECT_TRUE(platform::get_console_mode(screen, found));
  EXPECT_EQ(found, 3u);
}

// The key reads switch the console input to mode 0 through the handle opened for them, and
// the mode is the input buffer's: standard input sees it too.
TEST(ModeContract, TheConsoleInputOpenedForKeyReadsTakesModes) {
  const Handle input = contract::prepare_input();
  const Handle keys = platform::open_console_input();
  ASSERT_NE(keys, platform::invalid_handle);
  for (const std::uint32_t mode : {0u, 7u}) {
    std::uint32_t found = 99;
    EXPECT_TRUE(platform::set_console_mode(keys, mode));
    EXPECT_TRUE(platform::get_console_mode(keys, found));
    EXPECT_EQ(found, mode);
    EXPECT_TRUE(platform::get_console_mode(input, found));
    EXPECT_EQ(found, mode);
  }
}

TEST(ModeContract, ModesAreRefusedOnAHandleThatIsNoConsole) {
  contract::prepare_input();
  std::uint32_t mode = 0;
  EXPECT_FALSE(platform::get_console_mode(platform::invalid_handle, mode));
  EXPECT_FALSE(platform::set_console_mode(platform::invalid_handle, 7));
}

// A key as the console logic reads it: the record of its press (the console may report its
// release too, in a record of its own).
struct TypedKey {
  const char* key;
  int virtual_key;
  int scan_code;
  unsigned char character;
  bool shift;
  bool ctrl;
  bool enhanced;
};

platform::InputRecord next_key_press(Handle input) {
  platform::InputRecord record;
  while (platform::read_input_record(input, record)) {
    if (record.kind == platform::InputRecord::Kind::Key && record.key_down) return record;
  }
  ADD_FAILURE() << "the console input could not be read";
  return {};
}

TEST(InputContract, EachKeyTypedReadsAsItsPress) {
  const Handle input = contract::prepare_input();
  constexpr TypedKey keys[] = {
      {"7", '7', 0x08, '7', false, false, false},
      {"a", 'A', 0x1E, 'a', false, false, false},
      {"A", 'A', 0x1E, 'A', true, false, false},
      {"Enter", 0x0D, 0x1C, 13, false, false, false},
      {"Backspace", 0x08, 0x0E, 8, false, false, false},
      {"Escape", 0x1B, 0x01, 27, false, false, false},
      {"Left", 0x25, 0x4B, 0, false, false, true},
      {"Ctrl+Z", 'Z', 0x2C, 26, false, true, false},
  };
  for (const TypedKey& key : keys) {
    contract::type_key(key.key);
    const platform::InputRecord record = next_key_press(input);
    const std::uint32_t state = record.control_key_state;
    EXPECT_EQ(record.virtual_key, key.virtual_key) << key.key;
    EXPECT_EQ(record.scan_code, key.scan_code) << key.key;
    EXPECT_EQ(record.character, key.character) << key.key;
    EXPECT_EQ(record.repeat_count, 1) << key.key;
    EXPECT_EQ((state & platform::shift_pressed) != 0, key.shift) << key.key;
    EXPECT_EQ((state & (platform::left_ctrl_pressed | platform::right_ctrl_pressed)) != 0, key.ctrl)
        << key.key;
    EXPECT_EQ((state & platform::enhanced_key) != 0, key.enhanced) << key.key;
  }
}

// The pause reads one character in mode 0: keys that give none are passed over.
TEST(InputContract, ACharacterReadInModeZeroPassesOverKeysWithoutOne) {
  const Handle input = contract::prepare_input();
  ASSERT_TRUE(platform::set_console_mode(input, 0));
  contract::type_key("Left");
  contract::type_key("5");
  EXPECT_EQ(platform::read_console_char(input), '5');
  contract::type_key("Enter");
  EXPECT_EQ(platform::read_console_char(input), 13);
  EXPECT_EQ(platform::read_console_char(platform::invalid_handle), -1);
}

TEST(InputContract, PeekSucceedsOnlyOnAConsoleInput) {
  const Handle input = contract::prepare_input();
  EXPECT_TRUE(platform::peek_console_input(input));
  EXPECT_FALSE(platform::peek_console_input(platform::invalid_handle));
}

}  // namespace
}  // namespace recall
