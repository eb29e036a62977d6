// Console creation, the screen buffer and console modes, straight onto kernel32.

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/native_handle.h"

namespace recall::platform {

namespace {

// A redirected standard stream: one that leads to a file or a pipe rather than to a device.
bool is_file_or_pipe(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// Cells are handed to WriteConsoleOutputA in runs of this many, so that a row of any width is
// written from a small fixed buffer (the failure report writes through here, on little stack).
constexpr int cells_per_run = 128;

SMALL_RECT row_region(int x, int y, int count) {
  SMALL_RECT region;
  region.Left = static_cast<SHORT>(x);
  region.Top = static_cast<SHORT>(y);
  region.Right = static_cast<SHORT>(x + count - 1);
  region.Bottom = static_cast<SHORT>(y);
  return region;
}

COORD coord(int x, int y) {
  return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
}

}  // namespace

bool allocate_console() {
  // A console can replace the standard handles with its own even when they were redirected
  // (Wine does); a redirected game must keep writing to its file, so those handles are put back.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const bool keep_output = is_file_or_pipe(output);
  const bool keep_input = is_file_or_pipe(input);
  if (!AllocConsole()) return false;
  if (keep_output) SetStdHandle(STD_OUTPUT_HANDLE, output);
  if (keep_input) SetStdHandle(STD_INPUT_HANDLE, input);
  return true;
}

Handle standard_output() {
  return from_native(GetStdHandle(STD_OUTPUT_HANDLE));
}
Handle standard_input() {
  return from_native(GetStdHandle(STD_INPUT_HANDLE));
}

Handle open_console_screen() {
  return from_native(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
}

// Write access too: the key reads set this handle's mode, and the console refuses a mode change
// on a handle opened for reading only.
Handle open_console_input() {
  return from_native(CreateFileA("conin$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
}

bool get_screen_info(Handle screen, ScreenInfo& info) {
  CONSOLE_SCREEN_BUFFER_INFO native_info;
  if (!GetConsoleScreenBufferInfo(native(screen), &native_info)) return false;
  info.width = native_info.dwSize.X;
  info.height = native_info.dwSize.Y;
  info.cursor_x = native_info.dwCursorPosition.X;
  info.cursor_y = native_info.dwCursorPosition.Y;
  info.attribute = native_info.wAttributes;
  info.window_top = native_info.srWindow.Top;
  info.window_height = native_info.srWindow.Bottom - native_info.srWindow.Top + 1;
  return true;
}

void write_cells(Handle screen, int x, int y, const unsigned char* characters, int count,
                 std::uint16_t attribute) {
  CHAR_INFO cells[cells_per_run];
  for (int done = 0; done < count;) {
    const int run = count - done < cells_per_run ? count - done : cells_per_run;
    for (int i = 0; i < run; ++i) {
      cells[i].Char.AsciiChar = static_cast<CHAR>(characters[done + i]);
      cells[i].Attributes = attribute;
    }
    // The console clips the region to the buffer and reports the part it wrote; a run that
    // came back shorter, or was refused, reached the last column.
    SMALL_RECT region = row_region(x + done, y, run);
    if (!WriteConsoleOutputA(native(screen), cells, coord(run, 1), coord(0, 0), &region)) return;
    if (region.Right - region.Left + 1 < run) return;
    done += run;
  }
}

bool set_cursor_position(Handle screen, int x, int y) {
  return SetConsoleCursorPosition(native(screen), coord(x, y)) != 0;
}

void scroll_up_one_line(Handle screen, std::uint16_t fill_attribute) {
  ScreenInfo info;
  if (!get_screen_info(screen, info)) return;
  // Moving rows 1..H-1 onto row 0 loses the top line just as moving the whole buffer to row -1
  // would, and is a move every console accepts (Wine refuses a destination above the buffer).
  if (info.height > 1) {
    SMALL_RECT source = {0, 1, static_cast<SHORT>(info.width - 1),
                         static_cast<SHORT>(info.height - 1)};
    CHAR_INFO fill;
    fill.Char.AsciiChar = ' ';
    fill.Attributes = fill_attribute;
    ScrollConsoleScreenBufferA(native(screen), &source, nullptr, coord(0, 0), &fill);
  }
  fill_characters(screen, 0, info.height - 1, info.width, ' ');
  fill_attributes(screen, 0, info.height - 1, info.width, fill_attribute);
}

void fill_characters(Handle screen, int x, int y, int count, unsigned char character) {
  if (count <= 0) return;
  DWORD written = 0;
  FillConsoleOutputCharacterA(native(screen), static_cast<CHAR>(character),
                              static_cast<DWORD>(count), coord(x, y), &written);
}

void fill_attributes(Handle screen, int x, int y, int count, std::uint16_t attribute) {
  if (count <= 0) return;
  DWORD written = 0;
  FillConsoleOutputAttribute(native(screen), attribute, static_cast<DWORD>(count), coord(x, y),
                             &written);
}

int read_cell_character(Handle screen, int x, int y) {
  // The console reads on across rows, and reads nothing from a start outside the buffer; the
  // bounds are checked first all the same, since Wine and Windows may differ in how they refuse.
  ScreenInfo info;
  if (!get_screen_info(screen, info)) return cell_outside;
  if (x < 0 || y < 0 || x >= info.width || y >= info.height) return cell_outside;
  CHAR character = 0;
  DWORD read = 0;
  if (!ReadConsoleOutputCharacterA(native(screen), &character, 1, coord(x, y), &read) ||
      read != 1) {
    return cell_not_known;
  }
  return static_cast<unsigned char>(character);
}

void present_screen(Handle) {}

bool get_console_mode(Handle handle, std::uint32_t& mode) {
  DWORD native_mode = 0;
  if (!GetConsoleMode(native(handle), &native_mode)) return false;
  mode = native_mode;
  return true;
}

bool set_console_mode(Handle handle, std::uint32_t mode) {
  return SetConsoleMode(native(handle), mode) != 0;
}

}  // namespace recall::platform
