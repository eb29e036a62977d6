#include "platform/posix/key_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recall::platform {
namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t ctrl = left_ctrl_pressed;
constexpr std::uint32_t alt = left_alt_pressed;
constexpr std::uint32_t shift = shift_pressed;
constexpr std::uint32_t enhanced = enhanced_key;

constexpr KeyDecodeStatus Key = KeyDecodeStatus::Key;
constexpr KeyDecodeStatus Skipped = KeyDecodeStatus::Skipped;
constexpr KeyDecodeStatus NeedMore = KeyDecodeStatus::NeedMore;

struct KeyCase {
  std::string_view bytes;
  bool no_further_byte;
  KeyDecodeStatus status;
  std::size_t length;
  int virtual_key = 0;
  int scan_code = 0;
  int character = 0;
  std::uint32_t state = 0;
};

const KeyCase key_cases[] = {
    // Characters, with the key of a US keyboard that types them.
    {"a", false, Key, 1, 'A', 30, 'a'},
    {"A", false, Key, 1, 'A', 30, 'A', shift},
    {"7", false, Key, 1, '7', 8, '7'},
    {" ", false, Key, 1, ' ', 57, ' '},
    {"!", false, Key, 1, '1', 2, '!', shift},
    {"~", false, Key, 1, 0xC0, 41, '~', shift},
    {"/", false, Key, 1, 0xBF, 53, '/'},
    {"ab", false, Key, 1, 'A', 30, 'a'},
    // Control bytes.
    {"\r", false, Key, 1, 13, 28, 13},
    {"\x7f", false, Key, 1, 8, 14, 8},
    {"\b", false, Key, 1, 8, 14, 8},
    {"\t", false, Key, 1, 9, 15, 9},
    {"\n", false, Key, 1, 'J', 36, 10, ctrl},
    {"\x01", false, Key, 1, 'A', 30, 1, ctrl},
    {"\x03", false, Key, 1, 'C', 46, 3, ctrl},
    {"\x1a", false, Key, 1, 'Z', 44, 26, ctrl},
    {"\x1c", false, Key, 1, 0xDC, 43, 28, ctrl},
    {"\0"sv, false, Key, 1, '2', 3, 0, ctrl | shift},
    // Escape alone, and Escape before more.
    {"\x1b", false, NeedMore, 0},
    {"\x1b", true, Key, 1, 27, 1, 27},
    {"\x1b\x1b", false, Key, 1, 27, 1, 27},
    {"\x1bx", false, Key, 2, 'X', 45, 'x', alt},
    {"\x1b\x01", false, Key, 2, 'A', 30, 1, ctrl | alt},
    {"\x1b[", false, NeedMore, 0},
    {"\x1b[", true, Key, 2, 0xDB, 26, '[', alt},
    {"\x1bO", true, Key, 2, 'O', 24, 'O', shift | alt},
    // The cursor block, in both the normal and the application forms.
    {"\x1b[A", false, Key, 3, 38, 72, 0, enhanced},
    {"\x1b[B", false, Key, 3, 40, 80, 0, enhanced},
    {"\x1b[C", false, Key, 3, 39, 77, 0, enhanced},
    {"\x1b[D", false, Key, 3, 37, 75, 0, enhanced},
    {"\x1bOA", false, Key, 3, 38, 72, 0, enhanced},
    {"\x1bOD", false, Key, 3, 37, 75, 0, enhanced},
    {"\x1b[Ax", false, Key, 3, 38, 72, 0, enhanced},
    {"\x1b[H", false, Key, 3, 36, 71, 0, enhanced},
    {"\x1b[F", false, Key, 3, 35, 79, 0, enhanced},
    {"\x1bOH", false, Key, 3, 36, 71, 0, enhanced},
    {"\x1b[1~", false, Key, 4, 36, 71, 0, enhanced},
    {"\x1b[7~", false, Key, 4, 36, 71, 0, enhanced},
    {"\x1b[4~", false, Key, 4, 35, 79, 0, enhanced},
    {"\x1b[8~", false, Key, 4, 35, 79, 0, enhanced},
    {"\x1b[5~", false, Key, 4, 33, 73, 0, enhanced},
    {"\x1b[6~", false, Key, 4, 34, 81, 0, enhanced},
    {"\x1b[2~", false, Key, 4, 45, 82, 0, enhanced},
    {"\x1b[3~", false, Key, 4, 46, 83, 0, enhanced},
    {"\x1bOM", false, Key, 3, 13, 28, 13, enhanced},
    {"\x1b[Z", false, Key, 3, 9, 15, 9, shift},
    // Function keys, which are not of the enhanced block.
    {"\x1bOP", false, Key, 3, 112, 59, 0},
    {"\x1bOQ", false, Key, 3, 113, 60, 0},
    {"\x1bOR", false, Key, 3, 114, 61, 0},
    {"\x1bOS", false, Key, 3, 115, 62, 0},
    {"\x1b[11~", false, Key, 5, 112, 59, 0},
    {"\x1b[15~", false, Key, 5, 116, 63, 0},
    {"\x1b[17~", false, Key, 5, 117, 64, 0},
    {"\x1b[20~", false, Key, 5, 120, 67, 0},
    {"\x1b[21~", false, Key, 5, 121, 68, 0},
    {"\x1b[23~", false, Key, 5, 122, 87, 0},
    {"\x1b[24~", false, Key, 5, 123, 88, 0},
    {"\x1b[[A", false, Key, 4, 112, 59, 0},
    {"\x1b[[E", false, Key, 4, 116, 63, 0},
    // Modifiers encoded in the sequence.
    {"\x1b[1;5D", false, Key, 6, 37, 75, 0, enhanced | ctrl},
    {"\x1b[1;2A", false, Key, 6, 38, 72, 0, enhanced | shift},
    {"\x1b[1;3C", false, Key, 6, 39, 77, 0, enhanced | alt},
    {"\x1b[1;8B", false, Key, 6, 40, 80, 0, enhanced | ctrl | alt | shift},
    {"\x1b[3;5~", false, Key, 6, 46, 83, 0, enhanced | ctrl},
    {"\x1b[1;2P", false, Key, 6, 112, 59, 0, shift},
    {"\x1b[24;6~", false, Key, 7, 123, 88, 0, ctrl | shift},
    {"\x1bO5P", false, Key, 4, 112, 59, 0, ctrl},
    // F13..F20 (F16's number is the Menu key's), the Menu key, keypad 5 of the Linux console.
    {"\x1b[25~", false, Key, 5, 124, 0x64, 0},
    {"\x1b[26~", false, Key, 5, 125, 0x65, 0},
    {"\x1b[28~", false, Key, 5, 126, 0x66, 0},
    {"\x1b[31~", false, Key, 5, 128, 0x68, 0},
    {"\x1b[34~", false, Key, 5, 131, 0x6B, 0},
    {"\x1b[25;2~", false, Key, 7, 124, 0x64, 0, shift},
    {"\x1b[29~", false, Key, 5, 0x5D, 0x5D, 0, enhanced},
    {"\x1b[G", false, Key, 3, 12, 76, 0},
    {"\x1b[E", false, Key, 3, 12, 76, 0},
    // rxvt's modified keys: Ctrl+arrows in SS3 and Shift+arrows in CSI with lower-case finals,
    // and "$" (Shift), "^" (Ctrl) and "@" (both) in place of "~".
    {"\x1bOa", false, Key, 3, 38, 72, 0, enhanced | ctrl},
    {"\x1bOd", false, Key, 3, 37, 75, 0, enhanced | ctrl},
    {"\x1b[b", false, Key, 3, 40, 80, 0, enhanced | shift},
    {"\x1b[3$", false, Key, 4, 46, 83, 0, enhanced | shift},
    {"\x1b[3", false, NeedMore, 0},
    {"\x1b[2^", false, Key, 4, 45, 82, 0, enhanced | ctrl},
    {"\x1b[7@", false, Key, 4, 36, 71, 0, enhanced | ctrl | shift},
    {"\x1b[23$", false, Key, 5, 122, 87, 0, shift},
    // Whole sequences that no key is known by: a key all the same, with no character and
    // scan code 0, and the modifiers the sequence gives.
    {"\x1b[99~", false, Key, 5, 0, 0, 0},
    {"\x1b[99;5~", false, Key, 7, 0, 0, 0, ctrl},
    {"\x1b[99$", false, Key, 5, 0, 0, 0, shift},
    {"\x1b[200~", false, Key, 6, 0, 0, 0},
    {"\x1b[27;5;9~", false, Key, 9, 0, 0, 0, ctrl},
    {"\x1b[X", false, Key, 3, 0, 0, 0},
    {"\x1b[1;3X", false, Key, 6, 0, 0, 0, alt},
    {"\x1bOz", false, Key, 3, 0, 0, 0},
    {"\x1bO5z", false, Key, 4, 0, 0, 0, ctrl},
    {"\x1b[[Z", false, Key, 4, 0, 0, 0},
    {"\x1b[99~x", false, Key, 5, 0, 0, 0},
    // A terminal's reports, which no key sends (a device's attributes, the mouse, the focus,
    // a mode), and sequences cut short or broken off: no key.
    {"\x1b[?1;2c", false, Skipped, 7},
    {"\x1b[<0;3;4M", false, Skipped, 9},
    {"\x1b[I", false, Skipped, 3},
    {"\x1b[O", false, Skipped, 3},
    {"\x1b[2;1$y", false, Skipped, 7},
    // The mouse in the old form: "ESC [ M", then the button and the cell as 32 plus each
    // number, whatever bytes those are; the first cell is "!!", a cell beyond 94 is past "~".
    {"\x1b[M !!", false, Skipped, 6},
    {"\x1b[M#!!2", false, Skipped, 6},
    {"\x1b[M`\xff\x80", false, Skipped, 6},
    {"\x1b[M", false, NeedMore, 0},
    {"\x1b[M !", false, NeedMore, 0},
    {"\x1b[M !", true, Skipped, 5},
    {"\x1b[1;5", false, NeedMore, 0},
    {"\x1b[1;5", true, Skipped, 5},
    {"\x1b[1\x07", false, Skipped, 3},
    {"\x1b[[", false, NeedMore, 0},
    {"\x1b[[1", false, Skipped, 3},
    // UTF-8: code page 437's characters; another character is the unnamed key.
    {"\xc3\xa9", false, Key, 2, 0, 0, 130},
    {"\xe2\x96\x91", false, Key, 3, 0, 0, 176},
    {"\xe2\x82\xac", false, Key, 3, 0, 0, 0},
    {"\xf0\x9f\x98\x80", false, Key, 4, 0, 0, 0},
    {"\xe2\x98\xba", false, Key, 3, 0, 0, 0},
    {"\xc2\x85", false, Key, 2, 0, 0, 0},
    {"\x1b\xc3\xa9", false, Key, 3, 0, 0, 130, alt},
    {"\x1b\xe2\x82\xac", false, Key, 4, 0, 0, 0, alt},
    // Bytes that are no well-formed character: cut short, a byte that begins none, a longer
    // form than the shortest, a surrogate, beyond the last character.
    {"\xc3", false, NeedMore, 0},
    {"\xc3", true, Skipped, 1},
    {"\xe2\x96", true, Skipped, 2},
    {"\xc3"
     "A",
     false, Skipped, 1},
    {"\x80", false, Skipped, 1},
    {"\xff", false, Skipped, 1},
    {"\xe0\x80\xb1", false, Skipped, 3},
    {"\xed\xa0\x80", false, Skipped, 3},
    {"\xf4\x90\x80\x80", false, Skipped, 4},
    {"", false, NeedMore, 0},
    {"", true, NeedMore, 0},
};

std::string printable(std::string_view bytes) {
  std::string shown;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 32 && code < 127) {
      shown += byte;
    } else {
      constexpr char digits[] = "0123456789abcdef";
      shown += {'\\', 'x', digits[code >> 4], digits[code & 15]};
    }
  }
  return shown;
}

TEST(KeyDecoding, DecodesTheFirstKeyOfTheBytes) {
  for (const KeyCase& c : key_cases) {
    SCOPED_TRACE(printable(c.bytes) + (c.no_further_byte ? " then nothing" : ""));
    const KeyDecode decoded = decode_key(c.bytes, c.no_further_byte);
    EXPECT_EQ(decoded.status, c.status);
    if (decoded.status != c.status) continue;
    EXPECT_EQ(decoded.length, c.length);
    if (c.status != Key) continue;
    EXPECT_EQ(decoded.record.kind, InputRecord::Kind::Key);
    EXPECT_TRUE(decoded.record.key_down);
    EXPECT_EQ(decoded.record.repeat_count, 1);
    EXPECT_EQ(decoded.record.virtual_key, c.virtual_key);
    EXPECT_EQ(decoded.record.scan_code, c.scan_code);
    EXPECT_EQ(decoded.record.character, c.character);
    EXPECT_EQ(decoded.record.control_key_state, c.state);
  }
}

// Once no further byte can come, every prefix of every case is decided: something is used, and
// never more than there is.
TEST(KeyDecoding, NoPrefixWaitsOnceNothingMoreComes) {
  for (const KeyCase& c : key_cases) {
    for (std::size_t size = 1; size <= c.bytes.size(); ++size) {
      const std::string_view prefix = c.bytes.substr(0, size);
      SCOPED_TRACE(printable(prefix));
      const KeyDecode decoded = decode_key(prefix, true);
      EXPECT_NE(decoded.status, NeedMore);
      EXPECT_GE(decoded.length, 1u);
      EXPECT_LE(decoded.length, prefix.size());
    }
  }
}

TEST(KeyDecoding, AnEndlessSequenceIsDroppedInsteadOfAwaited) {
  const std::string endless = "\x1b[" + std::string(40, '1');
  const KeyDecode decoded = decode_key(endless, false);
  EXPECT_EQ(decoded.status, Skipped);
  EXPECT_EQ(decoded.length, 32u);
  // Arriving a byte at a time, it is awaited up to the same length and dropped there: the same
  // bytes go, and the same keys follow, as when it comes at once.
  for (std::size_t size = 3; size < 32; ++size) {
    EXPECT_EQ(decode_key(std::string_view(endless).substr(0, size), false).status, NeedMore);
  }
  const KeyDecode in_pieces = decode_key(std::string_view(endless).substr(0, 32), false);
  EXPECT_EQ(in_pieces.status, Skipped);
  EXPECT_EQ(in_pieces.length, 32u);
}

// The characters a stream of bytes types, as the line editor would get them.
std::vector<int> characters_of(std::string_view bytes) {
  std::vector<int> characters;
  while (!bytes.empty()) {
    const KeyDecode decoded = decode_key(bytes, true);
    if (decoded.status == Key) characters.push_back(decoded.record.character);
    bytes.remove_prefix(decoded.length);
  }
  return characters;
}

TEST(KeyDecoding, ATypedLineComesApartIntoItsKeys) {
  EXPECT_EQ(characters_of("12\x1a"
                          "34\r"),
            (std::vector<int>{'1', '2', 26, '3', '4', 13}));
  EXPECT_EQ(characters_of("4\x7f"
                          "2\x1b[D\xc3\xa9\r"),
            (std::vector<int>{'4', 8, '2', 0, 130, 13}));
  EXPECT_EQ(characters_of("\x1b\x1b[A"), (std::vector<int>{27, 0}));
  // Keys without a name take their own bytes and no more.
  EXPECT_EQ(characters_of("1\x1b[25~2\xe2\x82\xac"
                          "3\x1bOa\r"),
            (std::vector<int>{'1', 0, '2', 0, '3', 0, 13}));
  // A click and its release in the old mouse form, in the middle of a typed number, type
  // nothing of their own.
  EXPECT_EQ(characters_of("4\x1b[M !!\x1b[M#!!2\r"), (std::vector<int>{'4', '2', 13}));
}

// What the game searches its input for while it waits for an answer: the first reply of the
// report's form, well formed or not (an ill-formed one is the answer too, saying nothing).
struct ReportCase {
  std::string_view bytes;
  bool found;
  bool well_formed = true;
  std::size_t offset = 0;
  std::size_t length = 0;
  int x = 0;
  int y = 0;
};

const ReportCase report_cases[] = {
    {"\x1b[5;10R", true, true, 0, 7, 9, 4},
    {"ab\x1b[12;1Rcd", true, true, 2, 7, 0, 11},
    {"\x1b[1;5D\x1b[3;4R", true, true, 6, 6, 3, 2},
    {"\x1b\x1b[1;1R", true, true, 1, 6, 0, 0},
    {"x\x1b[0;0R\x1b[4;4R", true, false, 1, 6, 0, 0},
    {"\x1b[R", true, false, 0, 3, 0, 0},
    {"\x1b[5R", true, false, 0, 4, 0, 0},
    {"\x1b[5;10", false},
    {"\x1b[?5;10R", false},
    {"plain text", false},
};

TEST(CursorReport, IsFoundAmongTypedKeys) {
  for (const ReportCase& c : report_cases) {
    SCOPED_TRACE(printable(c.bytes));
    const auto reply = find_cursor_reply(c.bytes);
    ASSERT_EQ(reply.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(reply->well_formed, c.well_formed);
    EXPECT_EQ(reply->offset, c.offset);
    EXPECT_EQ(reply->length, c.length);
    EXPECT_EQ(reply->x, c.x);
    EXPECT_EQ(reply->y, c.y);
  }
}

// While the terminal owes a cursor report, every reply of the report's form is the report,
// however late, and never a key: F3 with modifiers has the same form, and an F3 here would end
// the wait for a key before the player saw the list.
struct OwedCase {
  std::string_view bytes;
  bool well_formed;
  std::size_t length;
  int x = 0;
  int y = 0;
};

const OwedCase owed_cases[] = {
    {"\x1b[5;10R", true, 7, 9, 4},
    {"\x1b[1;2Rq", true, 6, 1, 0},  // Shift+F3's bytes, or the cursor at row 1, column 2
    {"\x1b[25;80Rab", true, 8, 79, 24},
    {"\x1b[0;0R", false, 6},
    {"\x1b[R", false, 3},
    {"\x1b[7R", false, 4},
    {"\x1b[3;4;5R", false, 8},
    {"\x1b[;5R", false, 5},
};

TEST(CursorReport, WhileOneIsOwedTheRepliesFormIsNeverAKey) {
  for (const OwedCase& c : owed_cases) {
    SCOPED_TRACE(printable(c.bytes));
    for (const bool no_further_byte : {false, true}) {
      const KeyDecode decoded = decode_key(c.bytes, no_further_byte, true);
      EXPECT_EQ(decoded.status, Skipped);
      EXPECT_EQ(decoded.length, c.length);
      ASSERT_TRUE(decoded.cursor_reply.has_value());
      EXPECT_EQ(decoded.cursor_reply->well_formed, c.well_formed);
      if (!c.well_formed) continue;
      EXPECT_EQ(decoded.cursor_reply->x, c.x);
      EXPECT_EQ(decoded.cursor_reply->y, c.y);
    }
    // When none is owed, the same bytes are a key or nothing, as before.
    const KeyDecode unowed = decode_key(c.bytes, true);
    EXPECT_FALSE(unowed.cursor_reply.has_value());
    const auto reply = find_cursor_reply(c.bytes);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->length, c.length);
    EXPECT_EQ(reply->well_formed, c.well_formed);
  }
}

TEST(CursorReport, WhenNoneIsOwedTheSameBytesAreF3) {
  const KeyDecode decoded = decode_key("\x1b[1;2R", true);
  ASSERT_EQ(decoded.status, Key);
  EXPECT_EQ(decoded.record.scan_code, 61);
  EXPECT_EQ(decoded.record.control_key_state, shift_pressed);
}

TEST(CursorReport, KeysAroundAnOwedReplyStayKeys) {
  std::string_view bytes = "a\x1b[A\x1b[9;9R\x1b\x1b[0;0Rb\x1bOR";
  std::vector<int> scan_codes;
  int replies = 0;
  while (!bytes.empty()) {
    const KeyDecode decoded = decode_key(bytes, true, true);
    if (decoded.status == Key) scan_codes.push_back(decoded.record.scan_code);
    if (decoded.cursor_reply) ++replies;
    bytes.remove_prefix(decoded.length);
  }
  // a, Up, Escape, b, and F3 as it is sent by the key itself (SS3 R), which is no reply.
  EXPECT_EQ(scan_codes, (std::vector<int>{30, 72, 1, 48, 61}));
  EXPECT_EQ(replies, 2);
}

}  // namespace
}  // namespace recall::platform
