#include "platform/web/web_keys.h"

#include <cstddef>

#include "platform/vt/cp437.h"

namespace recall::platform {
namespace {

// A physical key: its virtual key code and set-1 scan code, and whether a PC keyboard has it in
// the extended block (a Windows console marks those enhanced, and they give two key codes).
struct PhysicalKey {
  std::string_view code;
  int virtual_key;
  int scan_code;
  bool enhanced;
};

constexpr PhysicalKey physical_keys[] = {
    {"Escape", 27, 0x01, false},      {"Digit1", '1', 0x02, false},
    {"Digit2", '2', 0x03, false},     {"Digit3", '3', 0x04, false},
    {"Digit4", '4', 0x05, false},     {"Digit5", '5', 0x06, false},
    {"Digit6", '6', 0x07, false},     {"Digit7", '7', 0x08, false},
    {"Digit8", '8', 0x09, false},     {"Digit9", '9', 0x0A, false},
    {"Digit0", '0', 0x0B, false},     {"Minus", 189, 0x0C, false},
    {"Equal", 187, 0x0D, false},      {"Backspace", 8, 0x0E, false},
    {"Tab", 9, 0x0F, false},          {"KeyQ", 'Q', 0x10, false},
    {"KeyW", 'W', 0x11, false},       {"KeyE", 'E', 0x12, false},
    {"KeyR", 'R', 0x13, false},       {"KeyT", 'T', 0x14, false},
    {"KeyY", 'Y', 0x15, false},       {"KeyU", 'U', 0x16, false},
    {"KeyI", 'I', 0x17, false},       {"KeyO", 'O', 0x18, false},
    {"KeyP", 'P', 0x19, false},       {"BracketLeft", 219, 0x1A, false},
    {"BracketRight", 221, 0x1B, false}, {"Enter", 13, 0x1C, false},
    {"ControlLeft", 17, 0x1D, false}, {"KeyA", 'A', 0x1E, false},
    {"KeyS", 'S', 0x1F, false},       {"KeyD", 'D', 0x20, false},
    {"KeyF", 'F', 0x21, false},       {"KeyG", 'G', 0x22, false},
    {"KeyH", 'H', 0x23, false},       {"KeyJ", 'J', 0x24, false},
    {"KeyK", 'K', 0x25, false},       {"KeyL", 'L', 0x26, false},
    {"Semicolon", 186, 0x27, false},  {"Quote", 222, 0x28, false},
    {"Backquote", 192, 0x29, false},  {"ShiftLeft", 16, 0x2A, false},
    {"Backslash", 220, 0x2B, false},  {"KeyZ", 'Z', 0x2C, false},
    {"KeyX", 'X', 0x2D, false},       {"KeyC", 'C', 0x2E, false},
    {"KeyV", 'V', 0x2F, false},       {"KeyB", 'B', 0x30, false},
    {"KeyN", 'N', 0x31, false},       {"KeyM", 'M', 0x32, false},
    {"Comma", 188, 0x33, false},      {"Period", 190, 0x34, false},
    {"Slash", 191, 0x35, false},      {"ShiftRight", 16, 0x36, false},
    {"NumpadMultiply", 106, 0x37, false}, {"AltLeft", 18, 0x38, false},
    {"Space", ' ', 0x39, false},      {"CapsLock", 20, 0x3A, false},
    {"F1", 112, 0x3B, false},         {"F2", 113, 0x3C, false},
    {"F3", 114, 0x3D, false},         {"F4", 115, 0x3E, false},
    {"F5", 116, 0x3F, false},         {"F6", 117, 0x40, false},
    {"F7", 118, 0x41, false},         {"F8", 119, 0x42, false},
    {"F9", 120, 0x43, false},         {"F10", 121, 0x44, false},
    {"NumLock", 144, 0x45, true},     {"ScrollLock", 145, 0x46, false},
    {"Numpad7", 103, 0x47, false},    {"Numpad8", 104, 0x48, false},
    {"Numpad9", 105, 0x49, false},    {"NumpadSubtract", 109, 0x4A, false},
    {"Numpad4", 100, 0x4B, false},    {"Numpad5", 101, 0x4C, false},
    {"Numpad6", 102, 0x4D, false},    {"NumpadAdd", 107, 0x4E, false},
    {"Numpad1", 97, 0x4F, false},     {"Numpad2", 98, 0x50, false},
    {"Numpad3", 99, 0x51, false},     {"Numpad0", 96, 0x52, false},
    {"NumpadDecimal", 110, 0x53, false}, {"IntlBackslash", 226, 0x56, false},
    {"F11", 122, 0x57, false},        {"F12", 123, 0x58, false},
    {"NumpadEnter", 13, 0x1C, true},  {"ControlRight", 17, 0x1D, true},
    {"NumpadDivide", 111, 0x35, true}, {"AltRight", 18, 0x38, true},
    {"Home", 36, 0x47, true},         {"ArrowUp", 38, 0x48, true},
    {"PageUp", 33, 0x49, true},       {"ArrowLeft", 37, 0x4B, true},
    {"ArrowRight", 39, 0x4D, true},   {"End", 35, 0x4F, true},
    {"ArrowDown", 40, 0x50, true},    {"PageDown", 34, 0x51, true},
    {"Insert", 45, 0x52, true},       {"Delete", 46, 0x53, true},
    {"MetaLeft", 91, 0x5B, true},     {"MetaRight", 92, 0x5C, true},
    {"ContextMenu", 93, 0x5D, true},
};

const PhysicalKey* find_physical(std::string_view code) {
  for (const PhysicalKey& key : physical_keys) {
    if (key.code == code) return &key;
  }
  return nullptr;
}

// A keypad key with Num Lock off names the key it then is ("Home" on Numpad7): the console
// reports that key's virtual code, with the keypad's scan code and without the enhanced flag.
struct NamedKey {
  std::string_view key;
  int virtual_key;
};

constexpr NamedKey keypad_names[] = {
    {"Home", 36}, {"ArrowUp", 38}, {"PageUp", 33},   {"ArrowLeft", 37}, {"Clear", 12},
    {"ArrowRight", 39}, {"End", 35}, {"ArrowDown", 40}, {"PageDown", 34}, {"Insert", 45},
    {"Delete", 46},
};

// Text without a key (a paste, a phone's keyboard): the key of a US layout that types it, so
// that digits and letters carry the codes a keyboard would give them.
const PhysicalKey* key_typing(char32_t character) {
  static constexpr std::string_view digits[] = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                                "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  if (character >= U'0' && character <= U'9') return find_physical(digits[character - U'0']);
  if (character >= U'a' && character <= U'z') character -= U'a' - U'A';
  if (character >= U'A' && character <= U'Z') {
    for (const PhysicalKey& key : physical_keys) {
      if (key.virtual_key == static_cast<int>(character) && key.code.size() == 4) return &key;
    }
  }
  if (character == U' ') return find_physical("Space");
  return nullptr;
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

std::uint32_t control_key_state(std::uint32_t modifiers, const PhysicalKey* key) {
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
  const PhysicalKey* physical = code.empty() ? nullptr : find_physical(code);
  if (physical == nullptr && typed != 0) physical = key_typing(typed);
  if (physical == nullptr && code.empty()) {
    if (key == "Enter") physical = find_physical("Enter");
    if (key == "Backspace") physical = find_physical("Backspace");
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
    for (const NamedKey& named : keypad_names) {
      if (named.key == key) made.virtual_key = named.virtual_key;
    }
  }

  int character = 0;
  const bool ctrl_only = (modifiers & (page_ctrl | page_alt | page_alt_graph)) == page_ctrl;
  if (typed != 0) {
    if (ctrl_only && typed < 0x80 && ((typed >= U'@' && typed <= U'_') || (typed >= U'a' && typed <= U'z'))) {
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
