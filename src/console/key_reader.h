#pragma once

// Key codes, as await_key and the line editor see them: a key that gives a character is that
// character (1..255); any other key is 256 plus its scan code plus 256 for Ctrl, 512 for Shift
// and 1024 for Alt; -1 means the console input could not be read.

namespace recall {

inline constexpr int key_backspace = 8;
inline constexpr int key_line_feed = 10;
inline constexpr int key_carriage_return = 13;
inline constexpr int key_ctrl_z = 26;
inline constexpr int key_keypad_enter = 256 + 28;
inline constexpr int key_left_arrow = 256 + 75;
inline constexpr int key_unreadable = -1;

// One code per call, from the console's input buffer ("conin$", opened at the first call and
// kept) whatever standard input is. A key that gives a character yields it; any other key
// yields 0 and then its scan code; a key event repeated r times yields its code or codes r
// times, across calls. Shift, Ctrl or Alt alone, key releases and other events are skipped.
// -1 when a read fails, with what was pending left as it was. The console input is in mode 0
// for the call's duration and back in the mode it was found in afterwards.
int read_key_code();

// The next key's code as await_key gives it, without setting the console up; the modifier
// keys are looked at when the code is formed.
int next_key_code();

}  // namespace recall
