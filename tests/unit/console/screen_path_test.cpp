/*
 * Checks how text written to the console becomes rows of cells: split at line feeds and at the
 * wrap width, placed at the cursor, and scrolled when the buffer has no row left. The screens are
 * small so that short texts reach those limits, and their size is set before the first write
 * because set-up takes the wrap width from it. The fake's cursor_x and cursor_y count from 0,
 * while output_column, set_cursor() and cursor_position() count from 1.
 */
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console_fixture.h"

namespace recall {
namespace {

class ScreenPath : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    fake::set_screen_size(10, 6, 6);
  }
};

struct WrapCase {
  const char* name;
  // Each entry is a separate write_text() call, so a row can check that a line carries on from one
  // call to the next.
  std::vector<std::string> writes;
  std::vector<std::string> lines;  // the top of the screen afterwards
  int cursor_x;
  int cursor_y;
};

TEST_F(ScreenPath, WrapsAtTheBufferWidthAndBreaksLinesAtLineFeeds) {
  // A full row wraps only when something follows it. After "abcdefghij" the cursor still reads
  // 0,0, yet a following "x" lands on row 1, so the cursor alone does not tell where text
  // continues. A line feed after a full row comes on top of the wrap: "abcdefghij\nx" leaves row 1
  // blank and puts x on row 2.
  const WrapCase cases[] = {
      {"short text", {"abc"}, {"abc", ""}, 3, 0},
      {"longer than the line", {"abcdefghijklm"}, {"abcdefghij", "klm"}, 3, 1},
      {"two full lines and one more",
       {"0123456789abcdefghijX"},
       {"0123456789", "abcdefghij", "X"},
       1,
       2},
      {"continues where the last write ended", {"abcdef", "ghijklm"}, {"abcdefghij", "klm"}, 3, 1},
      {"line feeds", {"abc\n\ndef"}, {"abc", "", "def"}, 3, 2},
      {"full line then line feed", {"abcdefghij\nx"}, {"abcdefghij", "", "x"}, 1, 2},
      {"full line, line feed in the next write",
       {"abcdefghij", "\n", "x"},
       {"abcdefghij", "", "x"},
       1,
       2},
      {"exactly full line", {"abcdefghij"}, {"abcdefghij", ""}, 0, 0},
      {"exactly full line, then more", {"abcdefghij", "x"}, {"abcdefghij", "x"}, 1, 1},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::set_screen_size(10, 6, 6);
    for (const std::string& text : c.writes) write_text(text);
    EXPECT_EQ(top_lines(c.lines.size()), c.lines);
    EXPECT_EQ(console.cursor_x, c.cursor_x);
    EXPECT_EQ(console.cursor_y, c.cursor_y);
    EXPECT_TRUE(console_state.pending_line.empty());
  }
}

// The pending line has room for a few hundred characters of its own, so that the failure
// reports need no memory; a row of a wider console goes out in pieces that join seamlessly.
TEST_F(ScreenPath, ARowWiderThanThePendingLineIsWrittenWholeAndWrapsWhereItShould) {
  // Three full pending lines and 7 characters over. The first write stops one short of the row's
  // end, so the second has to fill the last column and then wrap "xy".
  const int width = 3 * static_cast<int>(PendingLine::capacity) + 7;
  fake::set_screen_size(width, 6, 6);
  std::string row;
  for (int column = 0; column < width; ++column)
    row.push_back(static_cast<char>('a' + column % 26));
  write_text(row.substr(0, width - 1));
  write_text(row.substr(width - 1) + "xy");
  EXPECT_EQ(top_lines(2), (std::vector<std::string>{row, "xy"}));
  EXPECT_EQ(console.cursor_x, 2);
  EXPECT_EQ(console.cursor_y, 1);
  EXPECT_EQ(console_state.output_column, 3);
  EXPECT_TRUE(console_state.pending_line.empty());
}

TEST_F(ScreenPath, ASingleLineFeedCodeMovesToTheNextLineLikeTheText) {
  write_text("ab");
  write_text(Value::of_number(10));
  write_text("c");
  EXPECT_EQ(top_lines(2), (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(console_state.output_column, 2);
}

TEST_F(ScreenPath, WrapWidthIsTakenOnlyAtSetUp) {
  ensure_console();
  fake::set_screen_size(20, 6, 6);
  write_text("abcdefghijklmno");
  EXPECT_EQ(top_lines(2), (std::vector<std::string>{"abcdefghij", "klmno"}));
}

// A buffer that became narrower than it was at set-up (a terminal window made smaller) would
// otherwise lose every character past its last column, and the next text would be written over
// the line's end.
TEST_F(ScreenPath, WrapsAtABufferThatBecameNarrower) {
  ensure_console();
  fake::set_screen_size(5, 6, 6);
  // The narrower of the set-up width (10) and the present buffer (5) counts: 11 characters give
  // rows of 5, 5 and 1, while wrap_width itself stays 10.
  write_text("abcdefghijk");
  EXPECT_EQ(top_lines(4), (std::vector<std::string>{"abcde", "fghij", "k", ""}));
  EXPECT_EQ(console.cursor_x, 1);
  EXPECT_EQ(console.cursor_y, 2);
  EXPECT_EQ(console_state.wrap_width, 10);
}

TEST_F(ScreenPath, ReadsCursorAndAttributeFreshForEveryRowAndBreak) {
  ensure_console();
  console.screen_info_reads = 0;
  write_text("ab\ncd\n");
  // Two rows and two line breaks, and once for the call the width a line may take.
  EXPECT_EQ(console.screen_info_reads, 5);
  EXPECT_EQ(console.rows_written, 2);

  // Attribute and cursor change here without write_text() knowing. "ef" must still land at 5,3 in
  // the new attribute, which a value kept from the last call would miss.
  console.attribute = 0x2F;
  platform::set_cursor_position(fake::standard_screen, 5, 3);
  write_text("ef");
  EXPECT_EQ(fake::cell_at(5, 3).character, 'e');
  EXPECT_EQ(fake::cell_at(5, 3).attribute, 0x2F);
  EXPECT_EQ(fake::cell_at(0, 0).attribute, fake::default_attribute);
}

TEST_F(ScreenPath, WritesTheCellsDirectlyWhateverTheyAre) {
  write_text(std::string("\x1a\t\r\xff", 4));
  EXPECT_EQ(fake::screen_row(0).substr(0, 4), std::string("\x1a\t\r\xff", 4));
  EXPECT_EQ(console.cursor_x, 4);
}

TEST_F(ScreenPath, PresentsTheScreenOnceAtTheEndOfEveryCall) {
  write_text("a\nb\nc");
  EXPECT_EQ(console.presents, 1);
  write_error_text("d");
  EXPECT_EQ(console.presents, 2);
}

TEST_F(ScreenPath, CursorStandsAtColumn14AfterThePrompt) {
  fake::set_screen_size(80, 25, 25);
  write_text("Type a number.");
  EXPECT_EQ(console.cursor_x, 14);
  EXPECT_EQ(console_state.output_column, 15);
  EXPECT_EQ(cursor_position().column, 15);
}

TEST_F(ScreenPath, SetCursorMovesTheCursorAndSetsTheOutputColumn) {
  set_cursor(3, 5);
  EXPECT_EQ(console.cursor_x, 4);
  EXPECT_EQ(console.cursor_y, 2);
  EXPECT_EQ(console_state.output_column, 5);
  const CursorPosition position = cursor_position();
  EXPECT_EQ(position.line, 3);
  EXPECT_EQ(position.column, 5);
}

TEST_F(ScreenPath, ARefusedSetCursorLeavesTheCursorAndTheOutputColumn) {
  ASSERT_TRUE(set_cursor(3, 5));
  for (const CursorPosition outside : {CursorPosition{26, 1}, {1, 81}, {0, 1}, {1, 0}}) {
    EXPECT_FALSE(set_cursor(outside.line, outside.column)) << outside.line << "," << outside.column;
    EXPECT_EQ(console.cursor_x, 4);
    EXPECT_EQ(console.cursor_y, 2);
    EXPECT_EQ(console_state.output_column, 5);
  }
}

class Scrolling : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    fake::set_screen_size(10, 8, 3);  // a buffer taller than its window
  }
};

TEST_F(Scrolling, TheCursorMovesDownBelowTheWindowAndTheWindowFollows) {
  // Five line feeds take the cursor to row 5. The buffer's last row is 7, so nothing scrolls; the
  // three-row window moves to rows 3 to 5 instead.
  write_text("l0\nl1\nl2\nl3\nl4\n");
  EXPECT_EQ(console.scrolls, 0);
  EXPECT_EQ(console.cursor_y, 5);
  EXPECT_EQ(console.window_top, 3);
  EXPECT_EQ(fake::screen_lines()[0], "l0");
}

TEST_F(Scrolling, ALineBreakOnTheBuffersLastLineScrollsTheWholeBuffer) {
  write_text("l0\nl1\nl2\nl3\nl4\nl5\nl6\n");
  ASSERT_EQ(console.cursor_y, 7);
  ASSERT_EQ(console.scrolls, 0);
  // Changed just before the scroll, to show that the blank row it brings in takes the current
  // attribute.
  console.attribute = 0x1E;
  write_text("l7\n");
  EXPECT_EQ(console.scrolls, 1);
  EXPECT_EQ(fake::screen_lines(),
            (std::vector<std::string>{"l1", "l2", "l3", "l4", "l5", "l6", "l7", ""}));
  EXPECT_EQ(fake::cell_at(0, 7).attribute, 0x1E);
  EXPECT_EQ(console.cursor_x, 0);
  EXPECT_EQ(console.cursor_y, 7);
}

TEST_F(Scrolling, AWrapOnTheLastLineScrollsToo) {
  write_text("\n\n\n\n\n\n\n");
  // Starts on row 7, the last one. Ten characters fill it, and X needs a new row, so the full row
  // moves up to 6 and "XY" goes on 7.
  write_text("abcdefghijXY");
  EXPECT_EQ(console.scrolls, 1);
  EXPECT_EQ(fake::screen_lines()[6], "abcdefghij");
  EXPECT_EQ(fake::screen_lines()[7], "XY");
}

}  // namespace
}  // namespace recall
