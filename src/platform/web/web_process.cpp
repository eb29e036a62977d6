// Clock, report file, fault handler, the standard streams and the end of the game on the page.

#include <emscripten.h>

#include "platform/platform.h"
#include "platform/web/web_console.h"
#include "platform/web/web_page.h"

namespace recall::platform {
namespace {

// Room for the longest report, its line feeds doubled.
constexpr std::size_t report_capacity = 1024;
char report_bytes[report_capacity];

}  // namespace

std::uint32_t tick_count() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

void sleep_milliseconds(int milliseconds) {
  if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
}

// The page has no directory to write in: the report is offered as a download instead, in the
// Windows text convention (CR LF), so that it is the same file byte for byte as the Windows
// game writes and reads the same in every editor.
bool write_report_file(const char* name, const char* text, std::size_t count) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (used + 2 > report_capacity) return false;
    if (text[i] == '\n') report_bytes[used++] = '\r';
    report_bytes[used++] = text[i];
  }
  return offer_page_file(name, report_bytes, used);
}

void install_fault_handler(void (*handler)()) {
  set_page_fault_handler(handler);
}

// The WebAssembly memory only ever grows; there is nothing to give back.
void release_memory_reserves() {}

void exit_process(int status) {
  send_page_screen();
  end_on_page(status);
}

// The page is always the console, so the streams are never used for the game's text: output
// goes nowhere, as it does for a program that started without a console, and input has ended.
void write_standard_output_bytes(const char*, std::size_t) {}

std::size_t read_standard_input_bytes(char*, std::size_t) {
  return 0;
}

const char* text_line_end() {
  return "\n";
}

}  // namespace recall::platform
