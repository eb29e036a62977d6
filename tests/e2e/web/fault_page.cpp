// A stand-in for the game on the page that fails on purpose, for the tests of the failure
// reports: it starts as the game does (the handler of last resort, then a first text that sets
// the console up) and then fails as its argument names: a WebAssembly trap, or an allocation
// that the page's memory cap refuses. Built with the page's tests only.

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "lifecycle/lifecycle.h"

namespace {

[[noreturn]] void trap() {
  __builtin_trap();
}

// More than the page's whole memory may grow to.
volatile std::size_t unmeetable_size = std::size_t{1} << 30;
char* volatile kept_block = nullptr;

[[noreturn]] void exhaust_memory() {
  kept_block = new char[unmeetable_size];
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view fault = argc == 2 ? argv[1] : "";
  recall::install_last_resort_handler();
  recall::write_text("Failing now.\n");
  if (fault == "trap") trap();
  if (fault == "memory") exhaust_memory();
  recall::write_text("usage: fault_page trap|memory\n");
  recall::finish_program(2);
}
