#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console_fixture.h"

namespace recall {
namespace {

class RedirectedOutput : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    console.output_redirected = true;
  }
};

TEST_F(RedirectedOutput, TheTextsGoToTheStreamUnflushedAndNothingToTheScreen) {
  write_text("{7,100,42}");
  write_text(Value::of_number(10));
  write_text(text_value("Type a number.\n"));
  EXPECT_EQ(console.standard_output_buffered, "{7,100,42}\nType a number.\n");
  EXPECT_EQ(console.standard_output_file, "");
  EXPECT_EQ(console.rows_written, 0);
  EXPECT_TRUE(console.allocated) << "the console opens all the same";

  platform::flush_standard_output();
  EXPECT_EQ(console.standard_output_file, "{7,100,42}\nType a number.\n");
}

TEST_F(RedirectedOutput, EveryByteGoesOutUnchanged) {
  std::string all_codes;
  for (int code = 1; code < 256; ++code) all_codes.push_back(static_cast<char>(code));
  write_text(all_codes);
  EXPECT_EQ(console.standard_output_buffered, all_codes);
}

TEST_F(RedirectedOutput, ErrorTextIsShownOnTheConsole) {
  write_text("to the file");
  write_error_text("\n\nPress Enter...\n");
  EXPECT_EQ(console.standard_output_buffered, "to the file");
  EXPECT_EQ(fake::screen_lines()[2], "Press Enter...");
  EXPECT_EQ(console.cursor_y, 3);
}

struct PieceCase {
  std::size_t length;
  std::vector<std::size_t> pieces;
};

TEST_F(RedirectedOutput, LongTextsGoOutInPiecesOf1039) {
  const PieceCase cases[] = {
      {1, {1}}, {1039, {1039}}, {1040, {1039, 1}}, {2078, {1039, 1039}}, {2100, {1039, 1039, 22}}};
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.length);
    fake::reset();
    console.output_redirected = true;
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    write_text(text);
    EXPECT_EQ(console.standard_output_writes, c.pieces);
    EXPECT_EQ(console.standard_output_buffered, text);
  }
}

TEST_F(ConsoleTest, LongTextsReachTheScreenPathInPiecesThatJoinSeamlessly) {
  fake::set_screen_size(100, 30, 30);
  std::string text;
  for (int i = 0; i < 2100; ++i) text.push_back(static_cast<char>('a' + i % 26));
  write_text(text);
  EXPECT_EQ(console.presents, 1);  // shown once, as one text
  std::string shown;
  for (int y = 0; y < 21; ++y) shown += fake::screen_lines()[y];
  EXPECT_EQ(shown, text);
  // The last row is exactly full: the move past its end is refused, so the cursor stays where
  // the last piece began on it.
  EXPECT_EQ(console.cursor_y, 20);
  EXPECT_EQ(console.cursor_x, 78);
}

}  // namespace
}  // namespace recall
