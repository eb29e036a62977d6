// Preloaded into a dynamically linked game: holds the game still at the edges of each change of
// its terminal's settings, for as long as the test wants, so that a signal can be sent while a
// change is half done. A window that is hardly a microsecond wide in the game is then open on
// demand: the shim tells the test that the game stands in it, and goes on when the test says.
//
//   RECALL_WINDOW_FDS  "M,G": the shim writes one line to descriptor M each time it holds the
//                      game ("<window> <count>"), then waits for one byte on descriptor G.
//   RECALL_WINDOWS     which edges hold the game, separated by commas:
//                        before-found  just before settings with echo on are put on (the found
//                                      ones going back)
//                        after-found   just after that
//                        before-game   just before settings without echo are put on (the game's)
//                        after-game    just after that
//
// Everything here may run inside a signal handler: only read, write and poll once the real
// function is known. The wait for the test has a deadline, so that a test that has gone away
// leaves no game waiting for ever.

#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int go_deadline_ms = 20000;

using TcsetattrFunction = int (*)(int, int, const termios*);

struct Shim {
  bool ready = false;
  TcsetattrFunction real_tcsetattr = nullptr;
  int marks = -1;
  int go = -1;
  bool before_found = false;
  bool after_found = false;
  bool before_game = false;
  bool after_game = false;
  unsigned long count = 0;
};

Shim shim;

bool listed(const char* list, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
    const bool starts = at == list || at[-1] == ',';
    const bool ends = at[length] == '\0' || at[length] == ',';
    if (starts && ends) return true;
  }
  return false;
}

// On the first call, which the game makes when it takes over its terminal, outside any handler.
void get_ready() {
  if (shim.ready) return;
  shim.real_tcsetattr = reinterpret_cast<TcsetattrFunction>(dlsym(RTLD_NEXT, "tcsetattr"));
  if (const char* fds = std::getenv("RECALL_WINDOW_FDS")) {
    char* rest = nullptr;
    shim.marks = static_cast<int>(std::strtol(fds, &rest, 10));
    if (rest != nullptr && *rest == ',')
      shim.go = static_cast<int>(std::strtol(rest + 1, nullptr, 10));
  }
  if (const char* windows = std::getenv("RECALL_WINDOWS")) {
    shim.before_found = listed(windows, "before-found");
    shim.after_found = listed(windows, "after-found");
    shim.before_game = listed(windows, "before-game");
    shim.after_game = listed(windows, "after-game");
  }
  shim.ready = true;
}

void append_number(char*& at, unsigned long number) {
  char digits[24];
  int used = 0;
  do {
    digits[used++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (used > 0) *at++ = digits[--used];
}

// Tells the test where the game stands and waits for its word. A signal the test sends
// meanwhile is taken here (the wait goes on after its handler), or stays pending if the game
// holds it off.
void hold(const char* window) {
  if (shim.marks < 0 || shim.go < 0) return;
  const int saved_errno = errno;
  char line[64];
  char* at = line;
  for (const char* c = window; *c != '\0'; ++c) *at++ = *c;
  *at++ = ' ';
  append_number(at, ++shim.count);
  *at++ = '\n';
  if (write(shim.marks, line, static_cast<std::size_t>(at - line)) > 0) {
    pollfd word{shim.go, POLLIN, 0};
    for (;;) {
      const int ready = poll(&word, 1, go_deadline_ms);
      if (ready < 0 && errno == EINTR) continue;
      char byte = 0;
      if (ready == 1 && read(shim.go, &byte, 1) < 0 && errno == EINTR) continue;
      break;
    }
  }
  errno = saved_errno;
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const termios* settings) noexcept {
  get_ready();
  if (shim.real_tcsetattr == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const bool echoes = settings != nullptr && (settings->c_lflag & ECHO) != 0;
  if (echoes && shim.before_found) hold("before-found");
  if (!echoes && shim.before_game) hold("before-game");
  const int result = shim.real_tcsetattr(fd, when, settings);
  const int saved_errno = errno;
  if (echoes && shim.after_found) hold("after-found");
  if (!echoes && shim.after_game) hold("after-game");
  errno = saved_errno;
  return result;
}
