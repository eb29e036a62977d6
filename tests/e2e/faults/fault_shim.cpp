// Preloaded into the dynamically linked game: fails one call of one kind, the N-th the game
// makes (or every S-th from the N-th on), with an error number or a signal, and counts every
// call of each kind, so that a sweep can fail each call the game reaches in turn.
//
//   RECALL_FAULT      "KIND:WHAT:N" or "KIND:WHAT:N+S", or up to four of these separated by
//                     commas, each counted on its own. KIND is one of the names in `kinds`
//                     below; WHAT an error name (EIO, EINTR, EAGAIN, ENOSPC, EBADF, ENOMEM,
//                     ENOTTY, ENXIO, EMFILE) or a signal (SIGSEGV, SIGTERM, ...), which is raised
//                     in place of the call, which then goes on as it would have. A failed call
//                     does nothing else: a read takes no byte, a write sends none, malloc gives
//                     no memory.
//   RECALL_FAULT_LOG  a file: "fired KIND N" is appended each time the fault is made, at once,
//                     and every kind's count when the game ends through _exit ("count KIND C").
//
// Calls from inside the C library to its own functions do not come here; every call of the
// game's code and of the C++ library does.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

enum Kind {
  Read,
  Write,
  Open,
  Ioctl,
  Tcgetattr,
  Tcsetattr,
  Isatty,
  Tcgetpgrp,
  Poll,
  Nanosleep,
  Rename,
  Fsync,
  Malloc,
  TerminalCall,  // any of ioctl, tcgetattr, tcsetattr, isatty and tcgetpgrp: the system's ioctl
  KindCount
};

constexpr const char* kinds[KindCount] = {"read",      "write",  "open",      "ioctl", "tcgetattr",
                                          "tcsetattr", "isatty", "tcgetpgrp", "poll",  "nanosleep",
                                          "rename",    "fsync",  "malloc",    "tty"};

struct NamedNumber {
  const char* name;
  int number;
};

constexpr NamedNumber errors[] = {{"EIO", EIO},       {"EINTR", EINTR}, {"EAGAIN", EAGAIN},
                                  {"ENOSPC", ENOSPC}, {"EBADF", EBADF}, {"ENOMEM", ENOMEM},
                                  {"ENOTTY", ENOTTY}, {"ENXIO", ENXIO}, {"EMFILE", EMFILE},
                                  {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG}, {"EACCES", EACCES}};
constexpr NamedNumber signals[] = {
    {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},     {"SIGTERM", SIGTERM},
    {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},     {"SIGUSR1", SIGUSR1},
    {"SIGTSTP", SIGTSTP}, {"SIGWINCH", SIGWINCH}, {"SIGCONT", SIGCONT}};

struct Fault {
  int kind = -1;
  int error = 0;
  int signal = 0;
  unsigned long first = 0;  // 0: no fault
  unsigned long every = 0;  // 0: only the first
};

constexpr int most_faults = 4;
Fault faults[most_faults];
bool parsed = false;
unsigned long counts[KindCount] = {};
bool inside = false;  // the shim's own calls are not counted

int number_named(const NamedNumber* table, std::size_t size, const char* name, std::size_t length) {
  for (std::size_t index = 0; index < size; ++index) {
    if (std::strlen(table[index].name) == length &&
        std::strncmp(table[index].name, name, length) == 0) {
      return table[index].number;
    }
  }
  return 0;
}

void parse_one(const char* text, Fault& fault) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return;
  for (int kind = 0; kind < KindCount; ++kind) {
    if (std::strlen(kinds[kind]) == static_cast<std::size_t>(colon - text) &&
        std::strncmp(kinds[kind], text, colon - text) == 0) {
      fault.kind = kind;
    }
  }
  const char* what = colon + 1;
  const char* second = std::strchr(what, ':');
  if (second == nullptr) return;
  const std::size_t length = static_cast<std::size_t>(second - what);
  fault.error = number_named(errors, std::size(errors), what, length);
  fault.signal = number_named(signals, std::size(signals), what, length);
  char* end = nullptr;
  fault.first = std::strtoul(second + 1, &end, 10);
  if (*end == '+') fault.every = std::strtoul(end + 1, nullptr, 10);
}

void parse() {
  parsed = true;
  const char* text = std::getenv("RECALL_FAULT");
  for (int index = 0; text != nullptr && index < most_faults; ++index) {
    parse_one(text, faults[index]);
    text = std::strchr(text, ',');
    if (text != nullptr) ++text;
  }
}

// Straight to the system: nothing here may come back into the shim, or allocate.
void log_line(const char* text) {
  const char* path = std::getenv("RECALL_FAULT_LOG");
  if (path == nullptr) return;
  const int fd = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd < 0) return;
  syscall(SYS_write, fd, text, std::strlen(text));
  syscall(SYS_close, fd);
}

bool due(const Fault& fault, int kind, unsigned long number) {
  if (fault.kind != kind || fault.first == 0 || number < fault.first) return false;
  return number == fault.first || (fault.every != 0 && (number - fault.first) % fault.every == 0);
}

bool on_terminal(Kind kind) {
  return kind == Ioctl || kind == Tcgetattr || kind == Tcsetattr || kind == Isatty ||
         kind == Tcgetpgrp;
}

// Counts the call; true when it is to fail, with errno set (after any signal was raised).
bool fails(Kind kind) {
  if (inside) return false;
  if (!parsed) parse();
  const unsigned long number = ++counts[kind];
  const unsigned long terminal_number = on_terminal(kind) ? ++counts[TerminalCall] : 0;
  for (const Fault& fault : faults) {
    const bool as_terminal_call = on_terminal(kind) && due(fault, TerminalCall, terminal_number);
    if (!due(fault, kind, number) && !as_terminal_call) continue;
    inside = true;
    char line[64];
    std::snprintf(line, sizeof line, "fired %s %lu\n", kinds[fault.kind],
                  as_terminal_call ? terminal_number : number);
    log_line(line);
    inside = false;
    if (fault.signal != 0) {
      const int saved = errno;
      raise(fault.signal);
      errno = saved;
      return false;
    }
    errno = fault.error;
    return fault.error != 0;
  }
  return false;
}

template <typename Function>
Function next(const char* name) {
  inside = true;
  auto function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  inside = false;
  return function;
}

#define REAL(name) static const auto real = next<decltype(&::name)>(#name)

}  // namespace

extern "C" {

ssize_t read(int fd, void* bytes, size_t count) {
  REAL(read);
  if (fails(Read)) return -1;
  return real(fd, bytes, count);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  REAL(write);
  if (fails(Write)) return -1;
  return real(fd, bytes, count);
}

// 64-bit file offsets are the only ones here, so open64 is open.
int open(const char* path, int flags, ...) {
  REAL(open);
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (fails(Open)) return -1;
  return real(path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  REAL(ioctl);
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (fails(Ioctl)) return -1;
  return real(fd, request, argument);
}

int tcgetattr(int fd, termios* settings) {
  REAL(tcgetattr);
  if (fails(Tcgetattr)) return -1;
  return real(fd, settings);
}

int tcsetattr(int fd, int when, const termios* settings) {
  REAL(tcsetattr);
  if (fails(Tcsetattr)) return -1;
  return real(fd, when, settings);
}

int isatty(int fd) {
  REAL(isatty);
  if (fails(Isatty)) return 0;
  return real(fd);
}

pid_t tcgetpgrp(int fd) {
  REAL(tcgetpgrp);
  if (fails(Tcgetpgrp)) return -1;
  return real(fd);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
  REAL(poll);
  if (fails(Poll)) return -1;
  return real(fds, count, timeout);
}

int nanosleep(const timespec* length, timespec* left) {
  REAL(nanosleep);
  if (fails(Nanosleep)) {
    if (left != nullptr) *left = *length;
    return -1;
  }
  return real(length, left);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  if (fails(Rename)) return -1;
  return real(from, to);
}

int fsync(int fd) {
  REAL(fsync);
  if (fails(Fsync)) return -1;
  return real(fd);
}

void* malloc(size_t size) {
  if (fails(Malloc)) return nullptr;
  return __libc_malloc(size);
}

// unistd.h declares it never to return; clang wants that said on the first declaration only.
void _exit(int status) {
  inside = true;
  char line[64];
  for (int kind = 0; kind < KindCount; ++kind) {
    std::snprintf(line, sizeof line, "count %s %lu\n", kinds[kind], counts[kind]);
    log_line(line);
  }
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

}  // extern "C"
