#pragma once

// The screen path: texts as rows of cells at the console cursor, wrapped at the line's width,
// the buffer scrolled at its last line. What the rest of the program uses of it is in
// console.h; these are for the console subsystem's own parts.

#include <string_view>

namespace recall {

// The screen path without making its result visible: for callers that write several things and
// show them at once (a long text in pieces, an erased character and the cursor moves around it).
void put_screen_text(std::string_view text);

// How many columns a line of the screen path takes now: the width found at set-up, or fewer
// once the buffer has become narrower than that (a terminal window made smaller), since cells
// past the buffer's last column are never shown.
int line_width();

// Shows everything the screen path has written so far.
void present_console_screen();

// The character code that the screen shows at (line, column), counted from 1, or one of the
// platform's cell_outside and cell_not_known.
int screen_character(int line, int column);

}  // namespace recall
