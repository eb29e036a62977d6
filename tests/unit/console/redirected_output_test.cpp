#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/standard_streams.h"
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
  EXPECT_EQ(console.standard_output_file, "") << "written before the flush";
  EXPECT_EQ(console.rows_written, 0);
  EXPECT_TRUE(console.allocated) << "the console opens all the same";

  flush_standard_output();
  EXPECT_EQ(console.standard_output_file, "{7,100,42}\nType a number.\n");
}

TEST_F(RedirectedOutput, EveryByteGoesOutUnchanged) {
  std::string all_codes;
  for (int code = 1; code < 256; ++code) all_codes.push_back(static_cast<char>(code));
  write_text(all_codes);
  flush_standard_output();
  EXPECT_EQ(console.standard_output_file, all_codes);
}

// Where the platform's text streams end a line with carriage return and line feed, every line
// feed becomes both, and every other byte stays as it is.
TEST_F(RedirectedOutput, LineFeedsTakeThePlatformsLineEnd) {
  console.text_line_end = "\r\n";
  write_text("{7}\n\nType a number.\r\n");
  flush_standard_output();
  EXPECT_EQ(console.standard_output_file, "{7}\r\n\r\nType a number.\r\r\n");
}

// While standard output is the console, the game writes there through the screen path; what is
// written to the stream meanwhile (the line of a failed allocation, say) goes nowhere.
TEST_F(ConsoleTest, StreamTextGoesNowhereWhileStandardOutputIsTheConsole) {
  write_text("on the screen");
  write_standard_output("lost\n", 5);
  flush_standard_output();
  EXPECT_EQ(console.standard_output_file, "");
  EXPECT_TRUE(console.standard_output_writes.empty());
  EXPECT_EQ(fake::screen_lines()[0], "on the screen");
}

TEST_F(RedirectedOutput, ErrorTextIsShownOnTheConsole) {
  write_text("to the file");
  write_error_text("\n\nPress Enter...\n");
  flush_standard_output();
  EXPECT_EQ(console.standard_output_file, "to the file");
  EXPECT_EQ(fake::screen_lines()[2], "Press Enter...");
  EXPECT_EQ(console.cursor_y, 3);
}

// The stream holds what it is given until its buffer is full, then sends it in one write; the
// rest waits for the flush.
TEST_F(RedirectedOutput, LongTextsGoOutWholeInWritesOfAFullBuffer) {
  struct Case {
    std::size_t length;
    std::size_t writes_before_flush;
  };
  const Case cases[] = {{1, 0}, {4096, 0}, {4097, 1}, {10000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    fake::reset();
    console.output_redirected = true;
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    write_text(text);
    EXPECT_EQ(console.standard_output_writes.size(), c.writes_before_flush);
    for (const std::size_t size : console.standard_output_writes) EXPECT_EQ(size, 4096u);
    flush_standard_output();
    EXPECT_EQ(console.standard_output_file, text);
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
