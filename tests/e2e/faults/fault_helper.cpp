// A stand-in for the game that fails on purpose, for the end-to-end tests of the failure
// reports: it starts as the game does (the handler of last resort, then a first text that sets
// the console up) and then fails in the way its argument names. Built with the tests only.

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "lifecycle/lifecycle.h"

namespace {

// Volatile, so that the compiler neither sees the null nor drops the write through it.
int* volatile nowhere = nullptr;

[[noreturn]] void write_through_null() {
  *nowhere = 1;
  std::abort();
}

// The next level is called through a pointer the compiler cannot see through, so the recursion
// is neither turned into a loop nor refused as endless; each level keeps a frame of its own.
int descend(int depth);
int (*volatile next_level)(int) = descend;

int descend(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return next_level(depth + 1) + frame[0];
}

[[noreturn]] void overflow_stack() {
  descend(0);
  std::abort();
}

// A quarter of the address space: no system grants it, whatever its memory limits.
volatile std::size_t unmeetable_size = static_cast<std::size_t>(-1) / 4 + 1;
char* volatile kept_block = nullptr;

[[noreturn]] void exhaust_memory() {
  kept_block = new char[unmeetable_size];
  std::abort();
}

void write_through_null_on_signal(int) {
  write_through_null();
}

// The test sends SIGUSR1 once it sees the pause that follows the memory report; the fault then
// comes from inside the pause's read.
[[noreturn]] void fault_in_pause() {
  std::signal(SIGUSR1, write_through_null_on_signal);
  exhaust_memory();
}

struct Fault {
  std::string_view name;
  void (*cause)();
};

constexpr Fault faults[] = {
    {"null-write", write_through_null},
    {"stack-overflow", overflow_stack},
    {"memory", exhaust_memory},
    {"fault-in-pause", fault_in_pause},
};

const Fault* find_fault(std::string_view name) {
  for (const Fault& fault : faults) {
    if (fault.name == name) return &fault;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const Fault* fault = argc == 2 ? find_fault(argv[1]) : nullptr;
  if (fault == nullptr) {
    std::fputs("usage: fault_helper null-write|stack-overflow|memory|fault-in-pause\n", stderr);
    return 2;
  }
  recall::install_last_resort_handler();
  recall::write_text("Ready.\n");
  fault->cause();
  return 3;  // not reached: every fault ends in a report
}
