#pragma once

// The screen operations of platform.h over a VtScreen, written once for every backend whose
// console is a terminal or a terminal emulator: get_screen_info, write_cells,
// set_cursor_position, scroll_up_one_line, fill_characters, fill_attributes and
// read_cell_character (vt_console.cpp). The backend says which handle is its screen, and how a
// present sends the batch.

#include "platform/platform.h"
#include "platform/vt/vt_screen.h"

namespace recall::platform {

// The backend's screen behind `handle`, or nullptr when the handle is no screen (or there is
// no terminal). Defined by the backend.
VtScreen* vt_screen_of(Handle handle);

}  // namespace recall::platform
