#pragma once

#include <string_view>

namespace recall {

// The screen path without making its result visible: for callers that write several things and
// show them at once (a long text in pieces, an erased character and the cursor moves around it).
void put_screen_text(std::string_view text);

// Shows everything the screen path has written so far.
void present_console_screen();

}  // namespace recall
