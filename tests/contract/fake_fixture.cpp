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

bool console_is_own() {
  return true;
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

}  // namespace recall::contract
