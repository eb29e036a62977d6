/*
 * Fills the fake console with marked cells or text, runs clear_console, then reads the cells,
 * cursor, window and recorded output column back to see that a later write starts at the top left.
 */
#include "console/console.h"
#include "console/console_state.h"
#include "console_fixture.h"

namespace recall {
namespace {

using ClearConsole = ConsoleTest;

TEST_F(ClearConsole, BlanksEveryLineOfABufferTallerThanItsWindowInTheCurrentAttribute) {
  fake::set_screen_size(12, 40, 10);
  for (fake::Cell& cell : console.cells) cell = {'#', 0x4C};
  // The 35 line feeds bring the cursor to row 35, so the 10-line window has scrolled to top row 35
  // - 10 + 1 = 26.
  write_text("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nabc");
  ASSERT_EQ(console.cursor_y, 35);
  ASSERT_EQ(console.window_top, 26);
  console.attribute = 0x1E;

  clear_console();

  for (const fake::Cell& cell : console.cells) {
    ASSERT_EQ(cell.character, ' ');
    ASSERT_EQ(cell.attribute, 0x1E);
  }
  EXPECT_EQ(console.cursor_x, 0);
  EXPECT_EQ(console.cursor_y, 0);
  EXPECT_EQ(console.window_top, 0);
  EXPECT_EQ(console.attribute, 0x1E);
  EXPECT_EQ(console_state.output_column, 1);
}

TEST_F(ClearConsole, TextAfterwardsStartsAtTheTopLeft) {
  write_text("some text");
  clear_console();
  write_text("ab");
  EXPECT_EQ(top_lines(2), (std::vector<std::string>{"ab", ""}));
}

TEST_F(ClearConsole, ClearsTheConsoleAlsoWhenStandardOutputIsRedirected) {
  console.output_redirected = true;
  // Cell 3 is row 0, column 3, the one read back below.
  console.cells[3] = {'#', 0x4C};
  clear_console();
  EXPECT_EQ(fake::cell_at(3, 0).character, ' ');
  EXPECT_EQ(console.presents, 1);
}

}  // namespace
}  // namespace recall
