// The contract fixture on the Windows console itself. Under Wine that is either the terminal
// the test runs in, or, with no terminal and a display, a console window the test opens for
// itself, as the game does.
//
// The test's own output goes to a file (its runner redirects it), so standard output is no
// console here. The fixture makes the console's screen the standard output, as it is for a
// program started in a console, so that the cases meet the handles that program would meet.

#include <windows.h>

#include <cstring>

#include "contract_fixture.h"

namespace recall::contract {

namespace {

bool own_console = false;
// The buffer's size and the window as the console first had them, given back to it before
// each case.
CONSOLE_SCREEN_BUFFER_INFO first_info;

HANDLE console_screen() {
  static const platform::Handle screen = [] {
    own_console = platform::allocate_console();
    const platform::Handle opened = platform::open_console_screen();
    GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(opened), &first_info);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(opened));
    return opened;
  }();
  return reinterpret_cast<HANDLE>(screen);
}

void blank(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(screen, &info);
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written = 0;
  FillConsoleOutputCharacterA(screen, ' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(screen, info.wAttributes, cells, COORD{0, 0}, &written);
  SetConsoleCursorPosition(screen, COORD{0, 0});
}

COORD cell(int x, int y) {
  return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
}

// A buffer grows before its window may; a window shrinks before its buffer may.
void give_back_first_size(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return;
  if (info.dwSize.X == first_info.dwSize.X && info.dwSize.Y == first_info.dwSize.Y) return;
  SetConsoleScreenBufferSize(screen, first_info.dwSize);
  SetConsoleWindowInfo(screen, TRUE, &first_info.srWindow);
}

}  // namespace

platform::Handle prepare_screen() {
  HANDLE screen = console_screen();
  give_back_first_size(screen);
  SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  blank(screen);
  return reinterpret_cast<platform::Handle>(screen);
}

platform::Handle prepare_input() {
  console_screen();
  // Keys typed in an earlier case (their releases, say) are not this case's.
  FlushConsoleInputBuffer(reinterpret_cast<HANDLE>(platform::standard_input()));
  return platform::standard_input();
}

const char* why_no_console_of_its_own() {
  console_screen();
  return own_console ? nullptr : "the console was there before the test";
}

bool resize_buffer(platform::Handle handle, int width, int height) {
  HANDLE screen = reinterpret_cast<HANDLE>(handle);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  SMALL_RECT window = info.srWindow;
  if (window.Right >= width) window.Right = static_cast<SHORT>(width - 1);
  if (window.Bottom >= height) {
    window.Top = 0;
    window.Bottom = static_cast<SHORT>(height - 1);
  }
  window.Left = 0;
  return SetConsoleWindowInfo(screen, TRUE, &window) &&
         SetConsoleScreenBufferSize(screen, cell(width, height));
}

unsigned char character_at(platform::Handle screen, int x, int y) {
  char character = 0;
  DWORD read = 0;
  ReadConsoleOutputCharacterA(reinterpret_cast<HANDLE>(screen), &character, 1, cell(x, y), &read);
  return static_cast<unsigned char>(character);
}

std::uint16_t attribute_at(platform::Handle screen, int x, int y) {
  WORD attribute = 0;
  DWORD read = 0;
  ReadConsoleOutputAttribute(reinterpret_cast<HANDLE>(screen), &attribute, 1, cell(x, y), &read);
  return attribute;
}

// The records are put in the console's input as its keyboard would make them: virtual key and
// scan code from the keyboard layout's own tables, not from the cases' expectations.
void type_key(const char* key) {
  struct Named {
    const char* name;
    WORD virtual_key;
    char character;
    DWORD state;
  };
  constexpr Named named_keys[] = {
      {"Enter", VK_RETURN, '\r', 0},
      {"Backspace", VK_BACK, '\b', 0},
      {"Escape", VK_ESCAPE, '\x1b', 0},
      {"Left", VK_LEFT, 0, ENHANCED_KEY},
      {"Ctrl+Z", 'Z', '\x1a', LEFT_CTRL_PRESSED},
  };
  WORD virtual_key = 0;
  char character = key[0];
  DWORD state = 0;
  bool found = false;
  for (const Named& named : named_keys) {
    if (std::strcmp(key, named.name) != 0) continue;
    virtual_key = named.virtual_key;
    character = named.character;
    state = named.state;
    found = true;
  }
  if (!found) {
    const SHORT scanned = VkKeyScanA(character);
    virtual_key = LOBYTE(scanned);
    if (HIBYTE(scanned) & 1) state |= SHIFT_PRESSED;
  }
  INPUT_RECORD records[2] = {};
  for (int index = 0; index < 2; ++index) {
    KEY_EVENT_RECORD& event = records[index].Event.KeyEvent;
    records[index].EventType = KEY_EVENT;
    event.bKeyDown = index == 0;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = virtual_key;
    event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
    event.uChar.AsciiChar = character;
    event.dwControlKeyState = state;
  }
  DWORD written = 0;
  WriteConsoleInputA(reinterpret_cast<HANDLE>(platform::standard_input()), records, 2, &written);
}

}  // namespace recall::contract
