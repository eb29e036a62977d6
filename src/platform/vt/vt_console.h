#pragma once

// The operations of platform.h that are the same for every backend whose console is a terminal
// or a terminal emulator, written once (vt_console.cpp): the console's handles and modes, the
// screen operations over a VtScreen (get_screen_info, write_cells, set_cursor_position,
// scroll_up_one_line, fill_characters, fill_attributes, read_cell_character), and the key reads
// over the backend's decoded keys (peek_console_input, read_input_record, modifier_down,
// read_console_char). The backend gives its screen, its keys, and what of the input mode it can
// make true; it sends the batch itself when the screen is presented.

#include <cstdint>

#include "platform/platform.h"
#include "platform/vt/vt_screen.h"

namespace recall::platform {

// The handles of the console, one for its screen and one for its keys, whatever the backend.
// Any numbers would do but invalid_handle; these are not those of the standard descriptors, so
// that a descriptor passed for a handle by mistake is no console.
inline constexpr Handle vt_screen_handle = 100;
inline constexpr Handle vt_input_handle = 101;

// The screen behind `handle`, or nullptr when the handle is no screen or there is no console.
VtScreen* vt_screen_of(Handle handle);

// ---- Defined by the backend ----

// The console's screen, set up at the first ask; nullptr when there is no console to have (no
// terminal to take over).
VtScreen* vt_console_screen();

// Waits for the next key press and gives it; false when the input cannot be read. Only called
// while there is a console.
bool vt_read_key(InputRecord& record);

// Gives the console's input mode the effect it has where the backend has an equivalent; echo and
// line editing have none, since the game does both itself.
void vt_apply_input_mode(std::uint32_t mode);

}  // namespace recall::platform
