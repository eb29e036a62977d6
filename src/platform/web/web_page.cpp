#include "platform/web/web_page.h"

#include <emscripten.h>

#include <cstdlib>

namespace recall::platform {
namespace {

void (*fault_handler)() = nullptr;

}  // namespace
}  // namespace recall::platform

// The script's side. `Module.page` is the object page.js hands to the module when it starts it.
// NOLINTBEGIN
// The script in these blocks is not C++: clang-format would split its operators (`!= =`).
// clang-format off
EM_JS(void, recall_page_write, (const char* bytes, int count), {
  Module.page.write(HEAPU8.slice(bytes, bytes + count));
});

EM_ASYNC_JS(int, recall_page_read_key, (char* code, char* key, int capacity), {
  const event = await Module.page.nextKey();
  if (!event) return -1;
  stringToUTF8(event.code, code, capacity);
  stringToUTF8(event.key, key, capacity);
  return event.modifiers;
});

EM_JS(int, recall_page_offer_file, (const char* name, const char* bytes, int count), {
  return Module.page.offerFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + count)) ? 1 : 0;
});

EM_JS(void, recall_page_ended, (int status), { Module.page.ended(status); });

// The stack as it stands when the handler is installed: a trap leaves the stack pointer wherever
// the failing code had it, and an overflow leaves it past the end of the stack.
EM_JS(void, recall_page_keep_stack, (), { Module.recallFaultStack = stackSave(); });
EM_JS(void, recall_page_restore_stack, (), {
  if (Module.recallFaultStack !== undefined) stackRestore(Module.recallFaultStack);
});
// clang-format on
// NOLINTEND

extern "C" EMSCRIPTEN_KEEPALIVE void recall_web_fault() {
  recall_page_restore_stack();
  if (recall::platform::fault_handler != nullptr) recall::platform::fault_handler();
  recall::platform::end_on_page(1);
}

namespace recall::platform {

void write_to_page(const char* bytes, std::size_t count) {
  if (count > 0) recall_page_write(bytes, static_cast<int>(count));
}

bool read_page_key(PageKey& key) {
  const int modifiers = recall_page_read_key(key.code, key.key, PageKey::name_capacity);
  if (modifiers < 0) return false;
  key.modifiers = static_cast<std::uint32_t>(modifiers);
  return true;
}

bool offer_page_file(const char* name, const char* bytes, std::size_t count) {
  return recall_page_offer_file(name, bytes, static_cast<int>(count)) != 0;
}

void end_on_page(int status) {
  recall_page_ended(status);
  // exit() unwinds to the page's event loop; nothing of the game runs after it.
  std::_Exit(status);
}

void set_page_fault_handler(void (*handler)()) {
  fault_handler = handler;
  recall_page_keep_stack();
}

}  // namespace recall::platform
