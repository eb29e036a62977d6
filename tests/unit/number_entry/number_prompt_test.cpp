#include "number_entry/number_prompt.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/standard_streams.h"
#include "support/fake_console.h"
#include "value_matchers.h"

namespace recall {
namespace {

using test::bits;

constexpr std::string_view prompt = "Type a number.";
constexpr std::string_view complaint_line = "A number is expected - try again";
const std::string complaint = std::string(complaint_line) + "\n";
const std::string prompt_line = std::string(prompt) + "\n";  // a prompt and its line break
const double infinity = std::numeric_limits<double>::infinity();

// Keys in the scripts below: "\n" is the Enter key, "\b" Backspace, "\x1a" Ctrl+Z and
// left_arrow the Left arrow; every other character is the key that types it.
constexpr char left_arrow = '\x11';

void type_keys(std::string_view keys) {
  for (const char key : keys) {
    switch (key) {
      case '\n':
        fake::type_enter();
        break;
      case '\b':
        fake::type_backspace();
        break;
      case '\x1a':
        fake::type_ctrl_z();
        break;
      case left_arrow:
        fake::type_left_arrow();
        break;
      default:
        fake::type_key(static_cast<unsigned char>(key));
    }
  }
}

std::string without_trailing_blanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

struct Cursor {
  int x;
  int y;
  bool operator==(const Cursor&) const = default;
};

void PrintTo(const Cursor& c, std::ostream* out) {
  *out << "(" << c.x << ", " << c.y << ")";
}

class NumberPrompt : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }

  // As the game asks. A real console would block where the fake runs out of typed keys, so
  // that counts as a failure here, not as an answer.
  static std::optional<Value> ask(std::string_view text = prompt) {
    try {
      return ask_number(text);
    } catch (const fake::WouldBlock&) {
      ADD_FAILURE() << "waited for a key that was never typed";
      return std::nullopt;
    }
  }

  // The number that `ask` must return, bit for bit.
  static void expect_answer(const std::optional<Value>& answer, double number) {
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->is_number());
    EXPECT_EQ(bits(answer->number), bits(number)) << answer->number << " instead of " << number;
  }

  // The whole buffer as it must look: these lines at the top, the rest blank.
  static std::vector<std::string> screen_showing(std::vector<std::string> top) {
    top.resize(static_cast<std::size_t>(fake::console().height));
    return top;
  }

  // One prompt for each answer, then one more, which gives up: no number will ever come.
  static void ask_until_nothing_comes(const std::vector<double>& answers) {
    for (const double number : answers) expect_answer(ask(), number);
    EXPECT_FALSE(ask().has_value());
    EXPECT_TRUE(input_ended_for_good());
  }

  static Cursor cursor() { return {fake::console().cursor_x, fake::console().cursor_y}; }

  // Both standard streams redirected, as when the game is run from a script.
  void redirect(std::string_view input_bytes) {
    console.input_redirected = true;
    console.output_redirected = true;
    console.standard_input_bytes = input_bytes;
  }

  std::string unread_standard_input() const {
    return console.standard_input_bytes.substr(console.standard_input_position);
  }

  // Everything written to the stream, sent to the file first.
  std::string standard_output() {
    flush_standard_output();
    return console.standard_output_file;
  }

  fake::FakeConsole& console = fake::console();
};

// ---- Accepted lines -----------------------------------------------------------------------------

struct AcceptedLine {
  std::string typed;
  double number;
};

void PrintTo(const AcceptedLine& c, std::ostream* out) {
  *out << '"' << c.typed << '"';
}

class AcceptsLine : public NumberPrompt, public testing::WithParamInterface<AcceptedLine> {};

TEST_P(AcceptsLine, AtTheConsoleReturnsTheNumberAndDiscardsTheRestOfTheLine) {
  const AcceptedLine& c = GetParam();
  type_keys(c.typed + "\n99\n");
  expect_answer(ask(), c.number);
  // The next prompt reads a fresh line: nothing of the accepted one is left over for it.
  expect_answer(ask(), 99);
  EXPECT_EQ(
      fake::screen_lines(),
      screen_showing({without_trailing_blanks(std::string(prompt) + c.typed), "Type a number.99"}));
  EXPECT_EQ(cursor(), (Cursor{0, 2}));
}

TEST_P(AcceptsLine, FromRedirectedInputReturnsTheNumberAfterOneLineBreak) {
  const AcceptedLine& c = GetParam();
  redirect(c.typed + "\n99\n");
  expect_answer(ask(), c.number);
  EXPECT_EQ(standard_output(), prompt_line);
  EXPECT_EQ(unread_standard_input(), "99\n");
  EXPECT_EQ(fake::screen_lines(), screen_showing({})) << "the texts go to the stream only";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, AcceptsLine, testing::Values(
    AcceptedLine{"42", 42},
    AcceptedLine{"  42", 42},
    AcceptedLine{"+42", 42},
    AcceptedLine{"42.0", 42},
    AcceptedLine{"4.2e1", 42},
    AcceptedLine{"#2A", 42},
    AcceptedLine{"'*'", 42},
    AcceptedLine{"42 43", 42},
    AcceptedLine{"42abc", 42},
    AcceptedLine{"-5", -5},
    AcceptedLine{"5.5", 5.5},
    AcceptedLine{"1e400", infinity},
    AcceptedLine{"'a'", 97},
    AcceptedLine{"#FF", 255}));
// clang-format on

// ---- Refused lines ------------------------------------------------------------------------------

class RefusesLine : public NumberPrompt, public testing::WithParamInterface<std::string> {};

TEST_P(RefusesLine, AtTheConsoleComplainsOnTheNextLineAndAsksAgain) {
  type_keys(GetParam() + "\n7\n");
  expect_answer(ask(), 7);
  EXPECT_EQ(fake::screen_lines(),
            screen_showing({without_trailing_blanks(std::string(prompt) + GetParam()),
                            std::string(complaint_line), "Type a number.7"}));
  EXPECT_EQ(cursor(), (Cursor{0, 3}));
}

TEST_P(RefusesLine, FromRedirectedInputComplainsAndAsksAgain) {
  redirect(GetParam() + "\n7\n");
  expect_answer(ask(), 7);
  EXPECT_EQ(standard_output(), prompt_line + complaint + prompt_line);
  EXPECT_EQ(unread_standard_input(), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, RefusesLine, testing::Values(
    "", "   ", "abc", "{42}", "\"42\"", "#ff", "1e", "{}", "-", "'a", "{1,", "\"4"));
// clang-format on

TEST_F(NumberPrompt, WritesThePromptExactlyAsPassed) {
  type_keys("x\n3\n");
  expect_answer(ask("Number?"), 3);
  EXPECT_EQ(fake::screen_lines(),
            screen_showing({"Number?x", std::string(complaint_line), "Number?3"}));
}

TEST_F(NumberPrompt, AsksAsOftenAsNeeded) {
  std::string lines;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    lines += "no\n";
    expected += prompt_line + complaint;
  }
  redirect(lines + "8\n");
  expect_answer(ask(), 8);
  EXPECT_EQ(standard_output(), expected + prompt_line);
}

TEST_F(NumberPrompt, WithOnlyStandardOutputRedirectedTheTypingIsStillEchoedOnTheConsole) {
  console.output_redirected = true;
  type_keys("x\n42\n");
  expect_answer(ask(), 42);
  EXPECT_EQ(standard_output(), prompt_line + complaint + prompt_line);
  // The line breaks went to the stream with the prompts, so the cursor stays where the echo of
  // the first line left it and the second line is echoed right after it.
  EXPECT_EQ(fake::screen_lines(), screen_showing({"x42"}));
}

// ---- The line editor behind the prompt ----------------------------------------------------------

struct EditedLine {
  const char* name;
  std::string_view prompt;
  std::string keys;  // Enter follows
  double number;
  std::string shown;  // the prompt's screen line afterwards
};

void PrintTo(const EditedLine& c, std::ostream* out) {
  *out << c.name;
}

class EditsLine : public NumberPrompt, public testing::WithParamInterface<EditedLine> {};

TEST_P(EditsLine, ReadsTheLineAsTheScreenShowsIt) {
  const EditedLine& c = GetParam();
  type_keys(c.keys + "\n");
  expect_answer(ask(c.prompt), c.number);
  EXPECT_EQ(fake::screen_lines(), screen_showing({c.shown}));
  EXPECT_EQ(cursor(), (Cursor{0, 1}));
}

// Column 78 is the editor's last, so after the 14 characters of "Type a number." it takes 64
// characters and after "Number?" 71. Blanks fill the line so that the one digit left at the
// limit is the number read.
const std::string blanks_63(63, ' ');
const std::string blanks_70(70, ' ');

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, EditsLine, testing::Values(
    EditedLine{"a typo erased with Backspace", prompt, "4x\b2", 42, "Type a number.42"},
    EditedLine{"a typo erased with Left", prompt, std::string("45") + left_arrow + "2", 42,
               "Type a number.42"},
    EditedLine{"Backspace and Left at the start erase nothing", prompt,
               std::string("\b") + left_arrow + "\b7", 7, "Type a number.7"},
    EditedLine{"64 characters after the prompt, the rest ignored", prompt,
               blanks_63 + "7" + "8888", 7, "Type a number." + blanks_63 + "7"},
    EditedLine{"at the limit Backspace still erases", prompt, blanks_63 + "78\b6", 6,
               "Type a number." + blanks_63 + "6"},
    EditedLine{"at the limit Left still erases", prompt,
               blanks_63 + "78" + left_arrow + "6", 6, "Type a number." + blanks_63 + "6"},
    EditedLine{"71 characters after a shorter prompt", "Number?", blanks_70 + "78", 7,
               "Number?" + blanks_70 + "7"}));
// clang-format on

// ---- An end of input at the console -------------------------------------------------------------

struct Session {
  const char* name;
  std::string keys;             // all typed before the first prompt
  std::vector<double> answers;  // one prompt for each, with no key typed in between
  std::vector<std::string> screen;
  Cursor cursor;
};

void PrintTo(const Session& s, std::ostream* out) {
  *out << s.name;
}

class EndOfInputAtTheConsole : public NumberPrompt, public testing::WithParamInterface<Session> {};

TEST_P(EndOfInputAtTheConsole, ReadsOnAsThePlayerTypes) {
  const Session& s = GetParam();
  type_keys(s.keys);
  for (const double number : s.answers) expect_answer(ask(), number);
  EXPECT_FALSE(input_ended_for_good());
  EXPECT_EQ(fake::screen_lines(), screen_showing(s.screen));
  EXPECT_EQ(cursor(), s.cursor);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, EndOfInputAtTheConsole, testing::Values(
    // No line break follows the characters read straight from standard input, so the next
    // prompt goes on right after the typed 42.
    Session{"the number typed on the line after the signal", "\x1a\n42\n5\n", {42, 5},
            {"Type a number.\x1a", "42Type a number.5"}, {0, 2}},
    // What the reader left on the signal's line is the next line, served without a key.
    Session{"the number typed after the signal on its line", "\x1a 42 43\n", {42, 43},
            {"Type a number.\x1a 42 43", "Type a number."}, {0, 2}},
    // The reader stops at the a; the next read_line gets bc with its line break, refused in
    // turn; only the attempt after that reads a fresh line.
    Session{"abc after the signal", "\x1a\nabc\n42\n", {42},
            {"Type a number.\x1a", "abcA number is expected - try again", "Type a number.",
             std::string(complaint_line), "Type a number.42"}, {0, 5}},
    // Enter leaves the cursor after the typed characters, so the second line of the list is
    // echoed on the same screen line as the first.
    Session{"a list typed across lines after the signal", "\x1a\n{1,\n2}\n6\n", {6},
            {"Type a number.\x1a", "{1,2}A number is expected - try again", "Type a number.6"},
            {0, 3}},
    Session{"Ctrl+Z in the middle of a line: 12, then 34", "12\x1a" "34\n", {12, 34},
            {"Type a number.12\x1a" "34", "Type a number."}, {0, 2}}));
// clang-format on

TEST_F(NumberPrompt, TheNextTextContinuesRightAfterWhatWasReadAfterTheSignal) {
  type_keys("\x1a\n42\n");
  expect_answer(ask(), 42);
  write_text("You got all of the numbers correct.\n");
  EXPECT_EQ(fake::screen_lines(),
            screen_showing({"Type a number.\x1a", "42You got all of the numbers correct."}));
  EXPECT_EQ(cursor(), (Cursor{0, 2}));
}

TEST_F(NumberPrompt, AfterTheSignalTheReaderWaitsForTheNextLine) {
  type_keys("\x1a\n");
  // The signal's line break is whitespace; the reader asks the keyboard for a new line, which
  // the player types only once the line break is on the screen.
  bool typed = false;
  console.when_input_needed = [&] {
    if (typed) return;
    typed = true;
    EXPECT_EQ(cursor(), (Cursor{0, 1}));
    type_keys("9\n");
  };
  expect_answer(ask(), 9);
  EXPECT_EQ(fake::screen_lines(), screen_showing({"Type a number.\x1a", "9"}));
}

// ---- Standard input that has ended for good -----------------------------------------------------

struct GoneConsole {
  const char* name;
  std::string keys;  // typed before the terminal closes
  std::vector<double> answers;
  std::vector<std::string> screen;
  Cursor cursor;
};

void PrintTo(const GoneConsole& c, std::ostream* out) {
  *out << c.name;
}

class ConsoleInputGone : public NumberPrompt, public testing::WithParamInterface<GoneConsole> {};

TEST_P(ConsoleInputGone, GivesUpAfterThePromptAndLineBreak) {
  const GoneConsole& c = GetParam();
  type_keys(c.keys);
  console.input_gone_when_empty = true;
  ask_until_nothing_comes(c.answers);
  EXPECT_EQ(fake::screen_lines(), screen_showing(c.screen));
  EXPECT_EQ(cursor(), c.cursor);
  // A few spaced tries, then never again: no spinning on an input that is gone.
  EXPECT_EQ(console.failed_input_reads, line_editor_read_attempts);
  EXPECT_EQ(console.sleeps, line_editor_read_attempts - 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, ConsoleInputGone, testing::Values(
    GoneConsole{"before any key", "", {}, {"Type a number."}, {0, 1}},
    GoneConsole{"in the middle of a number", "12", {12}, {"Type a number.12", "Type a number."},
                {0, 2}},
    GoneConsole{"in the middle of a refused line", "ab", {},
                {"Type a number.ab", std::string(complaint_line), "Type a number."}, {0, 3}},
    GoneConsole{"after the signal's line", "\x1a\n", {}, {"Type a number.\x1a"}, {0, 1}},
    GoneConsole{"in a list read after the signal", "\x1a\n{1,", {},
                {"Type a number.\x1a", "{1,"}, {3, 1}},
    GoneConsole{"after a number read after the signal", "\x1a\n12", {12},
                {"Type a number.\x1a", "12Type a number."}, {0, 2}}));
// clang-format on

struct EndedStream {
  const char* name;
  std::string bytes;
  std::vector<double> answers;
  std::string written;
};

void PrintTo(const EndedStream& c, std::ostream* out) {
  *out << c.name;
}

class RedirectedInputAtItsEnd : public NumberPrompt,
                                public testing::WithParamInterface<EndedStream> {};

TEST_P(RedirectedInputAtItsEnd, GivesUpAfterThePromptAndLineBreak) {
  const EndedStream& c = GetParam();
  redirect(c.bytes);
  ask_until_nothing_comes(c.answers);
  EXPECT_EQ(standard_output(), c.written);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, RedirectedInputAtItsEnd, testing::Values(
    EndedStream{"empty", "", {}, prompt_line},
    EndedStream{"after a byte 26", "\x1a", {}, prompt_line},
    EndedStream{"in a list after a byte 26", "\x1a{1,", {}, prompt_line},
    EndedStream{"a refused last line without a line feed", "abc", {},
                prompt_line + complaint + prompt_line},
    EndedStream{"a number on the last line without a line feed", "12", {12},
                prompt_line + prompt_line},
    EndedStream{"a number read up to the end after a byte 26", "\x1a" "12", {12},
                prompt_line + prompt_line},
    EndedStream{"carriage return and line feed line ends", "x\r\n12\r\n", {12},
                prompt_line + complaint + prompt_line + prompt_line},
    // The stream form of the abc example at the console.
    EndedStream{"abc after a byte 26", "\x1a\nabc\n42\n", {42},
                prompt_line + complaint + prompt_line + complaint + prompt_line + prompt_line}));
// clang-format on

}  // namespace
}  // namespace recall
