#pragma once

// What the console subsystem offers the rest of the program. The console is set up lazily by
// the first operation that needs it and is never released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/value.h"

namespace recall {

// ---- Output ----------------------------------------------------------------------------------

// Runs the console set-up the first time; does nothing afterwards.
void ensure_console();

// Sets the console up if need be, then tells whether the process already had a console (the
// request for a new one was refused).
bool console_preexisting();

// Writes a text (or a single character code, which counts as a one-character text) to standard
// output: through the screen path when standard output is the console, otherwise to the
// buffered standard output stream. An empty text writes nothing and sets nothing up.
void write_text(const Value& text);
void write_text(std::string_view text);

// Writes on the console screen, whatever standard output is.
void write_error_text(std::string_view text);

// The screen path itself.
void write_screen_text(std::string_view text);

// Blanks the whole screen buffer and puts the cursor at the top left.
void clear_console();

// Line and column count from 1. False when the console refused the position (one outside
// the buffer): the cursor then stays where it was.
bool set_cursor(int line, int column);
struct CursorPosition {
  int line;
  int column;
};
CursorPosition cursor_position();

// Sets the console screen's output mode to processed output with wrapping at the line's end.
void restore_output_mode();

// ---- Input -----------------------------------------------------------------------------------

// Waits for one key press on the console and returns its key code; -1 when the console input
// cannot be read.
int await_key();

// The next line of standard input, one byte per character, with its line feed when it has
// one; nothing when standard input ended before the line's first character (the end-of-input
// mark). A line is held as bytes, not as a text Value: a text takes far more memory.
std::optional<std::string> read_line();

// The next character of standard input (0..255), or -1 for end of input.
int read_input_char();

// True once standard input has ended for good: a redirected stream at its end, or a console
// input that can no longer be read. A single end-of-input event at the console, or a byte 26 in
// a stream, is not that.
bool input_ended_for_good();

// Sets the console mode of standard input as found at set-up (0: no processing, no line input,
// no echo). A failure, for instance because that input is no console, is ignored.
void set_input_mode(std::uint32_t mode);

// Reads one character from the console input as standard input was found at set-up, in the
// input's current mode; returns at once when that input is not a console.
int read_char();

}  // namespace recall
