/*
 * Runs the literal reader over tables of typed input and compares the outcome with what a row
 * expects: numbers, characters, texts, nested lists, and input that is malformed or ends early.
 * One table-driven test looks at status and value, a second at where the reader stops in a text,
 * and a third at what a stream still holds afterwards. The last two rest on one rule: a finished
 * literal leaves exactly one further character, or the end, taken and held in reader.current. The
 * remaining tests reuse one reader for several reads, or push list nesting to max_list_depth and
 * one level past it, the last of them on a thread with a small stack. Tests share no state, since
 * readers and streams are built afresh inside them.
 */
#include "number_entry/literal_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "value_matchers.h"

#if __has_include(<pthread.h>)
#include <pthread.h>
// Set only where the header exists, so that the small-stack test at the end is left out of builds
// without POSIX threads instead of breaking them.
#define RECALL_HAVE_PTHREAD 1
#endif

namespace recall {
namespace {

using test::bits;
using test::describe;
using test::identical;
using test::list;
using test::num;
using test::text;

// Serves both as the expected value of literals too large for a double and as the direction for
// std::nextafter, which gives the double just above 1e100.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Builds numbers too long to spell out. As a literal, 400 nines lie far above the largest double,
// about 1.8e308, and read as infinity. As an exponent, 20 nines still fit a double but no 64-bit
// integer, while 400 make the exponent itself infinite.
std::string nines(int count) {
  return std::string(static_cast<std::size_t>(count), '9');
}

// A new reader for each call keeps one row from influencing the next. Its look-ahead and position
// are lost on return, so tests that need them call read_literal with a reader of their own.
ReadResult read_text(std::string_view typed) {
  LiteralReader reader;
  return read_literal(reader, typed);
}

// Lets a failed comparison print a word instead of a bare number. The switch has no default, so a
// compiler that checks switches can point out an enumerator added later.
std::string status_name(ReadStatus status) {
  switch (status) {
    case ReadStatus::Ok:
      return "Ok";
    case ReadStatus::Failed:
      return "Failed";
    case ReadStatus::EndOfInput:
      return "EndOfInput";
  }
  // Reached only when the status holds none of the three enumerators; without it the function
  // could end with no return value.
  return "?";
}

// ---- Whole texts: status and value --------------------------------------------------------------

struct TextCase {
  // A std::string can carry a zero byte, which the row made with std::string("\0", 1) needs; a
  // plain C string would end before it.
  std::string typed;
  ReadStatus status;
  // Rows that fail or run out of input expect 0 here, even when elements were read before the
  // stop, as in "{1,x}". Successful rows expect the rounded result of digit-by-digit arithmetic,
  // not always the nearest double: "0.15" is 0.1 + 0.05, which gives 0.15000000000000002.
  Value value;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show a failing
// row; otherwise it would dump the bytes of the struct. The text is not escaped, so line feeds in
// it appear as real line breaks.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << '"' << c.typed << '"';
}

// Holds nothing itself; it ties the row type to the test below, so that each instantiated table
// runs through the same body.
class ReadsText : public testing::TestWithParam<TextCase> {};

TEST_P(ReadsText, GivesStatusAndExactValue) {
  const TextCase& c = GetParam();
  const ReadResult result = read_text(c.typed);
  // Both checks are EXPECTs, so a wrong status does not hide a wrong value in the same row.
  EXPECT_EQ(status_name(result.status), status_name(c.status));
  EXPECT_TRUE(identical(result.value, c.value))
      << "got " << describe(result.value) << ", expected " << describe(c.value);
}

// Short names that keep the table rows narrow. They must stand before the first table, which uses
// them unqualified.
const ReadStatus Ok = ReadStatus::Ok;
const ReadStatus Failed = ReadStatus::Failed;
const ReadStatus EndOfInput = ReadStatus::EndOfInput;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Blanks, ReadsText, testing::Values(
    TextCase{"", EndOfInput, num(0)},
    TextCase{"  ", EndOfInput, num(0)},
    TextCase{"\n", EndOfInput, num(0)},
    TextCase{" \t\r\n ", EndOfInput, num(0)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Decimal, ReadsText, testing::Values(
    TextCase{"42", Ok, num(42)},
    TextCase{"  42  \n", Ok, num(42)},
    TextCase{"5abc", Ok, num(5)},
    TextCase{"+5", Ok, num(5)},
    TextCase{"-", Failed, num(0)},
    TextCase{"+", Failed, num(0)},
    TextCase{".", Failed, num(0)},
    TextCase{"-.", Failed, num(0)},
    TextCase{"--5", Failed, num(0)},
    TextCase{"+-5", Failed, num(0)},
    TextCase{"- 5", Failed, num(0)},
    TextCase{"-- note", Failed, num(0)},
    TextCase{"-.5", Ok, num(-0.5)},
    TextCase{"-0", Ok, num(-0.0)},
    TextCase{"5.", Ok, num(5)},
    TextCase{".5", Ok, num(0.5)},
    TextCase{"5.0", Ok, num(5)},
    TextCase{"0.1", Ok, num(0.1)},
    TextCase{"0.15", Ok, num(0.15000000000000002)},
    TextCase{"4.99999999999999999", Ok, num(5)},
    TextCase{"123456789012345", Ok, num(123456789012345.0)},
    TextCase{nines(400), Ok, num(infinity)},
    TextCase{"-" + nines(400), Ok, num(-infinity)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Hexadecimal, ReadsText, testing::Values(
    TextCase{"#", Failed, num(0)},
    TextCase{"-#", Failed, num(0)},
    TextCase{"#FF", Ok, num(255)},
    TextCase{"#2A", Ok, num(42)},
    TextCase{"-#10", Ok, num(-16)},
    TextCase{"-#0", Ok, num(-0.0)},
    TextCase{"#ff", Failed, num(0)},
    TextCase{"#1f", Ok, num(1)},
    TextCase{"#1.5", Ok, num(1)},
    TextCase{"#1e5", Ok, num(1)},
    TextCase{"#FFFFFFFFFFFFF", Ok, num(4503599627370495.0)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Exponent, ReadsText, testing::Values(
    TextCase{"1e", Failed, num(0)},
    TextCase{"1e+", Failed, num(0)},
    TextCase{"1e-", Failed, num(0)},
    TextCase{"1ez", Failed, num(0)},
    TextCase{"1e 2", Failed, num(0)},
    TextCase{"1e2", Ok, num(100)},
    TextCase{"1E2", Ok, num(100)},
    TextCase{"1e+2", Ok, num(100)},
    TextCase{"1.5e1", Ok, num(15)},
    TextCase{"5e0", Ok, num(5)},
    TextCase{"0.5e1", Ok, num(5)},
    TextCase{"5e-2", Ok, num(5 * (1.0 / 100))},
    TextCase{"-5e-2", Ok, num(-5 * (1.0 / 100))},
    TextCase{"1e22", Ok, num(1e22)},
    TextCase{"1e100", Ok, num(std::nextafter(1e100, infinity))},
    TextCase{"1e100", Ok, num(1.0000000000000002e100)},
    TextCase{"1e308", Ok, num(1.0000000000000006e308)},
    TextCase{"1e309", Ok, num(infinity)},
    TextCase{"1e400", Ok, num(infinity)},
    TextCase{"-1e400", Ok, num(-infinity)},
    TextCase{"0e999999", Ok, num(0)},
    TextCase{"1e-323", Ok, num(std::ldexp(2.0, -1074))},
    TextCase{"1e-324", Ok, num(0)},
    TextCase{"1e-400", Ok, num(0)},
    TextCase{"-1e-400", Ok, num(-0.0)},
    TextCase{"1e" + nines(20), Ok, num(infinity)},
    TextCase{"1e-" + nines(20), Ok, num(0)},
    // So many exponent digits that the exponent itself becomes infinite.
    TextCase{"1e" + nines(400), Ok, num(infinity)},
    TextCase{"1e-" + nines(400), Ok, num(0)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Characters, ReadsText, testing::Values(
    TextCase{"'a'", Ok, num(97)},
    TextCase{"'*'", Ok, num(42)},
    TextCase{"' '", Ok, num(32)},
    TextCase{"'\\n'", Ok, num(10)},
    TextCase{"'\\t'", Ok, num(9)},
    TextCase{"'\\r'", Ok, num(13)},
    TextCase{"'\\''", Ok, num(39)},
    TextCase{"'\\\"'", Ok, num(34)},
    TextCase{"'\\\\'", Ok, num(92)},
    TextCase{"'\"'", Ok, num(34)},
    TextCase{"'\xff'", Ok, num(255)},
    TextCase{"''", Failed, num(0)},
    TextCase{"'ab'", Failed, num(0)},
    TextCase{"'\\q'", Failed, num(0)},
    TextCase{"'\\", Failed, num(0)},
    TextCase{"'a", Failed, num(0)},
    TextCase{"'a\n", Failed, num(0)},
    TextCase{"'", Failed, num(0)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ReadsText, testing::Values(
    TextCase{"\"ab\"", Ok, text("ab")},
    TextCase{"\"a\\tb\"", Ok, list({num(97), num(9), num(98)})},
    TextCase{"\"a\\nb\"", Ok, list({num(97), num(10), num(98)})},
    TextCase{"\"\\\"\\\\\\'\\r\"", Ok, list({num(34), num(92), num(39), num(13)})},
    TextCase{"\"a\tb\rc\"", Ok, list({num(97), num(9), num(98), num(13), num(99)})},
    TextCase{"\"\"", Ok, list({})},
    TextCase{"\"ab", Failed, num(0)},
    TextCase{"\"ab\n", Failed, num(0)},
    TextCase{"\"a\nb\"", Failed, num(0)},
    TextCase{"\"a\\qb\"", Failed, num(0)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, ReadsText, testing::Values(
    TextCase{"{}", Ok, list({})},
    TextCase{"{ }", Ok, list({})},
    TextCase{"{1,2}", Ok, list({num(1), num(2)})},
    TextCase{"{ 1 , 2 }", Ok, list({num(1), num(2)})},
    TextCase{"{\n1\t,\r2\n}", Ok, list({num(1), num(2)})},
    TextCase{"{1,{2,3},\"ab\",'c'}", Ok,
             list({num(1), list({num(2), num(3)}), text("ab"), num(99)})},
    TextCase{"{{}}", Ok, list({list({})})},
    TextCase{"{1 2}", Failed, num(0)},
    TextCase{"{1", Failed, num(0)},
    TextCase{"{1,}", Failed, num(0)},
    TextCase{"{,1}", Failed, num(0)},
    TextCase{"{1,x}", Failed, num(0)},
    TextCase{"{1,#}", Failed, num(0)},
    TextCase{"{", EndOfInput, num(0)},
    TextCase{"{1,", EndOfInput, num(0)},
    TextCase{"{{1,", EndOfInput, num(0)}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(OtherStarts, ReadsText, testing::Values(
    TextCase{"abc", Failed, num(0)},
    TextCase{"}", Failed, num(0)},
    TextCase{",", Failed, num(0)},
    TextCase{"e5", Failed, num(0)},
    TextCase{std::string("\0", 1), Failed, num(0)}));
// clang-format on

// ---- Where the reader stops in a text -----------------------------------------------------------

struct StopCase {
  std::string typed;
  ReadStatus status;
  // At the end of the text this is -1, which no real character can equal.
  int current;           // the look-ahead (after Ok) or the offending character (after Failed)
  // Reaching the end does not count as a character: "42" stops with position 2, while "5abc" also
  // gives 2 because the 'a' was taken.
  std::size_t position;  // characters taken from the text
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << '"' << c.typed << '"';
}

class StopsInText : public testing::TestWithParam<StopCase> {};

// The value is left to the other table. For "1e5x" the reader takes '1', 'e', '5' and then 'x' to
// learn that the exponent is over, so current is 'x' and position 4. In a failure the offending
// character is the last one taken: "{1 2}" stops at the '2', the fourth character.
TEST_P(StopsInText, TakesExactlyOneCharacterBeyondTheLiteral) {
  const StopCase& c = GetParam();
  LiteralReader reader;
  const ReadResult result = read_literal(reader, c.typed);
  EXPECT_EQ(status_name(result.status), status_name(c.status));
  EXPECT_EQ(reader.current, c.current);
  EXPECT_EQ(reader.position, c.position);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, StopsInText, testing::Values(
    StopCase{"5abc", Ok, 'a', 2},
    StopCase{"42", Ok, -1, 2},
    StopCase{"  42  \n", Ok, ' ', 5},
    StopCase{"#1f", Ok, 'f', 3},
    StopCase{"1e5x", Ok, 'x', 4},
    StopCase{"{1,2}x", Ok, 'x', 6},
    StopCase{"{}", Ok, -1, 2},
    StopCase{"'a'b", Ok, 'b', 4},
    StopCase{"\"ab\"c", Ok, 'c', 5},
    StopCase{"", EndOfInput, -1, 0},
    StopCase{"   ", EndOfInput, -1, 3},
    StopCase{"abc", Failed, 'a', 1},
    StopCase{"--5", Failed, '-', 2},
    StopCase{"1ez", Failed, 'z', 3},
    StopCase{"{1 2}", Failed, '2', 4},
    StopCase{"{1,}", Failed, '}', 4},
    StopCase{"'ab'", Failed, 'b', 3},
    StopCase{"''", Failed, '\'', 2},
    StopCase{"\"a\\qb\"", Failed, 'q', 4}));
// clang-format on

TEST(LiteralReader, EveryReadStartsAfreshOnTheSameReader) {
  LiteralReader reader;
  // This read breaks off inside an open list, so the reader is left in the middle of its work.
  // That is what makes the next read a real test of starting over.
  EXPECT_EQ(read_literal(reader, "{1,").status, ReadStatus::EndOfInput);
  const ReadResult again = read_literal(reader, "7");
  EXPECT_EQ(again.status, ReadStatus::Ok);
  EXPECT_TRUE(identical(again.value, num(7)));
  // Position counts from the start of the new text; had it carried on from the three characters of
  // "{1,", it would be 4.
  EXPECT_EQ(reader.position, 1u);
}

TEST(LiteralReader, TextSourceStaysAtItsEnd) {
  LiteralReader reader;
  read_literal(reader, "7");
  // The read has already run into the end while looking past the 7. Further calls must neither
  // change current from -1 nor move position beyond the single character of the text.
  advance(reader);
  advance(reader);
  EXPECT_EQ(reader.current, -1);
  EXPECT_EQ(reader.position, 1u);
}

// ---- Stream sources -----------------------------------------------------------------------------

// Codes served one per call; -1 in the script is a single end-of-input event, after which the
// stream goes on. Past the script every call gives -1.
struct ScriptedStream {
  std::vector<int> codes;
  // Counts every request, including those answered with -1 past the script, so it can grow larger
  // than codes.size().
  std::size_t calls = 0;

  // Static, because the source is a plain function pointer plus a context pointer; the context
  // brings back the object.
  static int next(void* context) {
    auto& self = *static_cast<ScriptedStream*>(context);
    const std::size_t at = self.calls++;
    return at < self.codes.size() ? self.codes[at] : -1;
  }
  // The source points at this object, which must therefore stay alive and in place until the read
  // is over.
  InputStream source() { return InputStream{&ScriptedStream::next, this}; }
  // Starts at the first code not yet served, and gives an empty string once calls has reached or
  // passed the end. Leftover end events are spelled out as "<end>", so that they show up in a
  // comparison. After '{', '1' and an end event have been served from "{1", end, "}", the result
  // is "}".
  std::string unread() const {
    std::string rest;
    for (std::size_t i = calls; i < codes.size(); ++i) {
      rest += codes[i] < 0 ? std::string("<end>") : std::string(1, static_cast<char>(codes[i]));
    }
    return rest;
  }
};

// The same code that next gives past the script; the only difference is that more codes can follow
// it.
constexpr int end_event = -1;

// Spells a script: the characters of each piece, with end_event between pieces where given.
std::vector<int> script(std::initializer_list<std::variant<std::string_view, int>> pieces) {
  // Flattens the pieces in order: "12", end_event, "3" becomes 49, 50, -1, 51.
  std::vector<int> codes;
  for (const auto& piece : pieces) {
    if (const auto* chars = std::get_if<std::string_view>(&piece)) {
      // Going through unsigned char keeps bytes above 127 positive. Where char is signed, a byte
      // of 0xff would otherwise become -1 and pass for an end event.
      for (unsigned char c : *chars) codes.push_back(c);
    } else {
      codes.push_back(std::get<int>(piece));
    }
  }
  return codes;
}

struct StreamCase {
  // Shown in place of the codes when a row fails.
  std::string name;
  std::vector<int> codes;
  ReadStatus status;
  Value value;
  // What the stream must still hold afterwards, in the form unread() gives.
  std::string unread;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadsStream : public testing::TestWithParam<StreamCase> {};

// With "42 43\n" the reader must take '4', '2' and the blank, leaving "43\n". Taking more would
// lose input that belongs to the next read; taking less would leave the blank behind.
TEST_P(ReadsStream, ConsumesTheLiteralAndOneCharacterMore) {
  const StreamCase& c = GetParam();
  // The row's codes are copied and calls starts at 0, so the shared parameter stays unchanged.
  ScriptedStream stream{c.codes};
  LiteralReader reader;
  const ReadResult result = read_literal(reader, stream.source());
  EXPECT_EQ(status_name(result.status), status_name(c.status));
  EXPECT_TRUE(identical(result.value, c.value))
      << "got " << describe(result.value) << ", expected " << describe(c.value);
  EXPECT_EQ(stream.unread(), c.unread);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, ReadsStream, testing::Values(
    StreamCase{"NumberThenBlank", script({"42 43\n"}), Ok, num(42), "43\n"},
    StreamCase{"NumberThenLetters", script({"5abc\n"}), Ok, num(5), "bc\n"},
    StreamCase{"WhitespaceAcrossLines", script({"  \n\n\t7\nnext"}), Ok, num(7), "next"},
    StreamCase{"ListAcrossLines", script({"{1,\n 2\n}\nrest"}), Ok, list({num(1), num(2)}), "rest"},
    StreamCase{"RawLineFeedCharacter", script({"'\n'ab"}), Ok, num(10), "b"},
    StreamCase{"CharacterInListAcrossLines", script({"{\n'\n'\n}xy"}), Ok, list({num(10)}), "y"},
    StreamCase{"TextStopsAtLineFeed", script({"\"a\nb\""}), Failed, num(0), "b\""},
    StreamCase{"LettersStopAtTheFirst", script({"abc\n"}), Failed, num(0), "bc\n"},
    StreamCase{"EndEventBeforeLiteral", script({end_event, "42\n"}), EndOfInput, num(0), "42\n"},
    StreamCase{"EndEventWhereElementBegins", script({"{", end_event, "1}"}), EndOfInput, num(0),
               "1}"},
    StreamCase{"EndEventAfterElement", script({"{1", end_event, "}"}), Failed, num(0), "}"},
    StreamCase{"EndEventEndsNumber", script({"12", end_event, "3"}), Ok, num(12), "3"},
    // A character literal takes whatever comes, the end-of-input code included.
    StreamCase{"EndEventAsCharacter", script({"'", end_event, "'yz"}), Ok, num(-1), "z"}));
// clang-format on

TEST(LiteralReaderStream, TakesNothingAfterTheEndThatFinishesALiteral) {
  ScriptedStream stream{script({"5"})};
  LiteralReader reader;
  EXPECT_EQ(read_literal(reader, stream.source()).status, ReadStatus::Ok);
  // One call for the '5' and one for the end that finishes it. A third would swallow input on a
  // stream that goes on after an end event.
  EXPECT_EQ(stream.calls, 2u);
  EXPECT_EQ(reader.current, -1);
}

// ---- Nesting depth ------------------------------------------------------------------------------

std::string nested(int depth, std::string_view inside = "") {
  // For depth 2 and "42" this gives "{{42}}". The depth must not be negative, since the cast would
  // turn it into an enormous length.
  const auto levels = static_cast<std::size_t>(depth);
  return std::string(levels, '{') + std::string(inside) + std::string(levels, '}');
}

// How deep the value is, walking without recursion.
int depth_of(const Value& v) {
  // Follows only the first item of each list, which is enough for the texts nested() builds:
  // "{{42}}" counts 2 and stops at the number, but "{1,{2}}" would count 1. The loop keeps the
  // stack use constant, which matters on the small-stack thread below.
  int depth = 0;
  const Value* level = &v;
  while (level->is_list()) {
    ++depth;
    // An empty list still counts as a level, but has no first item to step into.
    if (level->items.empty()) break;
    level = &level->items.front();
  }
  return depth;
}

TEST(LiteralReaderDepth, ReadsTheDeepestAllowedList) {
  LiteralReader reader;
  const ReadResult result = read_literal(reader, nested(max_list_depth, "42"));
  // An ASSERT, because the depth of the value means nothing if the read did not succeed.
  ASSERT_EQ(result.status, ReadStatus::Ok);
  EXPECT_EQ(depth_of(result.value), max_list_depth);
  // Each level entered must have been left again by the time the outermost brace closes.
  EXPECT_EQ(reader.depth, 0);
  EXPECT_EQ(reader.current, -1);
}

TEST(LiteralReaderDepth, RefusesOneLevelMoreAtItsOpeningBrace) {
  LiteralReader reader;
  const ReadResult result = read_literal(reader, nested(max_list_depth + 1));
  EXPECT_EQ(result.status, ReadStatus::Failed);
  EXPECT_TRUE(identical(result.value, num(0)));
  EXPECT_EQ(reader.current, '{');
  // All the characters taken are opening braces, so the refusal comes at the first one over the
  // limit, before any closing brace is seen. With a limit of 3, it would be the fourth.
  EXPECT_EQ(reader.position, static_cast<std::size_t>(max_list_depth + 1));
}

TEST(LiteralReaderDepth, MillionOpeningBracesFromText) {
  const std::string braces(1'000'000, '{');
  LiteralReader reader;
  const ReadResult result = read_literal(reader, braces);
  EXPECT_EQ(result.status, ReadStatus::Failed);
  EXPECT_EQ(reader.current, '{');
  // Shows that the reader's work is bounded by the depth limit and not by the length of the input:
  // the rest of the million braces is never looked at.
  EXPECT_EQ(reader.position, static_cast<std::size_t>(max_list_depth + 1));
}

TEST(LiteralReaderDepth, MillionOpeningBracesFromStream) {
  // The parentheses matter: they give a million copies of the brace, while inner braces would make
  // a vector of just two numbers.
  ScriptedStream stream{std::vector<int>(1'000'000, '{')};
  LiteralReader reader;
  const ReadResult result = read_literal(reader, stream.source());
  EXPECT_EQ(result.status, ReadStatus::Failed);
  EXPECT_EQ(reader.current, '{');
  // The refused brace is the last code requested; a failure does not fetch a character beyond it.
  EXPECT_EQ(stream.calls, static_cast<std::size_t>(max_list_depth + 1));
}

TEST(LiteralReaderDepth, ADeepFailureLeavesTheReaderUsable) {
  LiteralReader reader;
  read_literal(reader, nested(max_list_depth + 1));
  // The failed read stopped with the allowed number of lists open. If even one of those levels
  // were still counted, a list of the full depth would now be refused.
  EXPECT_EQ(read_literal(reader, nested(max_list_depth)).status, ReadStatus::Ok);
}

#ifdef RECALL_HAVE_PTHREAD
// The Windows build reserves 256 KiB of stack for the one program thread: the deepest list the
// reader accepts must be read, and freed again, well within that.
constexpr std::size_t program_stack_size = 256 * 1024;

// Carries the outcome from the thread to the test. Both flags start as false, so a check that was
// never reached counts as failed.
struct DeepRead {
  bool deepest_read = false;
  bool too_deep_refused = false;
};

void* read_deep_lists(void* outcome) {
  auto& deep = *static_cast<DeepRead*>(outcome);
  LiteralReader reader;
  {
    // The inner block makes the nested value go away here, so that freeing it also has to fit in
    // this thread's stack, before the second read begins.
    const ReadResult deepest = read_literal(reader, nested(max_list_depth, "42"));
    deep.deepest_read =
        deepest.status == ReadStatus::Ok && depth_of(deepest.value) == max_list_depth;
  }
  // The second read checks that endless nesting is turned down within the same small stack, not
  // just that legal nesting fits.
  ScriptedStream stream{std::vector<int>(1'000'000, '{')};
  deep.too_deep_refused = read_literal(reader, stream.source()).status == ReadStatus::Failed;
  return nullptr;
}

TEST(LiteralReaderDepth, DeepestListFitsInTheProgramStack) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // The size has to be set before the thread is created, as it is fixed from then on. If the
  // reader needed more, the likely sign would be a crash of the whole test program, not a failed
  // expectation.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, program_stack_size), 0);
  DeepRead outcome;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, read_deep_lists, &outcome), 0);
  // Joining makes it valid to read outcome without a lock, and keeps this local variable alive for
  // as long as the thread writes to it.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(outcome.deepest_read);
  EXPECT_TRUE(outcome.too_deep_refused);
}
#endif

}  // namespace
}  // namespace recall
