// A stand-in for the game that fails on purpose, for the end-to-end tests of the failure
// reports: it starts as the game does (the handler of last resort, then a first text that sets
// the console up) and then fails in the way its argument names. Built with the tests only.

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

#if !defined(_WIN32)
// Takes everything the heap can still get, so that the report has to do with no memory at all:
// blocks from a megabyte down to the smallest, until each size is refused, then one small
// request through the program's own allocation. The address space is limited here first, so
// that this takes only a little of the machine's memory.
constexpr rlim_t address_space_limit = 64 << 20;
void* volatile last_taken = nullptr;

[[noreturn]] void fill_heap() {
  const rlimit limit{address_space_limit, address_space_limit};
  setrlimit(RLIMIT_AS, &limit);
#if defined(__GLIBC__)
  // Otherwise the heap grows only in steps of many pages, and a step that no longer fits leaves
  // the room below the limit free for the report.
  mallopt(M_TOP_PAD, 0);
#endif
  for (std::size_t size = 1 << 20; size > 0; size /= 2) {
    do {
      last_taken = std::malloc(size);
    } while (last_taken != nullptr);
  }
  kept_block = new char[64];
  std::abort();
}
#endif

#if defined(_WIN32)
// Nothing breaks into a console read on Windows as a signal does: a second thread waits for the
// test to create the file "fault-now" in the working directory, and faults then. The only other
// thread is blocked in the pause's read meanwhile, so the report still runs alone.
DWORD WINAPI fault_when_told(void*) {
  while (GetFileAttributesA("fault-now") == INVALID_FILE_ATTRIBUTES) Sleep(20);
  write_through_null();
}

void arm_second_fault() {
  CreateThread(nullptr, 0, fault_when_told, nullptr, 0, nullptr);
}
#else
void write_through_null_on_signal(int) {
  write_through_null();
}

// The test sends SIGUSR1 once it sees the pause; the handler runs inside the pause's read.
void arm_second_fault() {
  std::signal(SIGUSR1, write_through_null_on_signal);
}
#endif

// The memory report, and during its pause, when the test says so, a write through null.
[[noreturn]] void fault_in_pause() {
  arm_second_fault();
  exhaust_memory();
}

struct Fault {
  std::string_view name;
  void (*cause)();
};

constexpr Fault faults[] = {
    {"null-write", write_through_null}, {"stack-overflow", overflow_stack},
    {"memory", exhaust_memory},         {"fault-in-pause", fault_in_pause},
#if !defined(_WIN32)
    {"full-heap", fill_heap},
#endif
};

const Fault* find_fault(std::string_view name) {
  for (const Fault& fault : faults) {
    if (fault.name == name) return &fault;
  }
  return nullptr;
}

int run(int argc, char** argv) {
  const Fault* fault = argc == 2 ? find_fault(argv[1]) : nullptr;
  if (fault == nullptr) {
    std::fputs("usage: fault_helper null-write|stack-overflow|memory|fault-in-pause|full-heap\n",
               stderr);
    return 2;
  }
  recall::install_last_resort_handler();
  recall::write_text("Ready.\n");
  fault->cause();
  return 3;  // not reached: every fault ends in a report
}

}  // namespace

#if defined(_WIN32)
// Of the graphical subsystem, as the game is: no console until the first text.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return run(__argc, __argv);
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
