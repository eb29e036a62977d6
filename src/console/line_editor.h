#pragma once

namespace recall {

// A console input whose terminal has gone fails every read at once; without a pause between
// tries the editor would spin, and without a limit it would never let the game end.
inline constexpr int line_editor_read_attempts = 5;
inline constexpr int line_editor_retry_wait_milliseconds = 100;

// Lets the player type one line at the console cursor, echoing through the screen path, with
// Backspace and Left erasing, up to screen column 78; Enter ends it without moving the cursor.
// The line becomes the pending console_line, read from its start. When the console input
// stays unreadable after a few tries, spread out in time, the line ends there and is marked as
// ending the input.
void edit_console_line();

}  // namespace recall
