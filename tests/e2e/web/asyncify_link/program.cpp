// A program for the check of the link's list of functions left out of Asyncify: one function
// that calls through a function pointer (which Asyncify would instrument for that call alone),
// one that makes no such call, and a wait for the page that suspends.
#include <emscripten.h>

EM_ASYNC_JS(int, next_key, (), { return 7; });

int (*volatile formatter)(int) = nullptr;

extern "C" int format_through_pointer(int value) {
  return formatter ? formatter(value) : value;
}

extern "C" int add_one(int value) {
  return value + 1;
}

int main() {
  return next_key() + format_through_pointer(1) + add_one(2);
}
