#pragma once

// The operations of platform.h that are the same for every backend whose console is a terminal
// or a terminal emulator, written once (vt_console.cpp): the screen operations over a VtScreen
// (get_screen_info, write_cells, set_cursor_position, scroll_up_one_line, fill_characters,
// fill_attributes, read_cell_character), and the key reads over the backend's decoded keys
// (read_input_record, modifier_down, read_console_char). The backend says which handle is its
// screen, how it reads a key, and how a present sends the batch.

#include "platform/platform.h"
#include "platform/vt/vt_screen.h"

namespace recall::platform {

// The backend's screen behind `handle`, or nullptr when the handle is no screen (or there is
// no terminal). Defined by the backend.
VtScreen* vt_screen_of(Handle handle);

// Waits for the next key press on the backend's input behind `handle`; false when the handle is
// no console input or the input cannot be read. Defined by the backend.
bool vt_read_key(Handle handle, InputRecord& record);

// The control-key state of the last key vt_read_key gave: a terminal reports the modifiers only
// with the keys. Defined by the backend.
std::uint32_t vt_last_key_state();

}  // namespace recall::platform
