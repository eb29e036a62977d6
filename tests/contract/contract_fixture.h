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

// The console is one the test asked for and was given, not one that was there before it (a
// terminal's): only such a console has a buffer of its own size, taller than its window.
bool console_is_own();

// Gives the console's buffer a new size, as a player does in the console's properties (its
// window made smaller first where it would not fit). False where the console cannot be given
// one. The next prepare_screen gives the console back the size it had.
bool resize_buffer(platform::Handle screen, int width, int height);

unsigned char character_at(platform::Handle screen, int x, int y);
std::uint16_t attribute_at(platform::Handle screen, int x, int y);

}  // namespace recall::contract
