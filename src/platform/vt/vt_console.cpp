#include "platform/vt/vt_console.h"

namespace recall::platform {
namespace {

struct VtConsole {
  // A console's modes as a Windows console starts them; only what vt_apply_input_mode makes of
  // the input mode reaches the terminal.
  std::uint32_t input_mode = input_processed | input_line | input_echo;
  std::uint32_t output_mode = output_processed | output_wrap_at_eol;
  // A terminal reports the modifiers only with the keys: what the last key came with.
  std::uint32_t last_key_state = 0;
};

VtConsole console;

bool is_input(Handle handle) {
  return handle == vt_input_handle && vt_console_screen() != nullptr;
}

bool read_key(Handle input, InputRecord& record) {
  if (!is_input(input) || !vt_read_key(record)) return false;
  console.last_key_state = record.control_key_state;
  return true;
}

}  // namespace

VtScreen* vt_screen_of(Handle handle) {
  return handle == vt_screen_handle ? vt_console_screen() : nullptr;
}

Handle open_console_screen() {
  return vt_console_screen() != nullptr ? vt_screen_handle : invalid_handle;
}

Handle open_console_input() {
  return vt_console_screen() != nullptr ? vt_input_handle : invalid_handle;
}

bool get_console_mode(Handle handle, std::uint32_t& mode) {
  if (is_input(handle)) {
    mode = console.input_mode;
    return true;
  }
  if (vt_screen_of(handle) != nullptr) {
    mode = console.output_mode;
    return true;
  }
  return false;
}

bool set_console_mode(Handle handle, std::uint32_t mode) {
  if (is_input(handle)) {
    console.input_mode = mode;
    vt_apply_input_mode(mode);
    return true;
  }
  if (vt_screen_of(handle) != nullptr) {
    console.output_mode = mode;
    return true;
  }
  return false;
}

// The model only, never the terminal: a backend learns its size and cursor when it presents
// and while a key is awaited, so that a text is laid out on one size and sent in one piece.
bool get_screen_info(Handle handle, ScreenInfo& info) {
  const VtScreen* shown = vt_screen_of(handle);
  if (shown == nullptr) return false;
  info.width = shown->width;
  info.height = shown->height;
  info.cursor_x = shown->cursor_x;
  info.cursor_y = shown->cursor_y;
  // What the terminal shows new text in: its own colours.
  info.attribute = vt_default_attribute;
  info.window_top = 0;
  info.window_height = shown->height;
  return true;
}

void write_cells(Handle handle, int x, int y, const unsigned char* characters, int count,
                 std::uint16_t attribute) {
  if (VtScreen* screen = vt_screen_of(handle)) {
    vt_write_cells(*screen, x, y, characters, count, attribute);
  }
}

bool set_cursor_position(Handle handle, int x, int y) {
  VtScreen* screen = vt_screen_of(handle);
  return screen != nullptr && vt_move_cursor(*screen, x, y);
}

void scroll_up_one_line(Handle handle, std::uint16_t fill_attribute) {
  if (VtScreen* screen = vt_screen_of(handle)) vt_scroll_up(*screen, fill_attribute);
}

void fill_characters(Handle handle, int x, int y, int count, unsigned char character) {
  if (VtScreen* screen = vt_screen_of(handle)) vt_fill_characters(*screen, x, y, count, character);
}

void fill_attributes(Handle handle, int x, int y, int count, std::uint16_t attribute) {
  if (VtScreen* screen = vt_screen_of(handle)) vt_fill_attributes(*screen, x, y, count, attribute);
}

int read_cell_character(Handle handle, int x, int y) {
  VtScreen* screen = vt_screen_of(handle);
  return screen != nullptr ? vt_read_cell(*screen, x, y) : cell_outside;
}

bool peek_console_input(Handle input) {
  return is_input(input);
}

bool read_input_record(Handle input, InputRecord& record) {
  return read_key(input, record);
}

bool modifier_down(Modifier modifier) {
  const std::uint32_t state = console.last_key_state;
  switch (modifier) {
    case Modifier::Ctrl:
      return (state & (left_ctrl_pressed | right_ctrl_pressed)) != 0;
    case Modifier::Shift:
      return (state & shift_pressed) != 0;
    case Modifier::Alt:
      return (state & (left_alt_pressed | right_alt_pressed)) != 0;
  }
  return false;
}

// As in input mode 0: the first key that gives a character ends the read. Keys that give none
// are passed over.
int read_console_char(Handle input) {
  InputRecord record;
  while (read_key(input, record)) {
    if (record.character != 0) return record.character;
  }
  return -1;
}

}  // namespace recall::platform
