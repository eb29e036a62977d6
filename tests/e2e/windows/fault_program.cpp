// A stand-in for the game that fails on purpose, built like recall.exe (graphical subsystem,
// the same stack), so that the failure reports can be watched end to end under Wine. Its
// command line names the failure: "stack" (an overflow), "access" (a read through a null
// pointer) or "memory" (a request that cannot be met).

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "lifecycle/lifecycle.h"

namespace {

// Never set: it only keeps the compiler from seeing that the descent has no end.
volatile bool reached_bottom = false;

// Each level keeps a frame the compiler cannot fold away, until the stack runs out.
__attribute__((noinline)) int descend(volatile char* above) {
  volatile char frame[256];
  frame[0] = above != nullptr ? above[0] : 1;
  if (reached_bottom) return frame[0];
  return descend(frame) + frame[1];
}

int read_through_null() {
  volatile int* nowhere = nullptr;
  return *nowhere;
}

int ask_too_much() {
  // More than any address space holds: refused at once, wherever it runs. Held in a volatile
  // so that no compiler refuses it already.
  volatile std::size_t too_much = std::size_t{1} << 62;
  char* block = new char[too_much];
  return block[0];
}

// The command line without the blanks around it (a command prompt leaves one before a
// redirection).
std::string_view failure_named(const char* command_line) {
  std::string_view name = command_line;
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  name.remove_prefix(first);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  recall::install_last_resort_handler();
  const std::string_view failure = failure_named(command_line);
  if (failure == "stack") return descend(nullptr);
  if (failure == "access") return read_through_null();
  if (failure == "memory") return ask_too_much();
  return 2;
}
