#include "platform/web/web_keys.h"

#include <cstddef>

#include "platform/vt/cp437.h"
#include "platform/vt/us_keyboard.h"

namespace recall::platform {
namespace {

// Text without a key (a paste, a phone's keyboard): the key of a US layout that types it, so
// that digits and letters carry the codes a keyboard would give them.
const KeyboardKey* key_typing_text(char32_t character) {
  const bool digit = character >= U'0' && character <= U'9';
  const bool letter =
      (character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z');
  if (!digit && !letter && character != U' ') return nullptr;
  return key_typing(static_cast<char>(character));
}

// The one code point of `key`, or 0 when it is a name (or not one whole UTF-8 character).
char32_t single_character(std::string_view key) {
  if (key.empty()) return 0;
  const auto lead = static_cast<unsigned char>(key[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || key.size() != length) return 0;
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(key[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  return point;
}

// What a named key types: the control characters a console gives for them.
int named_character(std::string_view key) {
  if (key == "Enter") return '\r';
  if (key == "Backspace") return '\b';
  if (key == "Tab") return '\t';
  if (key == "Escape") return 27;
  return 0;
}

std::uint32_t control_key_state(std::uint32_t modifiers, const KeyboardKey* key) {
  std::uint32_t state = 0;
  if (modifiers & page_shift) state |= shift_pressed;
  // AltGr is reported by a Windows console as right Alt with left Ctrl.
  if (modifiers & page_alt_graph) state |= right_alt_pressed | left_ctrl_pressed;
  if (modifiers & page_ctrl) state |= left_ctrl_pressed;
  if (modifiers & page_alt) state |= left_alt_pressed;
  if (key != nullptr && key->enhanced) state |= enhanced_key;
  return state;
}

}  // namespace

bool key_record_from_page(std::string_view code, std::string_view key, std::uint32_t modifiers,
                          InputRecord& record) {
  if (key == "Dead" || key == "Process" || key == "Unidentified") return false;
  const char32_t typed = single_character(key);
  const KeyboardKey* physical = code.empty() ? nullptr : keyboard_key(code);
  if (physical == nullptr && typed != 0) physical = key_typing_text(typed);
  if (physical == nullptr && code.empty()) {
    if (key == "Enter") physical = keyboard_key("Enter");
    if (key == "Backspace") physical = keyboard_key("Backspace");
  }
  if (physical == nullptr && typed == 0) return false;

  InputRecord made;
  made.kind = InputRecord::Kind::Key;
  made.key_down = true;
  made.repeat_count = 1;
  made.virtual_key = physical != nullptr ? physical->virtual_key : 0;
  made.scan_code = physical != nullptr ? physical->scan_code : 0;
  made.control_key_state = control_key_state(modifiers, physical);

  if (physical != nullptr && code.substr(0, 6) == "Numpad" && typed == 0) {
    if (const int named = keypad_virtual_key(key)) made.virtual_key = named;
  }

  int character = 0;
  const bool ctrl_only = (modifiers & (page_ctrl | page_alt | page_alt_graph)) == page_ctrl;
  if (typed != 0) {
    if (ctrl_only && typed < 0x80 &&
        ((typed >= U'@' && typed <= U'_') || (typed >= U'a' && typed <= U'z'))) {
      character = static_cast<int>(typed & 0x1F);
    } else {
      const int code_point = cp437_code(typed);
      // A character the code page lacks is still a key press, one that types nothing.
      character = code_point < 0 ? 0 : code_point;
    }
  } else if (ctrl_only && key == "Backspace") {
    // A console's Ctrl+Backspace types DEL rather than erasing.
    character = 127;
  } else {
    character = named_character(key);
  }
  made.character = static_cast<unsigned char>(character);
  record = made;
  return true;
}

}  // namespace recall::platform
