// The test's hands and eyes on a console that a program opened for itself: it attaches to that
// console and, one command per line on its standard input, reads what the console shows, types
// key records into it and waits for what the test expects. Each command gets one answer line on
// standard output, "ok ...", "timeout" or "error ...", followed by the lines it announces.
//
//   attach PATH            attach to the console of the running program PATH (a Windows path);
//                          answers "ok PID"
//   screen                 "ok W H CURSOR_X CURSOR_Y WINDOW_TOP WINDOW_BOTTOM ATTRIBUTE", then
//                          the H rows of the buffer, blanks at their ends left out
//   attributes             "ok H", then per row its attributes as runs: "0f*80" or "0f*3 1e*77"
//   key VK SCAN CHAR STATE REPEAT
//                          one key press and its release, as the console's keyboard gives them
//                          (STATE in hexadecimal; with Ctrl or Shift in it, that key's own
//                          press comes first and its release last)
//   type TEXT              TEXT typed on a US keyboard: each character its key's records, with
//                          Shift around the shifted ones
//   wait-text MS TEXT      until TEXT stands on a row of the window
//   wait-gone MS TEXT      until no row of the window holds TEXT
//   wait-cursor MS X Y     until the cursor stands at (X, Y)
//   wait-input-mode MS M   until the console's input is in mode M
//   wait-input-taken MS    until the program has read every record typed so far; a key that
//                          changes nothing on the screen has then been dealt with, since the
//                          program reads a key's release only when it asks for the next key
//   wait-exit MS           until the program has ended; answers "ok EXIT_CODE"
//   buffer-size W H        make the console's buffer W x H cells, as its properties would
//   window-size W H        make the console's window W x H cells, its top row kept where the
//                          buffer allows
//   detach                 leave the console, so that it can close once the program has gone
//   wait-window-gone MS    until the console window is no more
//   protect RVA            make the page of the program's image at RVA (hexadecimal)
//                          inaccessible, so that the next instruction run from it faults
//
// Rows and texts are given as bytes 32 to 126, every other byte and the backslash as \xHH. The
// driver is of the graphical subsystem: it has no console of its own to leave first, and its
// standard streams stay the pipes the test gave it.

#include <windows.h>
// After windows.h, whose types they use.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

HANDLE commands = INVALID_HANDLE_VALUE;
HANDLE answers = INVALID_HANDLE_VALUE;

HANDLE screen = INVALID_HANDLE_VALUE;
HANDLE keyboard = INVALID_HANDLE_VALUE;
HANDLE program = nullptr;
HWND console_window = nullptr;

// How often a wait looks again.
constexpr DWORD poll_milliseconds = 10;

void answer(const std::string& text) {
  const std::string line = text + "\n";
  DWORD written = 0;
  WriteFile(answers, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool next_command(std::string& line) {
  static std::string pending;
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, end + 1);
      return true;
    }
    char chunk[4096];
    DWORD read = 0;
    if (!ReadFile(commands, chunk, sizeof chunk, &read, nullptr) || read == 0) return false;
    pending.append(chunk, read);
  }
}

// The standard handles as the test gave them: attaching to a console replaces them.
HANDLE keep(DWORD which) {
  HANDLE kept = INVALID_HANDLE_VALUE;
  DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &kept, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  return kept;
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126 && byte != '\\') {
      text.push_back(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      text += code;
    }
  }
  return text;
}

bool same_path(std::string a, std::string b) {
  for (std::string* path : {&a, &b}) {
    for (char& c : *path) {
      if (c == '/') c = '\\';
    }
  }
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The process whose image is `path`, or 0.
DWORD find_program(const std::string& path) {
  const std::string name = path.substr(path.find_last_of("\\/") + 1);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
       more = Process32Next(snapshot, &entry)) {
    if (lstrcmpiA(entry.szExeFile, name.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    char image[MAX_PATH];
    DWORD size = sizeof image;
    if (QueryFullProcessImageNameA(process, 0, image, &size) && same_path(image, path)) {
      found = entry.th32ProcessID;
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

std::string attach(const std::string& path) {
  const DWORD deadline = GetTickCount() + 30000;
  DWORD pid = 0;
  // The program may not have started yet, and while it is still inside its request for a
  // console, attaching is refused.
  for (;;) {
    if (pid == 0) pid = find_program(path);
    if (pid != 0 && AttachConsole(pid)) break;
    if (GetTickCount() > deadline) {
      return pid == 0 ? "error no process runs " + path
                      : "error cannot attach: " + std::to_string(GetLastError());
    }
    Sleep(poll_milliseconds);
  }
  program = OpenProcess(
      SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_READ, FALSE, pid);
  screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  keyboard = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  console_window = GetConsoleWindow();
  if (program == nullptr || screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) {
    return "error attached, but the program or its console cannot be opened";
  }
  return "ok " + std::to_string(pid);
}

struct Screen {
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::vector<std::string> rows;
};

bool read_screen(Screen& shown) {
  if (!GetConsoleScreenBufferInfo(screen, &shown.info)) return false;
  const int width = shown.info.dwSize.X;
  const int height = shown.info.dwSize.Y;
  // One read runs on across rows, and is far quicker than a read per row.
  std::string cells(static_cast<std::size_t>(width) * height, ' ');
  DWORD read = 0;
  if (!ReadConsoleOutputCharacterA(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                   COORD{0, 0}, &read)) {
    return false;
  }
  shown.rows.clear();
  for (int y = 0; y < height; ++y) {
    std::string row = cells.substr(static_cast<std::size_t>(y) * width, width);
    row.erase(row.find_last_not_of(' ') + 1);
    shown.rows.push_back(escaped(row));
  }
  return true;
}

std::string show_screen() {
  Screen shown;
  if (!read_screen(shown)) return "error the screen cannot be read";
  const auto& info = shown.info;
  std::string text = "ok " + std::to_string(info.dwSize.X) + " " + std::to_string(info.dwSize.Y) +
                     " " + std::to_string(info.dwCursorPosition.X) + " " +
                     std::to_string(info.dwCursorPosition.Y) + " " +
                     std::to_string(info.srWindow.Top) + " " +
                     std::to_string(info.srWindow.Bottom) + " " + std::to_string(info.wAttributes);
  for (const std::string& row : shown.rows) text += "\n" + row;
  return text;
}

std::string show_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return "error the screen cannot be read";
  const int width = info.dwSize.X;
  const int height = info.dwSize.Y;
  std::vector<WORD> attributes(static_cast<std::size_t>(width) * height);
  DWORD read = 0;
  if (!ReadConsoleOutputAttribute(screen, attributes.data(), static_cast<DWORD>(attributes.size()),
                                  COORD{0, 0}, &read)) {
    return "error the attributes cannot be read";
  }
  std::string text = "ok " + std::to_string(height);
  for (int y = 0; y < height; ++y) {
    text += "\n";
    for (int x = 0; x < width;) {
      const WORD attribute = attributes[static_cast<std::size_t>(y) * width + x];
      int run = 0;
      while (x < width && attributes[static_cast<std::size_t>(y) * width + x] == attribute) {
        ++x;
        ++run;
      }
      char piece[24];
      std::snprintf(piece, sizeof piece, "%s%02x*%d", text.back() == '\n' ? "" : " ", attribute,
                    run);
      text += piece;
    }
  }
  return text;
}

INPUT_RECORD key_record(bool down, WORD virtual_key, WORD scan, unsigned char character,
                        DWORD state, WORD repeat) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan;
  record.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(character);
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

bool send(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  return WriteConsoleInputA(keyboard, records.data(), static_cast<DWORD>(records.size()),
                            &written) &&
         written == records.size();
}

// A key's press and release; the release carries the character too, as the console's own do.
void add_key(std::vector<INPUT_RECORD>& records, WORD virtual_key, WORD scan,
             unsigned char character, DWORD state, WORD repeat) {
  records.push_back(key_record(true, virtual_key, scan, character, state, repeat));
  records.push_back(key_record(false, virtual_key, scan, character, state, 1));
}

struct KeyOfCharacter {
  WORD virtual_key;
  WORD scan;
  bool shifted;
};

// Where a character is on a US keyboard (scan code set 1).
bool key_of(char character, KeyOfCharacter& key) {
  static constexpr std::string_view digits = "1234567890";
  static constexpr std::string_view letter_rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr WORD letter_row_scans[] = {16, 30, 44};
  struct Symbol {
    char plain;
    char shifted;
    WORD virtual_key;
    WORD scan;
  };
  static constexpr Symbol symbols[] = {
      {'-', '_', VK_OEM_MINUS, 12},  {'=', '+', VK_OEM_PLUS, 13}, {'[', '{', VK_OEM_4, 26},
      {']', '}', VK_OEM_6, 27},      {';', ':', VK_OEM_1, 39},    {'\'', '"', VK_OEM_7, 40},
      {'`', '~', VK_OEM_3, 41},      {'\\', '|', VK_OEM_5, 43},   {',', '<', VK_OEM_COMMA, 51},
      {'.', '>', VK_OEM_PERIOD, 52}, {'/', '?', VK_OEM_2, 53},    {' ', ' ', VK_SPACE, 57},
  };
  static constexpr std::string_view shifted_digits = "!@#$%^&*()";
  if (const std::size_t i = digits.find(character); i != std::string_view::npos) {
    key = {static_cast<WORD>(character), static_cast<WORD>(2 + i), false};
    return true;
  }
  if (const std::size_t i = shifted_digits.find(character); i != std::string_view::npos) {
    key = {static_cast<WORD>(digits[i]), static_cast<WORD>(2 + i), true};
    return true;
  }
  const bool upper = character >= 'A' && character <= 'Z';
  const char lower = upper ? static_cast<char>(character - 'A' + 'a') : character;
  for (int row = 0; row < 3; ++row) {
    if (const std::size_t i = letter_rows[row].find(lower); i != std::string_view::npos) {
      key = {static_cast<WORD>(lower - 'a' + 'A'), static_cast<WORD>(letter_row_scans[row] + i),
             upper};
      return true;
    }
  }
  for (const Symbol& symbol : symbols) {
    if (character == symbol.plain || character == symbol.shifted) {
      key = {symbol.virtual_key, symbol.scan, character != symbol.plain};
      return true;
    }
  }
  return false;
}

std::string type_text(std::string_view text) {
  std::vector<INPUT_RECORD> records;
  for (const char character : text) {
    KeyOfCharacter key;
    if (!key_of(character, key)) return std::string("error no key types ") + character;
    const auto byte = static_cast<unsigned char>(character);
    if (key.shifted) {
      records.push_back(key_record(true, VK_SHIFT, 42, 0, SHIFT_PRESSED, 1));
      add_key(records, key.virtual_key, key.scan, byte, SHIFT_PRESSED, 1);
      records.push_back(key_record(false, VK_SHIFT, 42, 0, 0, 1));
    } else {
      add_key(records, key.virtual_key, key.scan, byte, 0, 1);
    }
  }
  return send(records) ? "ok" : "error the keys were not taken";
}

std::string type_key(const std::string& arguments) {
  unsigned virtual_key = 0, scan = 0, character = 0, state = 0, repeat = 0;
  if (std::sscanf(arguments.c_str(), "%u %u %u %x %u", &virtual_key, &scan, &character, &state,
                  &repeat) != 5) {
    return "error usage: key VK SCAN CHAR STATE(hex) REPEAT";
  }
  // A key typed with Ctrl or Shift held comes between the modifier's own press and release.
  struct Modifier {
    DWORD flag;
    WORD virtual_key;
    WORD scan;
  };
  static constexpr Modifier modifiers[] = {{LEFT_CTRL_PRESSED, VK_CONTROL, 29},
                                           {SHIFT_PRESSED, VK_SHIFT, 42}};
  std::vector<INPUT_RECORD> records;
  DWORD held = 0;
  for (const Modifier& modifier : modifiers) {
    if ((state & modifier.flag) == 0) continue;
    held |= modifier.flag;
    records.push_back(key_record(true, modifier.virtual_key, modifier.scan, 0, held, 1));
  }
  add_key(records, static_cast<WORD>(virtual_key), static_cast<WORD>(scan),
          static_cast<unsigned char>(character), state, static_cast<WORD>(repeat));
  for (const Modifier& modifier : modifiers) {
    if ((state & modifier.flag) == 0) continue;
    held &= ~modifier.flag;
    records.push_back(key_record(false, modifier.virtual_key, modifier.scan, 0, held, 1));
  }
  return send(records) ? "ok" : "error the keys were not taken";
}

// Runs `done` on the screen until it holds or `milliseconds` have passed.
template <typename Check>
std::string wait_for(const std::string& milliseconds, Check done) {
  const DWORD deadline = GetTickCount() + std::strtoul(milliseconds.c_str(), nullptr, 10);
  for (;;) {
    Screen shown;
    if (read_screen(shown) && done(shown)) return "ok";
    if (GetTickCount() > deadline) return "timeout";
    Sleep(poll_milliseconds);
  }
}

bool window_holds(const Screen& shown, const std::string& text) {
  for (int y = shown.info.srWindow.Top; y <= shown.info.srWindow.Bottom; ++y) {
    if (shown.rows[y].find(text) != std::string::npos) return true;
  }
  return false;
}

std::string wait_exit(const std::string& milliseconds) {
  const DWORD wait = std::strtoul(milliseconds.c_str(), nullptr, 10);
  if (WaitForSingleObject(program, wait) != WAIT_OBJECT_0) return "timeout";
  DWORD code = 0;
  GetExitCodeProcess(program, &code);
  return "ok " + std::to_string(code);
}

std::string wait_window_gone(const std::string& milliseconds) {
  if (console_window == nullptr) return "error no console window was seen";
  const DWORD deadline = GetTickCount() + std::strtoul(milliseconds.c_str(), nullptr, 10);
  while (IsWindow(console_window)) {
    if (GetTickCount() > deadline) return "timeout";
    Sleep(poll_milliseconds);
  }
  return "ok";
}

std::string protect(const std::string& rva_text) {
  HMODULE image = nullptr;
  DWORD needed = 0;
  if (!EnumProcessModules(program, &image, sizeof image, &needed)) {
    return "error the program's image is not found";
  }
  const std::uintptr_t rva = std::strtoull(rva_text.c_str(), nullptr, 16);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(image) + rva;
  DWORD previous = 0;
  if (!VirtualProtectEx(program, reinterpret_cast<void*>(address), 1, PAGE_NOACCESS, &previous)) {
    return "error the page cannot be protected: " + std::to_string(GetLastError());
  }
  char text[64];
  std::snprintf(text, sizeof text, "ok %llx", static_cast<unsigned long long>(address));
  return text;
}

std::string failure(const char* what) {
  return std::string("error ") + what + ": " + std::to_string(GetLastError());
}

std::string set_buffer_size(const std::string& arguments) {
  int width = 0, height = 0;
  if (std::sscanf(arguments.c_str(), "%d %d", &width, &height) != 2) {
    return "error usage: buffer-size W H";
  }
  if (!SetConsoleScreenBufferSize(screen,
                                  COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)})) {
    return failure("the buffer size was refused");
  }
  return "ok";
}

std::string set_window_size(const std::string& arguments) {
  int width = 0, height = 0;
  if (std::sscanf(arguments.c_str(), "%d %d", &width, &height) != 2) {
    return "error usage: window-size W H";
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return failure("the screen cannot be read");
  int top = info.srWindow.Top;
  if (top + height > info.dwSize.Y) top = info.dwSize.Y - height;
  if (top < 0) top = 0;
  const SMALL_RECT window = {0, static_cast<SHORT>(top), static_cast<SHORT>(width - 1),
                             static_cast<SHORT>(top + height - 1)};
  if (!SetConsoleWindowInfo(screen, TRUE, &window)) return failure("the window size was refused");
  return "ok";
}

// Handles of our own on the console would keep it, and its window, alive.
std::string detach() {
  CloseHandle(screen);
  CloseHandle(keyboard);
  screen = keyboard = INVALID_HANDLE_VALUE;
  return FreeConsole() ? "ok" : "error not attached";
}

std::string run(const std::string& line) {
  const std::size_t blank = line.find(' ');
  const std::string command = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  // Most commands take a time first, then their text.
  const std::size_t second_blank = rest.find(' ');
  const std::string first = rest.substr(0, second_blank);
  const std::string after_first =
      second_blank == std::string::npos ? "" : rest.substr(second_blank + 1);

  if (command == "attach") return attach(rest);
  if (program == nullptr) return "error not attached";
  if (command == "screen") return show_screen();
  if (command == "attributes") return show_attributes();
  if (command == "key") return type_key(rest);
  if (command == "type") return type_text(rest);
  if (command == "wait-text") {
    return wait_for(first, [&](const Screen& shown) { return window_holds(shown, after_first); });
  }
  if (command == "wait-gone") {
    return wait_for(first, [&](const Screen& shown) { return !window_holds(shown, after_first); });
  }
  if (command == "wait-cursor") {
    int x = -1, y = -1;
    std::sscanf(after_first.c_str(), "%d %d", &x, &y);
    return wait_for(first, [&](const Screen& shown) {
      return shown.info.dwCursorPosition.X == x && shown.info.dwCursorPosition.Y == y;
    });
  }
  if (command == "wait-input-mode") {
    const DWORD wanted = std::strtoul(after_first.c_str(), nullptr, 10);
    return wait_for(first, [&](const Screen&) {
      DWORD mode = 0;
      return GetConsoleMode(keyboard, &mode) && mode == wanted;
    });
  }
  if (command == "wait-input-taken") {
    return wait_for(rest, [&](const Screen&) {
      DWORD waiting = 0;
      return GetNumberOfConsoleInputEvents(keyboard, &waiting) && waiting == 0;
    });
  }
  if (command == "wait-exit") return wait_exit(rest);
  if (command == "buffer-size") return set_buffer_size(rest);
  if (command == "window-size") return set_window_size(rest);
  if (command == "detach") return detach();
  if (command == "wait-window-gone") return wait_window_gone(rest);
  if (command == "protect") return protect(rest);
  return "error unknown command: " + command;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  commands = keep(STD_INPUT_HANDLE);
  answers = keep(STD_OUTPUT_HANDLE);
  std::string line;
  while (next_command(line)) answer(run(line));
  return 0;
}
