/*
 * Runs the contract cases against an in-memory console, with keys and cell reads going straight to
 * the fake. Both prepare functions reset it before allocating a console, so a case starts without
 * what an earlier one left. The handles passed in are ignored, since there is a single fake
 * console behind them.
 */
#include <cstring>

#include "contract_fixture.h"
#include "support/fake_console.h"

namespace recall::contract {

platform::Handle prepare_screen() {
  fake::reset_fake_console();
  // Taller than its window, so that the window has somewhere to follow the cursor to.
  fake::set_screen_size(40, 12, 5);
  platform::allocate_console();
  return platform::standard_output();
}

platform::Handle prepare_input() {
  fake::reset_fake_console();
  platform::allocate_console();
  return platform::standard_input();
}

const char* why_no_console_of_its_own() {
  return nullptr;
}

bool resize_buffer(platform::Handle, int width, int height) {
  fake::resize_buffer_keeping_top(width, height);
  return true;
}

unsigned char character_at(platform::Handle, int x, int y) {
  return fake::cell_at(x, y).character;
}

std::uint16_t attribute_at(platform::Handle, int x, int y) {
  return fake::cell_at(x, y).attribute;
}

void type_key(const char* key) {
  if (std::strcmp(key, "Enter") == 0) return fake::type_enter();
  if (std::strcmp(key, "Backspace") == 0) return fake::type_backspace();
  if (std::strcmp(key, "Escape") == 0) return fake::type_key(27);
  if (std::strcmp(key, "Left") == 0) return fake::type_left_arrow();
  if (std::strcmp(key, "Ctrl+Z") == 0) return fake::type_ctrl_z();
  // Only the first byte counts: "a" types 97 and "A" 65, so longer names must be matched above.
  fake::type_key(static_cast<unsigned char>(key[0]));
}

}  // namespace recall::contract
