#pragma once

// What the contract tests need beyond platform.h, implemented once per backend: a console in a
// known state, and a way to read cells back (the program itself never reads them).

#include <cstdint>

#include "platform/platform.h"

namespace recall::contract {

// The console screen, every cell a space in the current attribute, the cursor at (0, 0). Its
// size is whatever the backend's console has; the tests read it with get_screen_info.
platform::Handle prepare_screen();

// The console's input buffer, in the mode the console starts with.
platform::Handle prepare_input();

// Null when the console is one the test asked for and was given: only such a console has a
// buffer of its own size, taller than its window, that a player can resize. Otherwise why it
// has not, for the cases that cannot run to say: it was there before the test (a terminal's,
// under Wine), or it is a terminal, whose buffer is its window.
const char* why_no_console_of_its_own();

// Gives the console's buffer a new size, as a player does in the console's properties (its
// window made smaller first where it would not fit). False where the console cannot be given
// one. The next prepare_screen gives the console back the size it had.
bool resize_buffer(platform::Handle screen, int width, int height);

unsigned char character_at(platform::Handle screen, int x, int y);
std::uint16_t attribute_at(platform::Handle screen, int x, int y);

// A key pressed and released on the console's keyboard, as a person types it: "7", "a", "A"
// (with Shift), "Ctrl+Z", or one of "Enter", "Backspace", "Escape", "Left". What reaches the
// console is what its keyboard gives for the key: records made by the keyboard's own tables,
// or on a terminal the bytes its emulator sends.
void type_key(const char* key);

}  // namespace recall::contract
