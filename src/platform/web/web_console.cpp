// The console functions over the emulator on the page. The page is the console the game opens
// for itself, as a double-clicked recall.exe does: it is there from the first request, and the
// game's failure reports pause on it.

#include <string_view>

#include "platform/platform.h"
#include "platform/vt/vt_console.h"
#include "platform/vt/vt_screen.h"
#include "platform/web/web_console.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_page.h"

namespace recall::platform {
namespace {

constexpr Handle page_screen_handle = 200;
constexpr Handle page_input_handle = 201;

// What a Windows console ends a process with after the break key.
constexpr int break_status = static_cast<int>(0xC000013Au);

struct PageConsole {
  bool allocated = false;
  bool started = false;
  std::uint32_t input_mode = input_processed | input_line | input_echo;
  std::uint32_t output_mode = output_processed | output_wrap_at_eol;
  std::uint32_t last_key_state = 0;
};

PageConsole console;
VtScreen screen_model;

void spill_to_page(std::string_view bytes) {
  write_to_page(bytes.data(), bytes.size());
}

// The emulator starts empty with its cursor at the top left, and keeps its 80 x 25 cells
// whatever the window's size (the page scales or scrolls it instead), so the model never learns
// a new size.
VtScreen& screen() {
  if (!console.started) {
    console.started = true;
    vt_start(screen_model, page_columns, page_rows, 0, 0);
    screen_model.batch.spill = spill_to_page;
  }
  return screen_model;
}

bool is_screen(Handle handle) {
  return handle == page_screen_handle;
}

bool is_input(Handle handle) {
  return handle == page_input_handle;
}

bool is_break(const InputRecord& record) {
  const bool ctrl = (record.control_key_state & (left_ctrl_pressed | right_ctrl_pressed)) != 0;
  return ctrl && record.virtual_key == 'C' && (console.input_mode & input_processed) != 0;
}

bool next_key(InputRecord& record) {
  PageKey typed;
  while (read_page_key(typed)) {
    if (!key_record_from_page(typed.code, typed.key, typed.modifiers, record)) continue;
    console.last_key_state = record.control_key_state;
    if (is_break(record)) {
      present_screen(page_screen_handle);
      end_on_page(break_status);
    }
    return true;
  }
  return false;
}

}  // namespace

VtScreen* vt_screen_of(Handle handle) {
  return is_screen(handle) ? &screen() : nullptr;
}

void send_page_screen() {
  if (console.started) present_screen(page_screen_handle);
}

bool allocate_console() {
  if (console.allocated) return false;
  console.allocated = true;
  return true;
}

Handle standard_output() {
  return page_screen_handle;
}

Handle standard_input() {
  return page_input_handle;
}

Handle open_console_screen() {
  return page_screen_handle;
}

Handle open_console_input() {
  return page_input_handle;
}

void present_screen(Handle handle) {
  if (!is_screen(handle)) return;
  const std::string_view batch = vt_take_batch(screen());
  write_to_page(batch.data(), batch.size());
}

bool get_console_mode(Handle handle, std::uint32_t& mode) {
  if (is_input(handle)) {
    mode = console.input_mode;
    return true;
  }
  if (is_screen(handle)) {
    mode = console.output_mode;
    return true;
  }
  return false;
}

// Echo and line editing stay the game's own whatever the mode says; processed input decides
// whether Ctrl+C is the break key.
bool set_console_mode(Handle handle, std::uint32_t mode) {
  if (is_input(handle)) {
    console.input_mode = mode;
    return true;
  }
  if (is_screen(handle)) {
    console.output_mode = mode;
    return true;
  }
  return false;
}

bool peek_console_input(Handle input) {
  return is_input(input);
}

bool vt_read_key(Handle input, InputRecord& record) {
  return is_input(input) && next_key(record);
}

std::uint32_t vt_last_key_state() {
  return console.last_key_state;
}

}  // namespace recall::platform
