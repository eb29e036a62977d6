#include "platform/vt/vt_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace recall::platform {
namespace {

// What a clear of a screen of `rows` rows sends: every row erased on its own (an erase of the
// whole screen is copied into the scrollback by some terminals), then the scrollback, and the
// cursor home.
std::string clear_everything(int rows) {
  std::string sent = "\x1b[H\x1b[2K";
  for (int y = 1; y < rows; ++y) sent += "\x1b[" + std::to_string(y + 1) + ";1H\x1b[2K";
  return sent + "\x1b[3J\x1b[H";
}

class VtScreenTest : public testing::Test {
 protected:
  // Large enough that a test's own frame is no place for it.
  std::unique_ptr<VtScreen> screen = std::make_unique<VtScreen>();

  void start(int width, int height, int x = 0, int y = 0) {
    vt_start(*screen, width, height, x, y);
  }

  void write(int x, int y, std::string_view text, std::uint16_t attribute = vt_default_attribute) {
    vt_write_cells(*screen, x, y, reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<int>(text.size()), attribute);
  }

  void scroll(std::uint16_t fill_attribute = vt_default_attribute) {
    vt_scroll_up(*screen, fill_attribute);
  }

  std::string take() { return std::string(vt_take_batch(*screen)); }

  // The screen path's way of putting a row: cells at the cursor, then the cursor after them
  // (refused at the last column).
  void put(std::string_view text, std::uint16_t attribute = vt_default_attribute) {
    write(screen->cursor_x, screen->cursor_y, text, attribute);
    vt_move_cursor(*screen, screen->cursor_x + static_cast<int>(text.size()), screen->cursor_y);
  }

  void clear_as_the_console_does() {
    for (int y = 0; y < screen->height; ++y) {
      vt_fill_characters(*screen, 0, y, screen->width, ' ');
      vt_fill_attributes(*screen, 0, y, screen->width, vt_default_attribute);
    }
    vt_move_cursor(*screen, 0, 0);
  }
};

int occurrences(std::string_view haystack, std::string_view needle) {
  int count = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(VtScreenTest, TextAtTheTerminalsCursorNeedsNoMove) {
  start(80, 24, 0, 3);
  put("Type a number.");
  EXPECT_EQ(take(), "Type a number.");
  put("42");
  EXPECT_EQ(take(), "42");
}

TEST_F(VtScreenTest, CellsElsewhereAreReachedWithOneMove) {
  start(80, 24);
  write(5, 3, "ab");
  vt_move_cursor(*screen, 7, 3);
  EXPECT_EQ(take(), "\x1b[4;6Hab");
}

TEST_F(VtScreenTest, TheTerminalsCursorEndsWhereTheCursorIs) {
  start(80, 24);
  write(0, 0, "Hi");
  EXPECT_EQ(take(), "Hi\x1b[H");
  vt_move_cursor(*screen, 10, 2);
  EXPECT_EQ(take(), "\x1b[3;11H");
  EXPECT_EQ(take(), "");
}

TEST_F(VtScreenTest, CodesAreShownAsTheirGlyphs) {
  start(80, 24);
  put(std::string_view("\x1a\x82\0A\x7f\xdb", 6));
  EXPECT_EQ(take(), "\u2192\u00E9 A\u2302\u2588");
}

TEST_F(VtScreenTest, CellsPastTheLastColumnAreNotWritten) {
  start(10, 3);
  write(5, 0, "abcdefghij");
  // After the last column the terminal's cursor is not trusted: the next position is sent.
  EXPECT_EQ(take(), "\x1b[1;6Habcde\x1b[H");
}

TEST_F(VtScreenTest, NothingIsWrittenOutsideTheScreen) {
  start(10, 3);
  write(0, 3, "a");
  write(-1, 0, "a");
  write(10, 0, "a");
  write(0, -1, "a");
  write(0, 0, "");
  EXPECT_EQ(take(), "");
}

TEST_F(VtScreenTest, AMoveOutsideTheScreenIsRefusedAndTheCursorStays) {
  start(80, 24, 4, 5);
  struct Case {
    int x, y;
    bool moves;
  };
  const Case cases[] = {{80, 0, false}, {-1, 0, false}, {0, 24, false},
                        {0, -1, false}, {79, 23, true}, {0, 0, true}};
  for (const Case& c : cases) {
    const int x_before = screen->cursor_x;
    const int y_before = screen->cursor_y;
    EXPECT_EQ(vt_move_cursor(*screen, c.x, c.y), c.moves) << c.x << "," << c.y;
    EXPECT_EQ(screen->cursor_x, c.moves ? c.x : x_before);
    EXPECT_EQ(screen->cursor_y, c.moves ? c.y : y_before);
  }
}

// Before the screen has been cleared its cells are not known: a scroll deletes the top row.
TEST_F(VtScreenTest, AScrollBeforeAnyClearDeletesTheTopRowAndTheCursorReturns) {
  struct Case {
    const char* name;
    int x, y;
    const char* sent;
  };
  const Case cases[] = {
      {"from the last row", 3, 23, "\x1b[H\x1b[M\x1b[24;1H"},
      {"from elsewhere", 0, 5, "\x1b[H\x1b[M\x1b[6;1H"},
      {"from the top row", 0, 0, "\x1b[M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(80, 24, c.x, c.y);
    scroll();
    vt_move_cursor(*screen, 0, c.y);
    const std::string sent = take();
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(occurrences(sent,
                          "\x1b"
                          "D"),
              0);
    EXPECT_EQ(occurrences(sent, "\n"), 0);
  }
}

// After a clear a scroll is drawn as the rows' new contents: a row scrolled off the top by the
// terminal would stay in its scrollback, where a terminal that ignores the erase of the
// scrollback keeps it for good.
TEST_F(VtScreenTest, AScrollAfterAClearRedrawsTheRowsThatChange) {
  start(10, 4);
  clear_as_the_console_does();
  write(0, 0, "ab");
  write(0, 1, "ab");
  write(0, 2, "0123456789");
  write(0, 3, "x");
  take();
  scroll();
  vt_move_cursor(*screen, 0, 3);
  // Row 0 keeps "ab"; row 1 gets the full row, row 2 "x", and row 3 is erased.
  EXPECT_EQ(take(), "\x1b[2;1H0123456789\x1b[3;1Hx\x1b[K\x1b[4;1H\x1b[K");

  scroll();
  scroll();
  scroll();
  scroll();  // everything blank already: nothing to send
  const std::string sent = take();
  EXPECT_EQ(occurrences(sent, "\x1b[M"), 0);
  EXPECT_EQ(occurrences(sent,
                        "\x1b"
                        "D"),
            0);
  EXPECT_EQ(occurrences(sent, "\n"), 0);
  EXPECT_EQ(sent,
            "\x1b[H0123456789\x1b[2;1Hx\x1b[K\x1b[3;1H\x1b[K"  // row 3 is blank already
            "\x1b[Hx\x1b[K\x1b[2;1H\x1b[K"
            "\x1b[H\x1b[K"
            "\x1b[4;1H");
}

TEST_F(VtScreenTest, FillsAndWritesAfterAClearAreRedrawnByTheNextScroll) {
  start(6, 3);
  clear_as_the_console_does();
  vt_fill_characters(*screen, 4, 0, 4, '-');  // the last two of row 0, the first two of row 1
  write(2, 1, std::string_view("\xdb\0", 2));
  write(5, 2, "zz");  // one cell left in the row
  take();
  scroll();
  // The terminal's cursor is at the top left already.
  EXPECT_EQ(take(), "--\u2588\x1b[K\x1b[2;1H     z\x1b[3;1H\x1b[K\x1b[H");
}

TEST_F(VtScreenTest, AResizeForgetsTheCellsUntilTheNextClear) {
  start(10, 4);
  clear_as_the_console_does();
  vt_resize(*screen, 10, 3, 0, 2, true);
  take();
  scroll();
  EXPECT_EQ(occurrences(take(), "\x1b[M"), 1);
  clear_as_the_console_does();
  take();
  scroll();
  EXPECT_EQ(occurrences(take(), "\x1b[M"), 0);
}

// The cells read back only while the model is right: from a clear of the whole screen on, with
// what was written, filled and scrolled since; not before it, nor after a resize, after which
// the terminal may have moved its rows anywhere.
TEST_F(VtScreenTest, CellsReadBackFromAClearUntilAResize) {
  start(6, 3);
  write(0, 0, "ab");
  EXPECT_EQ(vt_read_cell(*screen, 0, 0), cell_not_known) << "before any clear";
  clear_as_the_console_does();
  write(4, 1, "xyz");
  vt_fill_characters(*screen, 5, 0, 2, '\xb0');
  const struct {
    int x, y, expected;
  } cells[] = {{0, 0, ' '},          {4, 1, 'x'},          {5, 0, 0xB0},
               {5, 1, 'y'},          {0, 1, 0xB0},         {5, 2, ' '},
               {6, 0, cell_outside}, {0, 3, cell_outside}, {-1, 0, cell_outside}};
  for (const auto& c : cells)
    EXPECT_EQ(vt_read_cell(*screen, c.x, c.y), c.expected) << c.x << "," << c.y;
  scroll();
  EXPECT_EQ(vt_read_cell(*screen, 4, 0), 'x');
  vt_resize(*screen, 6, 2, 0, 1, true);
  EXPECT_EQ(vt_read_cell(*screen, 4, 0), cell_not_known);
  EXPECT_EQ(vt_read_cell(*screen, 0, 2), cell_outside);
}

TEST_F(VtScreenTest, ClearingEveryRowErasesTheScreenAndItsScrollback) {
  start(80, 24, 7, 12);
  clear_as_the_console_does();
  EXPECT_EQ(take(), clear_everything(24));
}

TEST_F(VtScreenTest, OneFillOfTheWholeBufferIsAClearToo) {
  start(80, 24, 7, 12);
  vt_fill_characters(*screen, 0, 0, 80 * 24, ' ');
  vt_move_cursor(*screen, 0, 0);
  EXPECT_EQ(take(), clear_everything(24));
}

TEST_F(VtScreenTest, TextBeforeAClearStaysInTheBatch) {
  start(80, 24);
  put("x");
  clear_as_the_console_does();
  EXPECT_EQ(take(), "x" + clear_everything(24));
}

TEST_F(VtScreenTest, BlankingSomeRowsLeavesTheScrollbackAlone) {
  start(80, 24);
  for (int y = 0; y < 23; ++y) vt_fill_characters(*screen, 0, y, 80, ' ');
  const std::string sent = take();
  EXPECT_EQ(occurrences(sent, "\x1b[2K"), 23);
  EXPECT_EQ(occurrences(sent, "\x1b[3J"), 0);
}

TEST_F(VtScreenTest, OutputBetweenBlankedRowsIsNoClear) {
  start(80, 24);
  for (int y = 0; y < 10; ++y) vt_fill_characters(*screen, 0, y, 80, ' ');
  write(0, 0, "x");
  for (int y = 10; y < 24; ++y) vt_fill_characters(*screen, 0, y, 80, ' ');
  const std::string sent = take();
  EXPECT_EQ(occurrences(sent, "\x1b[3J"), 0);
  EXPECT_EQ(occurrences(sent, "\x1b[2K"), 24);
}

TEST_F(VtScreenTest, AResizeKeepsTheCursorInsideAndTrustsOnlyAReportedOne) {
  struct Case {
    const char* name;
    int width, height, x, y;
    bool known;
    int cursor_x, cursor_y;
    const char* sent;  // after a glyph written at the cursor
  };
  const Case cases[] = {
      {"reported, inside", 40, 8, 5, 7, true, 5, 7, "a"},
      {"reported at the last column", 40, 8, 39, 2, true, 39, 2, "\x1b[3;40Ha"},
      {"not reported, guess outside", 40, 8, 10, 20, false, 10, 7, "\x1b[8;11Ha"},
      {"grown, not reported", 120, 40, 0, 24, false, 0, 24, "\x1b[25;1Ha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(80, 25, 0, 24);
    vt_resize(*screen, c.width, c.height, c.x, c.y, c.known);
    EXPECT_EQ(screen->width, c.width);
    EXPECT_EQ(screen->height, c.height);
    EXPECT_EQ(screen->cursor_x, c.cursor_x);
    EXPECT_EQ(screen->cursor_y, c.cursor_y);
    write(screen->cursor_x, screen->cursor_y, "a");
    const std::string sent = take();
    EXPECT_EQ(sent.substr(0, sent.find('a') + 1), c.sent);
    EXPECT_TRUE(vt_move_cursor(*screen, c.width - 1, c.height - 1));
    EXPECT_FALSE(vt_move_cursor(*screen, c.width, 0));
  }
}

TEST_F(VtScreenTest, FillsOfPartsOfRows) {
  struct Case {
    int x, y, count;
    char character;
    const char* sent;
  };
  const Case cases[] = {
      {0, 1, 10, ' ', "\x1b[2;1H\x1b[2K\x1b[H"},
      {3, 0, 4, ' ', "\x1b[1;4H    \x1b[H"},
      {8, 0, 5, 'x', "\x1b[1;9Hxx\x1b[2;1Hxxx\x1b[H"},
      {5, 2, 100, 'x', "\x1b[3;6Hxxxxx\x1b[H"},
      {0, 3, 5, 'x', ""},
  };
  for (const Case& c : cases) {
    start(10, 3);
    vt_fill_characters(*screen, c.x, c.y, c.count, static_cast<unsigned char>(c.character));
    EXPECT_EQ(take(), c.sent) << c.x << "," << c.y << " x" << c.count;
  }
}

// ---- Colours ----

// Console colours are blue 1, green 2, red 4, intense 8; the console's light grey on black is
// the terminal's own pair.
TEST_F(VtScreenTest, EachAttributeIsSentAsItsTerminalColours) {
  struct Case {
    std::uint16_t attribute;
    const char* colours;
  };
  const Case cases[] = {
      {0x07, ""},
      {0x107, ""},  // above the colours: nothing a terminal shows
      {0x01, "\x1b[34m"},
      {0x02, "\x1b[32m"},
      {0x03, "\x1b[36m"},
      {0x04, "\x1b[31m"},
      {0x05, "\x1b[35m"},
      {0x06, "\x1b[33m"},
      {0x00, "\x1b[30m"},
      {0x08, "\x1b[90m"},
      {0x0C, "\x1b[91m"},
      {0x0F, "\x1b[97m"},
      {0x17, "\x1b[44m"},
      {0x87, "\x1b[100m"},
      {0xF7, "\x1b[107m"},
      {0x70, "\x1b[30;47m"},
      {0x1E, "\x1b[93;44m"},
      {0x5A, "\x1b[92;45m"},
      {0x4F, "\x1b[97;41m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << c.attribute);
    start(80, 24);
    put("a", c.attribute);
    const std::string colours = c.colours;
    // A batch ends in the terminal's own colours.
    EXPECT_EQ(take(), colours.empty() ? "a" : colours + "a\x1b[m");
    EXPECT_EQ(vt_read_attribute(*screen, 0, 0), c.attribute & 0xFF);
  }
}

TEST_F(VtScreenTest, OnlyTheColoursThatChangeAreSent) {
  start(80, 24);
  put("a", 0x1E);
  put("b", 0x1C);
  put("c", 0x2C);
  put("d", 0x07);
  put("e", 0x70);
  put("f", 0x70);
  EXPECT_EQ(take(), "\x1b[93;44ma\x1b[91mb\x1b[42mc\x1b[md\x1b[30;47mef\x1b[m");
  put("g", 0x70);
  EXPECT_EQ(take(), "\x1b[30;47mg\x1b[m") << "a batch starts in the terminal's own colours";
}

TEST_F(VtScreenTest, AnEraseIsSentInTheTerminalsOwnColours) {
  start(10, 3);
  write(0, 0, "ab", 0x1E);
  vt_fill_characters(*screen, 0, 1, 10, ' ');
  EXPECT_EQ(take(), "\x1b[93;44mab\x1b[2;1H\x1b[m\x1b[2K\x1b[H");
}

// A fill of characters keeps each cell's colours: in part of a row the glyphs are written in
// them, and a blanked row is erased and its coloured cells written again as blanks.
TEST_F(VtScreenTest, FillsOfCharactersKeepTheCellsColours) {
  start(6, 3);
  clear_as_the_console_does();
  vt_fill_attributes(*screen, 0, 1, 3, 0x1E);
  EXPECT_EQ(take(),
            "\x1b[2K\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K\x1b[3J"
            "\x1b[2;1H\x1b[93;44m   \x1b[H\x1b[m");
  vt_fill_characters(*screen, 1, 1, 4, 'x');
  EXPECT_EQ(take(), "\x1b[2;2H\x1b[93;44mxx\x1b[mxx\x1b[H");
  vt_fill_characters(*screen, 0, 1, 6, ' ');
  EXPECT_EQ(take(), "\x1b[2;1H\x1b[2K\x1b[93;44m   \x1b[H\x1b[m");
  EXPECT_EQ(vt_read_attribute(*screen, 2, 1), 0x1E);
  EXPECT_EQ(vt_read_attribute(*screen, 3, 1), vt_default_attribute);
}

// The cells from the first whose colours change to the last are written again; nothing is sent
// when none change, as in the game's every clear.
TEST_F(VtScreenTest, AFillOfAttributesRewritesOnlyTheCellsThatChange) {
  start(10, 3);
  clear_as_the_console_does();
  write(0, 0, "abcdef");
  take();
  vt_fill_attributes(*screen, 0, 0, 30, vt_default_attribute);
  EXPECT_EQ(take(), "");
  vt_fill_attributes(*screen, 2, 0, 5, 0x1E);
  EXPECT_EQ(take(), "\x1b[1;3H\x1b[93;44mcdef \x1b[H\x1b[m");
  vt_fill_attributes(*screen, 4, 0, 6, 0x1E);
  EXPECT_EQ(take(), "\x1b[1;8H\x1b[93;44m   \x1b[H\x1b[m");
}

// Before the cells are known a terminal cannot be given new colours without the glyphs: the
// model keeps them for the cells' next write.
TEST_F(VtScreenTest, AttributesBeforeTheCellsAreKnownAreShownAtTheNextFill) {
  start(6, 3);
  vt_fill_attributes(*screen, 0, 0, 3, 0x1E);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(vt_read_attribute(*screen, 2, 0), 0x1E);
  vt_fill_characters(*screen, 0, 0, 2, 'x');
  EXPECT_EQ(take(), "\x1b[93;44mxx\x1b[H\x1b[m");
}

TEST_F(VtScreenTest, AScrollMovesTheColoursAndFillsTheNewRow) {
  start(6, 3);
  clear_as_the_console_does();
  write(0, 1, "ab", 0x1E);
  take();
  scroll(0x4F);
  // Row 0 gets the coloured "ab" and an erase in the terminal's colours; row 1 is erased; row 2
  // is blanks in the fill attribute, which no erase gives in every terminal.
  EXPECT_EQ(take(),
            "\x1b[93;44mab\x1b[m\x1b[K\x1b[2;1H\x1b[K\x1b[3;1H\x1b[97;41m      \x1b[H\x1b[m");
  const struct {
    int x, y, expected;
  } cells[] = {{0, 0, 0x1E}, {1, 0, 0x1E}, {2, 0, 0x07}, {0, 1, 0x07}, {0, 2, 0x4F}, {5, 2, 0x4F}};
  for (const auto& c : cells) {
    EXPECT_EQ(vt_read_attribute(*screen, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  scroll(0x4F);
  EXPECT_EQ(take(), "\x1b[K\x1b[2;1H\x1b[97;41m      \x1b[H\x1b[m")
      << "the last row, in the fill attribute already, is not sent again";
}

TEST_F(VtScreenTest, AScrollBeforeAnyClearWritesTheFillAttributeOverTheNewRow) {
  start(6, 3, 0, 2);
  write(0, 1, "ab", 0x2E);
  take();
  scroll(0x4F);
  vt_move_cursor(*screen, 0, 2);
  EXPECT_EQ(take(), "\x1b[H\x1b[M\x1b[3;1H\x1b[97;41m      \x1b[3;1H\x1b[m");
  EXPECT_EQ(vt_read_attribute(*screen, 1, 0), 0x2E);
  EXPECT_EQ(vt_read_attribute(*screen, 1, 1), vt_default_attribute);
  EXPECT_EQ(vt_read_attribute(*screen, 5, 2), 0x4F);
}

// A coloured screen cleared as the game clears is still a clear: the scrollback goes, and every
// cell ends in the terminal's own colours.
TEST_F(VtScreenTest, AClearOfAColouredScreenErasesTheScrollbackToo) {
  start(6, 3);
  write(0, 0, "ab", 0x1E);
  write(0, 2, "c", 0x4F);
  clear_as_the_console_does();
  const std::string sent = take();
  EXPECT_EQ(occurrences(sent, "\x1b[3J"), 1);
  EXPECT_EQ(sent.substr(sent.rfind("\x1b[")), "\x1b[H");
  EXPECT_EQ(sent.substr(sent.rfind("m") - 2, 3), "\x1b[m") << "the last colours sent";
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(vt_read_attribute(*screen, x, y), vt_default_attribute) << x << "," << y;
      EXPECT_EQ(vt_read_cell(*screen, x, y), ' ') << x << "," << y;
    }
  }
}

TEST_F(VtScreenTest, AttributesReadBackAsWrittenAndFilledUntilAResize) {
  start(6, 3);
  write(4, 0, "abc", 0x1E);
  vt_fill_attributes(*screen, 5, 1, 3, 0x2B);
  vt_fill_attributes(*screen, 5, 2, 10, 0x3C);
  const struct {
    int x, y, expected;
  } cells[] = {{3, 0, 0x07}, {4, 0, 0x1E},         {5, 0, 0x1E},         {5, 1, 0x2B},
               {0, 2, 0x2B}, {1, 2, 0x2B},         {2, 2, 0x07},         {5, 2, 0x3C},
               {0, 0, 0x07}, {6, 0, cell_outside}, {0, 3, cell_outside}, {-1, 0, cell_outside}};
  for (const auto& c : cells) {
    EXPECT_EQ(vt_read_attribute(*screen, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  vt_resize(*screen, 6, 3, 0, 2, true);
  EXPECT_EQ(vt_read_attribute(*screen, 4, 0), vt_default_attribute);
}

std::vector<std::string> spilled;
void collect_spill(std::string_view bytes) {
  spilled.emplace_back(bytes);
}

TEST_F(VtScreenTest, ABatchTooBigForItsBufferGoesOutInPieces) {
  start(80, 24);
  screen->batch.spill = collect_spill;
  spilled.clear();
  const std::string row(80, '\xb0');  // three bytes of UTF-8 each
  for (int round = 0; round < 4; ++round) {
    for (int y = 0; y < 24; ++y) write(0, y, row);
  }
  std::string sent;
  for (const std::string& piece : spilled) sent += piece;
  sent += take();
  EXPECT_FALSE(spilled.empty());
  EXPECT_EQ(occurrences(sent, "\u2591"), 4 * 24 * 80);
}

}  // namespace
}  // namespace recall::platform
