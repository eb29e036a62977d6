#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/key_decoding.h"
#include "platform/vt/us_keyboard.h"
#include "platform/web/web_keys.h"

namespace recall::platform {
namespace {

struct KeyCase {
  std::string_view code;
  std::string_view key;
  std::uint32_t modifiers;
  int virtual_key;
  int scan_code;
  int character;
  std::uint32_t state;
};

// What a Windows console reports for the same keys: the enhanced flag is what makes keypad
// Enter key code 284 and Left 331 (two codes: 0, then 256 + scan code).
constexpr KeyCase key_cases[] = {
    {"Digit7", "7", 0, '7', 0x08, '7', 0},
    {"KeyA", "a", 0, 'A', 0x1E, 'a', 0},
    {"KeyA", "A", page_shift, 'A', 0x1E, 'A', shift_pressed},
    {"Enter", "Enter", 0, 13, 0x1C, 13, 0},
    {"NumpadEnter", "Enter", 0, 13, 0x1C, 13, enhanced_key},
    {"Backspace", "Backspace", 0, 8, 0x0E, 8, 0},
    {"ArrowLeft", "ArrowLeft", 0, 37, 0x4B, 0, enhanced_key},
    {"Escape", "Escape", 0, 27, 0x01, 27, 0},
    {"Tab", "Tab", 0, 9, 0x0F, 9, 0},
    {"F1", "F1", 0, 112, 0x3B, 0, 0},
    {"Delete", "Delete", 0, 46, 0x53, 0, enhanced_key},
    // Keypad with Num Lock on types its digit; off, it is the key it names, not enhanced.
    {"Numpad4", "4", 0, 100, 0x4B, '4', 0},
    {"Numpad4", "ArrowLeft", 0, 37, 0x4B, 0, 0},
    // Ctrl with a letter gives its control code: Ctrl+Z is 26.
    {"KeyZ", "z", page_ctrl, 'Z', 0x2C, 26, left_ctrl_pressed},
    // Ctrl+Backspace types code 127 (a glyph, which the line editor echoes), not Backspace's 8.
    {"Backspace", "Backspace", page_ctrl, 8, 0x0E, 127, left_ctrl_pressed},
    {"Backspace", "Backspace", page_ctrl | page_shift, 8, 0x0E, 127,
     left_ctrl_pressed | shift_pressed},
    // A modifier alone is reported as itself, which the key reader passes over.
    {"ShiftLeft", "Shift", page_shift, 16, 0x2A, 0, shift_pressed},
    {"ControlRight", "Control", page_ctrl, 17, 0x1D, 0, left_ctrl_pressed | enhanced_key},
    // Text without a key (a paste, a phone's keyboard) carries the codes of the key typing it.
    {"", "5", 0, '5', 0x06, '5', 0},
    {"", "Enter", 0, 13, 0x1C, 13, 0},
    {"", "Backspace", 0, 8, 0x0E, 8, 0},
    // Typed text in code page 437; a character it lacks is a key that types nothing.
    {"", "é", 0, 0, 0, 0x82, 0},
    {"", "€", 0, 0, 0, 0, 0},
    // AltGr arrives as right Alt with left Ctrl, and its character is not a control code.
    {"KeyQ", "@", page_alt_graph | page_ctrl | page_alt, 'Q', 0x10, '@',
     right_alt_pressed | left_ctrl_pressed | left_alt_pressed},
};

TEST(WebKeys, KeysAsAConsoleReportsThem) {
  for (const KeyCase& c : key_cases) {
    SCOPED_TRACE(testing::Message() << "code '" << c.code << "' key '" << c.key << "'");
    InputRecord record;
    ASSERT_TRUE(key_record_from_page(c.code, c.key, c.modifiers, record));
    EXPECT_EQ(record.kind, InputRecord::Kind::Key);
    EXPECT_TRUE(record.key_down);
    EXPECT_EQ(record.repeat_count, 1);
    EXPECT_EQ(record.virtual_key, c.virtual_key);
    EXPECT_EQ(record.scan_code, c.scan_code);
    EXPECT_EQ(record.character, c.character);
    EXPECT_EQ(record.control_key_state, c.state);
  }
}

TEST(WebKeys, KeysThatAreNoneLeaveTheRecord) {
  constexpr std::string_view none[][2] = {
      {"KeyE", "Dead"},      {"", "Process"}, {"", "Unidentified"},
      {"", "AudioVolumeUp"}, {"", ""},        {"", "\xff"},
  };
  for (const auto& [code, key] : none) {
    SCOPED_TRACE(testing::Message() << "code '" << code << "' key '" << key << "'");
    InputRecord record;
    record.virtual_key = 99;
    EXPECT_FALSE(key_record_from_page(code, key, 0, record));
    EXPECT_EQ(record.virtual_key, 99);
  }
}

// A key pressed on the page and the same key sent by a terminal, as the bytes the terminal sends
// for it.
struct SameKey {
  std::string bytes;
  std::string code;
  std::string key;
  std::uint32_t modifiers;
};

std::vector<SameKey> keys_both_backends_know() {
  std::vector<SameKey> keys = {
      {"\x1b", "Escape", "Escape", 0},
      {"\x7f", "Backspace", "Backspace", 0},
      {"\t", "Tab", "Tab", 0},
      {"\x1b[Z", "Tab", "Tab", page_shift},
      {"\r", "Enter", "Enter", 0},
      {"\x1bOM", "NumpadEnter", "Enter", 0},
      {"\x1b[A", "ArrowUp", "ArrowUp", 0},
      {"\x1b[B", "ArrowDown", "ArrowDown", 0},
      {"\x1b[C", "ArrowRight", "ArrowRight", 0},
      {"\x1b[D", "ArrowLeft", "ArrowLeft", 0},
      {"\x1b[1;5D", "ArrowLeft", "ArrowLeft", page_ctrl},
      {"\x1b[H", "Home", "Home", 0},
      {"\x1b[F", "End", "End", 0},
      {"\x1b[5~", "PageUp", "PageUp", 0},
      {"\x1b[6~", "PageDown", "PageDown", 0},
      {"\x1b[2~", "Insert", "Insert", 0},
      {"\x1b[3~", "Delete", "Delete", 0},
      {"\x1b[E", "Numpad5", "Clear", 0},
      {"\x1b[29~", "ContextMenu", "ContextMenu", 0},
      {"\x1bOP", "F1", "F1", 0},
      {"\x1b[15~", "F5", "F5", 0},
      {"\x1b[24~", "F12", "F12", 0},
  };
  for (char character = ' '; character < 127; ++character) {
    const KeyboardKey& typing = *key_typing(character);
    keys.push_back({std::string(1, character), std::string(typing.code), std::string(1, character),
                    typing.plain == character ? 0 : page_shift});
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    if (letter == 'h' || letter == 'i' || letter == 'm') continue;  // Backspace, Tab and Enter
    keys.push_back({std::string(1, static_cast<char>(letter - 'a' + 1)),
                    std::string(key_typing(letter)->code), std::string(1, letter), page_ctrl});
  }
  return keys;
}

// The game cannot tell which backend it runs on from the keys: the page's events and the
// terminal's bytes for one key give the same record, as both go by the same keyboard.
TEST(WebKeys, AsTheTerminalDecodesTheSameKey) {
  for (const SameKey& same : keys_both_backends_know()) {
    SCOPED_TRACE(testing::Message() << "code '" << same.code << "' key '" << same.key << "'");
    InputRecord from_page;
    ASSERT_TRUE(key_record_from_page(same.code, same.key, same.modifiers, from_page));
    const KeyDecode from_terminal = decode_key(same.bytes, true);
    ASSERT_EQ(from_terminal.status, KeyDecodeStatus::Key);
    EXPECT_EQ(from_terminal.length, same.bytes.size());
    EXPECT_EQ(from_page.virtual_key, from_terminal.record.virtual_key);
    EXPECT_EQ(from_page.scan_code, from_terminal.record.scan_code);
    EXPECT_EQ(from_page.character, from_terminal.record.character);
    EXPECT_EQ(from_page.control_key_state, from_terminal.record.control_key_state);
  }
}

}  // namespace
}  // namespace recall::platform
