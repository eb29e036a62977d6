#pragma once

// An in-memory console behind every operation of platform.h, behaving as the Windows console
// does for what the program relies on. A test sets the fields of `console()` (or calls the
// helpers below), runs the code under test, and reads the screen, the streams and the counters
// back. Call `reset()` at the start of every test case.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_state.h"
#include "platform/platform.h"

namespace recall::fake {

// Thrown by exit_process, so that a test can catch the end of the program.
struct ProcessExit {
  int status;
};

// Thrown when the code under test waits for input that the test has not scripted: a real
// console would block there for ever.
struct WouldBlock {};

// What run_to_exit gives when the code under test did not end the program: it stopped to wait
// for input nobody scripted, or it returned.
inline constexpr int waiting_for_input = -1;
inline constexpr int returned_without_exit = -2;

// Runs `body` as the program would run it; the exit status it ends with, or one of the two
// values above.
template <typename Body>
int run_to_exit(Body&& body) {
  try {
    body();
  } catch (const ProcessExit& exit) {
    return exit.status;
  } catch (const WouldBlock&) {
    return waiting_for_input;
  }
  return returned_without_exit;
}

// The handles the fake hands out. The two screen handles name the same buffer, and the two
// input handles the same input queue, as on Windows.
inline constexpr platform::Handle no_handle = 0;  // a standard handle of a process with no console
inline constexpr platform::Handle standard_screen = 101;
inline constexpr platform::Handle conout_screen = 102;
inline constexpr platform::Handle standard_console_input = 103;
inline constexpr platform::Handle conin_input = 104;
inline constexpr platform::Handle redirected_output = 105;
inline constexpr platform::Handle redirected_input = 106;

inline constexpr std::uint16_t default_attribute = 0x07;
inline constexpr std::uint32_t default_input_mode = 0x1F7;
inline constexpr std::uint32_t default_output_mode = 0x3;

struct Cell {
  unsigned char character = ' ';
  std::uint16_t attribute = default_attribute;
};

struct FakeConsole {
  // ---- How the process starts (set before the code under test runs) ----
  bool console_existed = false;  // allocate_console is refused: the process has a console
  bool output_redirected = false;
  bool input_redirected = false;

  // ---- The console ----
  bool allocated = false;  // allocate_console gave the process a new console
  int width = 0;
  int height = 0;
  int window_height = 0;
  std::vector<Cell> cells;  // row after row
  int cursor_x = 0;
  int cursor_y = 0;
  int window_top = 0;
  std::uint16_t attribute = default_attribute;
  std::uint32_t input_mode = default_input_mode;
  std::uint32_t output_mode = default_output_mode;
  // False: what the cells hold cannot be read back, as on a terminal whose size has changed.
  bool cells_known = true;

  // ---- Keyboard ----
  std::deque<platform::InputRecord> input;
  int failing_reads = 0;      // this many coming reads of the console input fail
  bool input_broken = false;  // every read of the console input fails
  // The terminal goes away once the scripted input is used up: reads then fail instead of
  // waiting.
  bool input_gone_when_empty = false;
  bool ctrl_down = false;
  bool shift_down = false;
  bool alt_down = false;
  // Called when a read finds no record waiting, so that a test can answer what is on the screen
  // at that moment, as a player would. Whatever it leaves queued is read; if it queues nothing,
  // the read throws WouldBlock.
  std::function<void()> when_input_needed;
  // Called once, the next time the standard output or input handle is asked for, before it is
  // given: where a failure during the console set-up happens, whose report comes back through
  // the set-up.
  std::function<void()> when_standard_output_asked;
  std::function<void()> when_standard_input_asked;

  // ---- Redirected streams (POSIX text convention: a line feed stays a line feed) ----
  std::string standard_output_file;                 // what has reached the file
  std::vector<std::size_t> standard_output_writes;  // the size of every write to it
  const char* text_line_end = "\n";                 // "\r\n" for a Windows-like stream
  std::string standard_input_bytes;
  std::size_t standard_input_position = 0;
  // The most one read gives, as a pipe whose bytes come one at a time does: what the program
  // has not taken is then still in standard_input_bytes.
  std::size_t standard_input_chunk = 1;

  // ---- Clock ----
  std::uint32_t ticks = 0;  // sleeping advances it
  platform::LocalTime time{};

  // ---- Process ----
  std::map<std::string, std::string, std::less<>> report_files;
  bool report_files_fail = false;
  void (*fault_handler)() = nullptr;
  int memory_releases = 0;
  std::optional<int> exit_status;

  // ---- Counters ----
  int screen_info_reads = 0;  // every get_screen_info, which is how the cursor is read
  int rows_written = 0;       // write_cells calls
  // Writes and fills that began outside the buffer. (A row's excess past its last column is cut
  // off, as the platform promises, and not counted.)
  int writes_begun_outside = 0;
  int scrolls = 0;
  int presents = 0;
  int console_screen_opens = 0;
  int console_input_opens = 0;
  int input_reads = 0;  // read_input_record and read_console_char, failed ones included
  int failed_input_reads = 0;
  std::vector<std::uint32_t> input_modes_at_reads;
  int sleeps = 0;
  int slept_milliseconds = 0;
};

FakeConsole& console();

// Puts the fake back to its initial state: no console yet (allocate_console will create one),
// an 80 x 25 buffer with a window of the same height, nothing redirected, no input.
void reset_fake_console();

// Puts the fake and every record of the console subsystem back to their initial state.
inline void reset() {
  reset_fake_console();
  reset_console_records();
}

// A new, blank buffer of width x height cells and a window of `window_height` lines, the
// cursor at the top left.
void set_screen_size(int width, int height, int window_height);

// Gives the buffer a new size as a Windows console does when its size is set: the top rows and
// left columns are kept (blank cells are added where it grows), and a cursor past the new end
// moves onto the last row or column, keeping its other coordinate. The window is fitted in.
void resize_buffer_keeping_top(int width, int height);

// Makes the buffer `height` rows tall as a terminal does when its window loses rows at the
// bottom: the rows move up so that the cursor's row is kept, at most onto the last row, and
// the cursor moves with them.
void shrink_buffer_keeping_cursor_row(int height);

// ---- Reading the screen back ----

const Cell& cell_at(int x, int y);
// The row's characters, all `width` of them.
std::string screen_row(int y);
// Every row of the buffer, with its trailing blanks removed.
std::vector<std::string> screen_lines();

// ---- Scripting the keyboard ----

void push_record(const platform::InputRecord& record);

// A key that gives `character`, pressed (with `repeat_count`) and released. Upper-case letters
// and shifted symbols carry the Shift state and control characters 1..26 the Ctrl state, as
// the keyboard would give them.
void type_key(unsigned char character, int repeat_count = 1);
void type_text(std::string_view text);

// A key that gives no character (or one of the enhanced block), pressed and released.
void type_special_key(int scan_code, int virtual_key, bool enhanced, int repeat_count = 1,
                      unsigned char character = 0);

void type_enter();
void type_keypad_enter();  // enhanced, character 13
void type_backspace();
void type_left_arrow();  // enhanced
void type_ctrl_z();

// Shift, Ctrl or Alt pressed and released on its own.
void type_lone_modifier(platform::Modifier modifier);

}  // namespace recall::fake
