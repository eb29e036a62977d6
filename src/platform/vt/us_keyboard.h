#pragma once

// The keys of a PC keyboard with the US layout, as a Windows console reports them: the one place
// that says which virtual key, set-1 scan code and characters each key has. The terminal's key
// decoding and the page's keyboard events both turn what they get into these keys; the tests'
// in-memory console types with them. Constant data and lookups at compile time, so that it
// needs no library of its own.

#include <cstddef>
#include <string_view>

namespace recall::platform {

struct KeyboardKey {
  // The key's name among a page's keyboard events (KeyboardEvent.code), which name the physical
  // key whatever the layout.
  std::string_view code;
  int virtual_key;
  int scan_code;
  // Of the extended block of a PC keyboard: a Windows console marks such keys enhanced, and
  // they give two key codes.
  bool enhanced;
  // What the key types on its own and with Shift; 0 for a key that types no character of its
  // own. The keypad's keys are left out: a character comes to the game as its main key.
  char plain = 0;
  char shifted = 0;
};

inline constexpr KeyboardKey us_keyboard[] = {
    {"Escape", 27, 0x01, false},
    {"Digit1", '1', 0x02, false, '1', '!'},
    {"Digit2", '2', 0x03, false, '2', '@'},
    {"Digit3", '3', 0x04, false, '3', '#'},
    {"Digit4", '4', 0x05, false, '4', '$'},
    {"Digit5", '5', 0x06, false, '5', '%'},
    {"Digit6", '6', 0x07, false, '6', '^'},
    {"Digit7", '7', 0x08, false, '7', '&'},
    {"Digit8", '8', 0x09, false, '8', '*'},
    {"Digit9", '9', 0x0A, false, '9', '('},
    {"Digit0", '0', 0x0B, false, '0', ')'},
    {"Minus", 0xBD, 0x0C, false, '-', '_'},
    {"Equal", 0xBB, 0x0D, false, '=', '+'},
    {"Backspace", 8, 0x0E, false},
    {"Tab", 9, 0x0F, false},
    {"KeyQ", 'Q', 0x10, false, 'q', 'Q'},
    {"KeyW", 'W', 0x11, false, 'w', 'W'},
    {"KeyE", 'E', 0x12, false, 'e', 'E'},
    {"KeyR", 'R', 0x13, false, 'r', 'R'},
    {"KeyT", 'T', 0x14, false, 't', 'T'},
    {"KeyY", 'Y', 0x15, false, 'y', 'Y'},
    {"KeyU", 'U', 0x16, false, 'u', 'U'},
    {"KeyI", 'I', 0x17, false, 'i', 'I'},
    {"KeyO", 'O', 0x18, false, 'o', 'O'},
    {"KeyP", 'P', 0x19, false, 'p', 'P'},
    {"BracketLeft", 0xDB, 0x1A, false, '[', '{'},
    {"BracketRight", 0xDD, 0x1B, false, ']', '}'},
    {"Enter", 13, 0x1C, false},
    {"ControlLeft", 17, 0x1D, false},
    {"KeyA", 'A', 0x1E, false, 'a', 'A'},
    {"KeyS", 'S', 0x1F, false, 's', 'S'},
    {"KeyD", 'D', 0x20, false, 'd', 'D'},
    {"KeyF", 'F', 0x21, false, 'f', 'F'},
    {"KeyG", 'G', 0x22, false, 'g', 'G'},
    {"KeyH", 'H', 0x23, false, 'h', 'H'},
    {"KeyJ", 'J', 0x24, false, 'j', 'J'},
    {"KeyK", 'K', 0x25, false, 'k', 'K'},
    {"KeyL", 'L', 0x26, false, 'l', 'L'},
    {"Semicolon", 0xBA, 0x27, false, ';', ':'},
    {"Quote", 0xDE, 0x28, false, '\'', '"'},
    {"Backquote", 0xC0, 0x29, false, '`', '~'},
    {"ShiftLeft", 16, 0x2A, false},
    {"Backslash", 0xDC, 0x2B, false, '\\', '|'},
    {"KeyZ", 'Z', 0x2C, false, 'z', 'Z'},
    {"KeyX", 'X', 0x2D, false, 'x', 'X'},
    {"KeyC", 'C', 0x2E, false, 'c', 'C'},
    {"KeyV", 'V', 0x2F, false, 'v', 'V'},
    {"KeyB", 'B', 0x30, false, 'b', 'B'},
    {"KeyN", 'N', 0x31, false, 'n', 'N'},
    {"KeyM", 'M', 0x32, false, 'm', 'M'},
    {"Comma", 0xBC, 0x33, false, ',', '<'},
    {"Period", 0xBE, 0x34, false, '.', '>'},
    {"Slash", 0xBF, 0x35, false, '/', '?'},
    {"ShiftRight", 16, 0x36, false},
    {"NumpadMultiply", 106, 0x37, false},
    {"AltLeft", 18, 0x38, false},
    {"Space", ' ', 0x39, false, ' '},
    {"CapsLock", 20, 0x3A, false},
    {"F1", 112, 0x3B, false},
    {"F2", 113, 0x3C, false},
    {"F3", 114, 0x3D, false},
    {"F4", 115, 0x3E, false},
    {"F5", 116, 0x3F, false},
    {"F6", 117, 0x40, false},
    {"F7", 118, 0x41, false},
    {"F8", 119, 0x42, false},
    {"F9", 120, 0x43, false},
    {"F10", 121, 0x44, false},
    {"NumLock", 144, 0x45, true},
    {"ScrollLock", 145, 0x46, false},
    {"Numpad7", 103, 0x47, false},
    {"Numpad8", 104, 0x48, false},
    {"Numpad9", 105, 0x49, false},
    {"NumpadSubtract", 109, 0x4A, false},
    {"Numpad4", 100, 0x4B, false},
    {"Numpad5", 101, 0x4C, false},
    {"Numpad6", 102, 0x4D, false},
    {"NumpadAdd", 107, 0x4E, false},
    {"Numpad1", 97, 0x4F, false},
    {"Numpad2", 98, 0x50, false},
    {"Numpad3", 99, 0x51, false},
    {"Numpad0", 96, 0x52, false},
    {"NumpadDecimal", 110, 0x53, false},
    {"IntlBackslash", 226, 0x56, false},
    {"F11", 122, 0x57, false},
    {"F12", 123, 0x58, false},
    {"NumpadEnter", 13, 0x1C, true},
    {"ControlRight", 17, 0x1D, true},
    {"NumpadDivide", 111, 0x35, true},
    {"AltRight", 18, 0x38, true},
    {"Home", 36, 0x47, true},
    {"ArrowUp", 38, 0x48, true},
    {"PageUp", 33, 0x49, true},
    {"ArrowLeft", 37, 0x4B, true},
    {"ArrowRight", 39, 0x4D, true},
    {"End", 35, 0x4F, true},
    {"ArrowDown", 40, 0x50, true},
    {"PageDown", 34, 0x51, true},
    {"Insert", 45, 0x52, true},
    {"Delete", 46, 0x53, true},
    {"MetaLeft", 91, 0x5B, true},
    {"MetaRight", 92, 0x5C, true},
    {"ContextMenu", 93, 0x5D, true},
};

// The key of that name; null for a name the keyboard has no key by.
constexpr const KeyboardKey* keyboard_key(std::string_view code) {
  for (const KeyboardKey& key : us_keyboard) {
    if (key.code == code) return &key;
  }
  return nullptr;
}

// The key that types `character` on its own or with Shift; null for a character no key types
// (those outside 32..126).
constexpr const KeyboardKey* key_typing(char character) {
  if (character == 0) return nullptr;
  for (const KeyboardKey& key : us_keyboard) {
    if (key.plain == character || key.shifted == character) return &key;
  }
  return nullptr;
}

// With Num Lock off a keypad key names the key it then stands for ("Home" on keypad 7): the
// console reports that key's virtual key, with the keypad's own scan code and not enhanced.
// Keypad 5 is then Clear, a key that only the keypad has.
inline constexpr int clear_virtual_key = 12;

// The virtual key of the key that a keypad key names with Num Lock off; 0 for a name that is
// none of those.
constexpr int keypad_virtual_key(std::string_view name) {
  if (name == "Clear") return clear_virtual_key;
  constexpr std::string_view named[] = {"Home", "ArrowUp",   "PageUp",   "ArrowLeft", "ArrowRight",
                                        "End",  "ArrowDown", "PageDown", "Insert",    "Delete"};
  for (const std::string_view key : named) {
    if (key == name) return keyboard_key(key)->virtual_key;
  }
  return 0;
}

}  // namespace recall::platform
