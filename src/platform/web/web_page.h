#pragma once

// The page around the game, as the backend reaches it: the emulator it writes to, the keys it
// waits for, the report it offers, and the page's word that the game has ended. Every function
// here calls into the page's script (page.js); only read_page_key waits, by suspending the game
// until the page has a key (Asyncify).

#include <cstddef>
#include <cstdint>

namespace recall::platform {

// The emulator's size, which the page keeps whatever the window's width.
inline constexpr int page_columns = 80;
inline constexpr int page_rows = 25;

// Hands bytes of VT sequences and UTF-8 text to the emulator.
void write_to_page(const char* bytes, std::size_t count);

// A key typed on the page, as it named it.
struct PageKey {
  static constexpr std::size_t name_capacity = 32;
  char code[name_capacity];
  char key[name_capacity];
  std::uint32_t modifiers;
};

// Waits until the page has a key; false once the page has no more to give.
bool read_page_key(PageKey& key);

// Offers `count` bytes as a file to download under `name`.
bool offer_page_file(const char* name, const char* bytes, std::size_t count);

// Tells the page that the game has ended with `status`, and stops the game's code for good.
[[noreturn]] void end_on_page(int status);

// Remembers `handler` for a WebAssembly trap, which the page reports by calling
// recall_web_fault from a fresh task.
void set_page_fault_handler(void (*handler)());

}  // namespace recall::platform
