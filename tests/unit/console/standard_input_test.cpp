/*
 * Checks reading from a redirected standard input and, separately, the single-character read from
 * the keyboard. The fixture's feed sets the bytes of the stream, which read_line and
 * read_input_char take one after another; read_char is tested with typed keys instead. Two kinds
 * of end are kept apart: byte 26 ends one line or read and reading goes on after it, while the end
 * of the stream, once met, stays.
 */
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console_fixture.h"

namespace recall {
namespace {

class RedirectedInput : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    console.input_redirected = true;
  }

  void feed(const std::string& bytes) { console.standard_input_bytes = bytes; }
};

TEST_F(RedirectedInput, CarriageReturnLineFeedLinesAndALastLineWithoutALineFeed) {
  feed("12\r\n34\r\nlast");
  EXPECT_EQ(read_line(), line_of("12\n"));
  EXPECT_EQ(read_line(), line_of("34\n"));
  EXPECT_EQ(read_line(), line_of("last"));
  EXPECT_FALSE(console_state.input_is_console);
  EXPECT_TRUE(input_ended_for_good());
  EXPECT_EQ(read_line(), no_line);
}

TEST_F(RedirectedInput, CharacterByCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> characters;
  };
  // A carriage return is skipped and the byte after it is given as it is, even another carriage
  // return: a, 13, 13, 10, b reads as a, 13, 10, b. Byte 255 reads as 255 and so stays distinct
  // from the -1 of an end.
  const Case cases[] = {
      {"carriage return and line feed", "a\r\nb", {'a', 10, 'b', -1, -1}},
      {"a second carriage return stays", "a\r\r\nb", {'a', 13, 10, 'b', -1}},
      {"a lone carriage return is dropped", "a\rb", {'a', 'b', -1}},
      {"carriage return at the end", "a\r", {'a', -1, -1}},
      {"byte 26 is one end of input",
       "a\x1a"
       "b",
       {'a', -1, 'b', -1}},
      {"carriage return before 26",
       "\r\x1a"
       "b",
       {-1, 'b', -1}},
      {"every other byte unchanged", std::string("\xff\x00\x1b", 3), {255, 0, 27, -1}},
      {"empty", "", {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    console.input_redirected = true;
    feed(c.bytes);
    std::vector<int> read;
    for (std::size_t i = 0; i < c.characters.size(); ++i) read.push_back(read_input_char());
    EXPECT_EQ(read, c.characters);
  }
}

TEST_F(RedirectedInput, AByte26EndsOneLineButNotTheInput) {
  feed(
      "12\x1a"
      "34\n");
  EXPECT_EQ(read_line(), line_of("12"));
  EXPECT_FALSE(input_ended_for_good());
  EXPECT_EQ(read_line(), line_of("34\n"));
  // Both lines are read, but no read has met the end yet; the next one does and gives no_line.
  EXPECT_FALSE(input_ended_for_good());
  EXPECT_EQ(read_line(), no_line);
  EXPECT_TRUE(input_ended_for_good());
}

TEST_F(RedirectedInput, TheEndOfTheStreamIsFinal) {
  feed("x");
  EXPECT_EQ(read_input_char(), 'x');
  EXPECT_EQ(read_input_char(), -1);
  // Bytes that arrive after the end has been given are not read any more.
  console.standard_input_bytes += "more";
  EXPECT_EQ(read_input_char(), -1);
  EXPECT_EQ(read_line(), no_line);
}

TEST_F(RedirectedInput, LinesHaveNoLengthLimit) {
  const std::string long_line(5000, '8');
  feed(long_line + "\n");
  EXPECT_EQ(read_line(), line_of(long_line + "\n"));
}

TEST_F(RedirectedInput, ReadingALineLeavesTheOutputColumnAlone) {
  feed("1\n");
  write_text("ab");
  read_line();
  // The line feed in the line read does not count as output: ab leaves the column at 3.
  EXPECT_EQ(console_state.output_column, 3);
  EXPECT_TRUE(console.input.empty());
  EXPECT_EQ(console.input_reads, 0) << "the keyboard is not read";
}

TEST_F(RedirectedInput, ReadCharDoesNotWait) {
  ensure_console();
  EXPECT_EQ(read_char(), -1);
}

using PauseRead = ConsoleTest;

TEST_F(PauseRead, ReadsOneCharacterInTheModeItFinds) {
  ensure_console();
  platform::set_console_mode(console_state.input, 0);
  // Neither the shift key nor F1 gives a character, so one read passes over both and returns the
  // y.
  fake::type_lone_modifier(platform::Modifier::Shift);
  fake::type_special_key(59, 112, false);  // F1 gives no character
  fake::type_key('y');
  EXPECT_EQ(read_char(), 'y');
  EXPECT_EQ(console.input_modes_at_reads, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(console.input_mode, 0u);
}

TEST_F(PauseRead, DoesNotSetTheConsoleUp) {
  EXPECT_EQ(read_char(), -1);
  EXPECT_FALSE(console_state.ready);
}

}  // namespace
}  // namespace recall
