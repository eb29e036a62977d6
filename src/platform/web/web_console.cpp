// The console functions over the emulator on the page. The page is the console the game opens
// for itself, as a double-clicked recall.exe does: it is there from the first request, and the
// game's failure reports pause on it.

#include "platform/web/web_console.h"

#include <string_view>

#include "platform/platform.h"
#include "platform/vt/vt_console.h"
#include "platform/vt/vt_screen.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_page.h"

namespace recall::platform {
namespace {

// What a Windows console ends a process with after the break key.
constexpr int break_status = static_cast<int>(0xC000013Au);

struct PageConsole {
  bool allocated = false;
  bool started = false;
  // Processed input, as a console starts with: Ctrl+C is the break key.
  bool break_key_on = true;
};

PageConsole console;
VtScreen screen_model;

void spill_to_page(std::string_view bytes) {
  write_to_page(bytes.data(), bytes.size());
}

bool is_break(const InputRecord& record) {
  const bool ctrl = (record.control_key_state & (left_ctrl_pressed | right_ctrl_pressed)) != 0;
  return ctrl && record.virtual_key == 'C' && console.break_key_on;
}

}  // namespace

// The emulator starts empty with its cursor at the top left, and keeps its 80 x 25 cells
// whatever the window's size (the page scales or scrolls it instead), so the model never learns
// a new size.
VtScreen* vt_console_screen() {
  if (!console.started) {
    console.started = true;
    vt_start(screen_model, page_columns, page_rows, 0, 0);
    screen_model.batch.spill = spill_to_page;
  }
  return &screen_model;
}

bool vt_read_key(InputRecord& record) {
  PageKey typed;
  while (read_page_key(typed)) {
    if (!key_record_from_page(typed.code, typed.key, typed.modifiers, record)) continue;
    if (is_break(record)) {
      present_screen(vt_screen_handle);
      end_on_page(break_status);
    }
    return true;
  }
  return false;
}

// Processed input decides whether Ctrl+C is the break key.
void vt_apply_input_mode(std::uint32_t mode) {
  console.break_key_on = (mode & input_processed) != 0;
}

void send_page_screen() {
  if (console.started) present_screen(vt_screen_handle);
}

bool allocate_console() {
  if (console.allocated) return false;
  console.allocated = true;
  return true;
}

Handle standard_output() {
  return vt_screen_handle;
}

Handle standard_input() {
  return vt_input_handle;
}

void present_screen(Handle handle) {
  VtScreen* shown = vt_screen_of(handle);
  if (shown == nullptr) return;
  const std::string_view batch = vt_take_batch(*shown);
  write_to_page(batch.data(), batch.size());
}

}  // namespace recall::platform
