// Console input records, modifier keys and single-character console reads.

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/native_handle.h"

namespace recall::platform {

namespace {

// An event type without a case of its own, WINDOW_BUFFER_SIZE_EVENT among them, comes out as Size.
InputRecord::Kind kind_of(WORD event_type) {
  switch (event_type) {
    case KEY_EVENT:
      return InputRecord::Kind::Key;
    case MOUSE_EVENT:
      return InputRecord::Kind::Mouse;
    case FOCUS_EVENT:
      return InputRecord::Kind::Focus;
    case MENU_EVENT:
      return InputRecord::Kind::Menu;
    default:
      return InputRecord::Kind::Size;
  }
}

void copy_key_event(const KEY_EVENT_RECORD& key, InputRecord& record) {
  record.key_down = key.bKeyDown != 0;
  // A count of 0 is raised to 1, so a key record stands for at least one press; 3 stays 3.
  record.repeat_count = key.wRepeatCount < 1 ? 1 : key.wRepeatCount;
  record.virtual_key = key.wVirtualKeyCode;
  record.scan_code = key.wVirtualScanCode;
  record.character = static_cast<unsigned char>(key.uChar.AsciiChar);
  record.control_key_state = key.dwControlKeyState;
}

int virtual_key_of(Modifier modifier) {
  switch (modifier) {
    case Modifier::Ctrl:
      return VK_CONTROL;
    case Modifier::Shift:
      return VK_SHIFT;
    case Modifier::Alt:
      return VK_MENU;
  }
  return VK_CONTROL;
}

}  // namespace

// Does not wait and leaves the record in the buffer. The count is ignored: an empty buffer still
// gives true.
bool peek_console_input(Handle input) {
  INPUT_RECORD record;
  DWORD count = 0;
  return PeekConsoleInputA(native(input), &record, 1, &count) != 0;
}

bool read_input_record(Handle input, InputRecord& record) {
  INPUT_RECORD native_record;
  DWORD count = 0;
  // The read waits for a record; a console that answers with none cannot be read either.
  if (!ReadConsoleInputA(native(input), &native_record, 1, &count) || count != 1) return false;
  // Cleared so that no key fields from the caller's last record survive in a mouse or focus one.
  record = InputRecord{};
  record.kind = kind_of(native_record.EventType);
  if (record.kind == InputRecord::Kind::Key) copy_key_event(native_record.Event.KeyEvent, record);
  return true;
}

bool modifier_down(Modifier modifier) {
  // The high bit is the key's state now; the low bit is masked off.
  return (GetAsyncKeyState(virtual_key_of(modifier)) & 0x8000) != 0;
}

int read_console_char(Handle input) {
  char character = 0;
  DWORD count = 0;
  // -1 cannot be mistaken for a byte, since those return as 0 to 255.
  if (!ReadConsoleA(native(input), &character, 1, &count, nullptr) || count != 1) return -1;
  return static_cast<unsigned char>(character);
}

}  // namespace recall::platform
