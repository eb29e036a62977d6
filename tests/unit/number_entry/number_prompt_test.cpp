#include "number_entry/number_prompt.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "scripted_console.h"
#include "value_matchers.h"

namespace recall {
namespace {

using test::bits;
using test::end_of_input_event;
using test::script_input;
using test::scripted_console;
using test::unread_input;

constexpr std::string_view prompt = "Type a number.";
constexpr std::string_view complaint = "A number is expected - try again\n";

// What one attempt leaves on the console around the typed line ("|" is the read_line call).
std::string attempt() {
  return std::string(prompt) + "|\n";
}
std::string refused_attempt() {
  return attempt() + std::string(complaint);
}

std::string transcript() {
  return scripted_console().transcript;
}

// ---- Accepted lines -----------------------------------------------------------------------------

struct AcceptedLine {
  std::string typed;
  double number;
};

void PrintTo(const AcceptedLine& c, std::ostream* out) {
  *out << '"' << c.typed << '"';
}

class AcceptsLine : public testing::TestWithParam<AcceptedLine> {};

TEST_P(AcceptsLine, ReturnsTheNumberAfterOneLineBreak) {
  const AcceptedLine& c = GetParam();
  script_input({c.typed, "\n", "99\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->is_number());
  EXPECT_EQ(bits(answer->number), bits(c.number)) << answer->number;
  EXPECT_EQ(transcript(), attempt());
  EXPECT_EQ(unread_input(), "99\n");  // the rest of the line went with it, nothing more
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
    AcceptedLine{"1e400", std::numeric_limits<double>::infinity()},
    AcceptedLine{"'a'", 97},
    AcceptedLine{"#FF", 255}));
// clang-format on

// ---- Refused lines ------------------------------------------------------------------------------

class RefusesLine : public testing::TestWithParam<std::string> {};

TEST_P(RefusesLine, ComplainsAndAsksAgain) {
  script_input({GetParam(), "\n", "7\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(test::identical(*answer, test::num(7)));
  EXPECT_EQ(transcript(), refused_attempt() + attempt());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, RefusesLine, testing::Values(
    "", "   ", "abc", "{42}", "\"42\"", "#ff", "1e", "{}", "-", "'a", "{1,", "\"4"));
// clang-format on

TEST(AskNumber, WritesThePromptExactlyAsPassed) {
  script_input({"x\n", "3\n"});
  ASSERT_TRUE(ask_number("Number?").has_value());
  EXPECT_EQ(transcript(), "Number?|\n" + std::string(complaint) + "Number?|\n");
}

TEST(AskNumber, AsksAsOftenAsNeeded) {
  script_input({});
  std::string lines;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    lines += "no\n";
    expected += refused_attempt();
  }
  script_input({lines, "8\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 8);
  EXPECT_EQ(transcript(), expected + attempt());
}

// ---- An end of input at the console -------------------------------------------------------------

TEST(AskNumberAfterEndOfInput, ReadsTheNumberTypedOnTheNextLine) {
  // The end signalled at the start of a line, that line's line feed, then a new line.
  script_input({end_of_input_event, "\n", "42\n", "next\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 42);
  EXPECT_EQ(transcript(), attempt());   // no line break after the characters read directly
  EXPECT_EQ(unread_input(), "next\n");  // the look-ahead line feed went with the number
}

TEST(AskNumberAfterEndOfInput, TakesWhatFollowedTheSignalOnItsLine) {
  script_input({end_of_input_event, " 42 43\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 42);
  EXPECT_EQ(unread_input(), "43\n");  // left for the next read_line
}

TEST(AskNumberAfterEndOfInput, LeavesTheRestOfARefusedLineForTheNextAttempt) {
  script_input({end_of_input_event, "\n", "abc\n", "42\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 42);
  // abc is refused at its a; the next read_line returns "bc\n", refused in turn; only then a
  // fresh line is read.
  EXPECT_EQ(transcript(), refused_attempt() + refused_attempt() + attempt());
}

TEST(AskNumberAfterEndOfInput, RefusesAListTypedAcrossLines) {
  script_input({end_of_input_event, "{1,\n2}\n", "6\n"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 6);
  EXPECT_EQ(transcript(), refused_attempt() + attempt());
}

// ---- Standard input that has ended for good -----------------------------------------------------

TEST(AskNumberAtEndForGood, GivesUpAfterThePromptAndLineBreak) {
  script_input({});
  EXPECT_FALSE(ask_number(prompt).has_value());
  EXPECT_EQ(transcript(), attempt());
}

TEST(AskNumberAtEndForGood, GivesUpWhenTheEndFollowsAnEndEvent) {
  script_input({end_of_input_event});
  EXPECT_FALSE(ask_number(prompt).has_value());
  EXPECT_EQ(transcript(), attempt());
}

TEST(AskNumberAtEndForGood, GivesUpWhenTheEndCutsALiteralShort) {
  script_input({end_of_input_event, "{1,"});
  EXPECT_FALSE(ask_number(prompt).has_value());
  EXPECT_EQ(transcript(), attempt());
}

TEST(AskNumberAtEndForGood, StillComplainsAboutALastLineWithoutLineFeed) {
  script_input({"abc"});
  EXPECT_FALSE(ask_number(prompt).has_value());
  EXPECT_EQ(transcript(), refused_attempt() + attempt());
}

TEST(AskNumberAtEndForGood, StillTakesANumberOnTheLastLine) {
  script_input({"12"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 12);
}

TEST(AskNumberAtEndForGood, StillTakesANumberReadUpToTheEnd) {
  script_input({end_of_input_event, "12"});
  const std::optional<Value> answer = ask_number(prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->number, 12);
  EXPECT_EQ(transcript(), attempt());
}

}  // namespace
}  // namespace recall
