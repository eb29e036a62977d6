#pragma once

// The one header that knows an operating system exists. Every operation is named for what the
// portable console, lifecycle and game logic need, and documented with exactly the behaviour
// that logic relies on. The Windows console functions define that behaviour; the terminal
// backend, the page's and the in-memory console used by the tests reproduce it.
//
// Four implementations exist: src/platform/win32, src/platform/posix, src/platform/web and
// tests/support/fake_console. An executable links exactly one of them.
//
// None of these operations throws, and none reports a failure other than through its result.

#include <cstddef>
#include <cstdint>

namespace recall::platform {

// An opaque handle on a console screen, a console input, or a standard stream as found at start.
using Handle = std::intptr_t;
inline constexpr Handle invalid_handle = -1;

// Console modes, with their Windows values.
inline constexpr std::uint32_t input_processed = 0x1;  // Ctrl+C is the break signal, not a key
inline constexpr std::uint32_t input_line = 0x2;       // the console edits lines itself
inline constexpr std::uint32_t input_echo = 0x4;       // the console echoes typed characters
inline constexpr std::uint32_t output_processed = 0x1;
inline constexpr std::uint32_t output_wrap_at_eol = 0x2;

// ---- Console creation and handles ------------------------------------------------------------

// Asks for a new console for the process. True when one was created; false when the process
// already has one (or none can be had). The standard handles may change as a result.
bool allocate_console();

// The standard output and standard input handles as they are now.
Handle standard_output();
Handle standard_input();

// The console's active screen, opened for reading and writing, shared for writing only, as an
// existing device ("CONOUT$"). invalid_handle when there is none.
Handle open_console_screen();

// The console's input buffer, whatever standard input is, opened for reading and writing (so
// that its mode can be set), shared for reading, as an existing device ("conin$").
// invalid_handle when there is none.
Handle open_console_input();

// ---- Screen ----------------------------------------------------------------------------------

// A screen buffer of width x height cells; the cursor and the window are counted from 0.
struct ScreenInfo {
  int width = 0;
  int height = 0;
  int cursor_x = 0;
  int cursor_y = 0;
  std::uint16_t attribute = 0;  // the attribute that new text is written in
  int window_top = 0;           // first buffer line shown in the window
  int window_height = 0;        // lines shown in the window
};

// Succeeds only on a console screen. Never waits and never writes: a backend that learns its
// size and cursor from the console itself (a terminal, after a resize) does so in present_screen
// and while read_input_record waits, so that what it reports stays the same through a text.
bool get_screen_info(Handle screen, ScreenInfo& info);

// Writes `count` cells (character, attribute) into the row `y` from column `x` rightwards.
// Cells beyond the buffer's last column are not written. The cursor does not move.
void write_cells(Handle screen, int x, int y, const unsigned char* characters, int count,
                 std::uint16_t attribute);

// Moves the cursor. A position outside the buffer is refused (false) and the cursor stays
// where it was. The window follows the cursor so that the cursor's line is shown.
bool set_cursor_position(Handle screen, int x, int y);

// Moves the contents of the whole buffer up by one line, losing the top line, and fills the
// bottom line with spaces in `fill_attribute`. The cursor does not move.
void scroll_up_one_line(Handle screen, std::uint16_t fill_attribute);

// Fill `count` cells from (x, y), continuing on the next line at the end of a line, with one
// character or with one attribute; nothing is written past the end of the buffer.
void fill_characters(Handle screen, int x, int y, int count, unsigned char character);
void fill_attributes(Handle screen, int x, int y, int count, std::uint16_t attribute);

// What read_cell_character gives for a cell it cannot read: one outside the buffer (also when
// `screen` is no console screen), and one inside it whose character the console cannot tell.
inline constexpr int cell_outside = -1;
inline constexpr int cell_not_known = -2;

// The character (0..255) that the cell at (x, y) holds now: as write_cells or fill_characters
// left it, moved by scroll_up_one_line, or as the console itself left it (a Windows console
// whose buffer is made smaller keeps its top rows and left columns and loses the others; a
// terminal may move its rows). cell_outside for a position outside the buffer as it is now.
// cell_not_known where the console cannot tell: only a backend that keeps a model of the
// screen for itself gives it, before the whole buffer has first been blanked cell by cell and
// after every change of the console's size until the next such blank; a console that can read
// its cells back never does. The cursor does not move and nothing is shown.
int read_cell_character(Handle screen, int x, int y);

// Makes everything written to the screen so far visible. The Windows console shows each write
// at once, so there it does nothing; a backend that batches its output sends it here, and then
// learns the console's size and cursor anew if they may have changed (which can wait for the
// console's answer). The
// console logic calls it once at the end of every text it writes (however many pieces a long
// text goes in), every clear and every erase in the line editor.
void present_screen(Handle screen);

// ---- Modes -----------------------------------------------------------------------------------

// Fail on a handle that is not a console.
bool get_console_mode(Handle handle, std::uint32_t& mode);
bool set_console_mode(Handle handle, std::uint32_t mode);

// ---- Keyboard --------------------------------------------------------------------------------

// Control-key state flags of a key event, with their Windows values.
inline constexpr std::uint32_t right_alt_pressed = 0x1;
inline constexpr std::uint32_t left_alt_pressed = 0x2;
inline constexpr std::uint32_t right_ctrl_pressed = 0x4;
inline constexpr std::uint32_t left_ctrl_pressed = 0x8;
inline constexpr std::uint32_t shift_pressed = 0x10;
inline constexpr std::uint32_t enhanced_key = 0x100;

// Virtual key codes the logic looks at.
inline constexpr int vk_shift = 16;
inline constexpr int vk_control = 17;
inline constexpr int vk_menu = 18;  // Alt

struct InputRecord {
  enum class Kind { Key, Mouse, Focus, Menu, Size };
  Kind kind = Kind::Key;
  // Meaningful for Kind::Key only.
  bool key_down = false;
  int repeat_count = 1;  // at least 1
  int virtual_key = 0;
  int scan_code = 0;            // PC keyboard scan code set 1, 16 bits
  unsigned char character = 0;  // 0 when the key gives none
  std::uint32_t control_key_state = 0;
};

// Succeeds only on a console input: looks at up to one waiting record without removing it.
// True whether or not a record was waiting.
bool peek_console_input(Handle input);

// Waits for one input record and removes it. False when the input cannot be read.
bool read_input_record(Handle input, InputRecord& record);

enum class Modifier { Ctrl, Shift, Alt };

// Whether the modifier key is down: on Windows at the moment of the call; where the console
// reports modifiers only with the keys (a terminal), as they were with the last key read.
bool modifier_down(Modifier modifier);

// Reads one character from a console input in its current mode (in mode 0 it returns as soon as
// one character is typed) and returns it, 0..255. Returns -1 at once when `input` is not a
// console input or the read fails.
int read_console_char(Handle input);

// ---- Standard streams ------------------------------------------------------------------------

// The bytes of the standard output stream, as they are, for a standard output that is not the
// console; the console logic does the buffering and the text convention. A failed write is not
// reported: what it could not write is lost.
void write_standard_output_bytes(const char* bytes, std::size_t count);

// Reads at most `capacity` bytes of the standard input stream, waiting until at least one comes;
// the number read, or 0 at the end of the stream or when it fails.
std::size_t read_standard_input_bytes(char* bytes, std::size_t capacity);

// What a line feed is in a text stream of this platform: "\r\n" on Windows, "\n" on POSIX.
const char* text_line_end();

// ---- Clock -----------------------------------------------------------------------------------

// Milliseconds since the system started, wrapping at 2^32.
std::uint32_t tick_count();

struct LocalTime {
  int year = 0;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

// The local wall-clock time.
LocalTime local_time();

void sleep_milliseconds(int milliseconds);

// ---- Process ---------------------------------------------------------------------------------

// Creates (or empties) the file `name` in the current working directory and writes `count`
// bytes of text to it, each line feed in the platform's text convention, then closes it.
// False when the file cannot be created or written. Allocates no memory. Where the platform can
// (POSIX), an earlier file of that name is replaced only by a whole new one, and no file other
// than the report's own is ever written.
bool write_report_file(const char* name, const char* text, std::size_t count);

// Installs `handler` as the handler of last resort for machine-level faults (access violations,
// stack overflow, illegal instructions, ...), replacing any handler installed before. The
// handler is run on the faulting thread with enough stack to write a report, and never returns.
void install_fault_handler(void (*handler)());

// Gives back to the operating system the memory the allocator holds for reuse.
void release_memory_reserves();

// Ends the process with `status` as its exit code. Does not flush the standard output stream
// (the caller does); leaves a terminal in the state it was found in.
[[noreturn]] void exit_process(int status);

}  // namespace recall::platform
