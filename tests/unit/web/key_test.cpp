#include <gtest/gtest.h>

#include <string_view>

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
    {"Backspace", "Backspace", page_ctrl | page_shift, 8, 0x0E, 127, left_ctrl_pressed | shift_pressed},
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
      {"KeyE", "Dead"}, {"", "Process"}, {"", "Unidentified"}, {"", "AudioVolumeUp"}, {"", ""},
      {"", "\xff"},
  };
  for (const auto& [code, key] : none) {
    SCOPED_TRACE(testing::Message() << "code '" << code << "' key '" << key << "'");
    InputRecord record;
    record.virtual_key = 99;
    EXPECT_FALSE(key_record_from_page(code, key, 0, record));
    EXPECT_EQ(record.virtual_key, 99);
  }
}

}  // namespace
}  // namespace recall::platform
