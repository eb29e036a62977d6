// Clock, report file, fault handler and the end of the process.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/platform.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace recall::platform {
std::uint32_t tick_count() {
  return static_cast<std::uint32_t>(monotonic_milliseconds());
}

void sleep_milliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

// A report being written and not yet under its name, for an end of the process in the middle:
// a signal that ends the game, or a second failure whose report ends it. A report that a failure
// interrupts is followed by one more at most.
struct UnfinishedPart {
  char name[4096 + 64];
  volatile sig_atomic_t pending = 0;
};
constexpr int most_parts = 2;
UnfinishedPart unfinished_parts[most_parts];
volatile sig_atomic_t parts_begun = 0;

// Whatever is at the name, as long as it is a regular file or nothing, may be replaced.
bool may_replace(const char* name) {
  struct stat named = {};
  if (again_after_signals([&] { return lstat(name, &named); }) != 0) return errno == ENOENT;
  return S_ISREG(named.st_mode);
}

// "<name>.<process>.<attempt>": beside the name, in the same directory, so that the rename stays
// on one file system; made without allocating.
void name_part(char* part, std::size_t capacity, const char* name, int attempt) {
  std::size_t used = 0;
  const auto put = [&](const char* text) {
    while (*text != '\0' && used + 1 < capacity) part[used++] = *text++;
  };
  const auto put_number = [&](unsigned long number) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0 && used + 1 < capacity) part[used++] = digits[--count];
  };
  put(name);
  put(".");
  put_number(static_cast<unsigned long>(getpid()));
  put(".");
  put_number(static_cast<unsigned long>(attempt));
  part[used] = '\0';
}

int create_part(char* part, std::size_t capacity, const char* name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name_part(part, capacity, name, attempt);
    const int fd = again_after_signals([&] {
      return open(part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    });
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// On disk before it takes the name: a crash of the system just after must not leave an empty
// report where the earlier one was. A file system that cannot say so has nothing to add.
bool on_disk(int fd) {
  return again_after_signals([&] { return fsync(fd); }) == 0 || errno == EINVAL || errno == EROFS ||
         errno == ENOTSUP;
}

}  // namespace

// The name may already stand for something planted in the working directory: a symbolic link
// that would have the report overwrite another file, a hard link that is another file's second
// name, a FIFO that would hold it forever. So no file that is already there is ever opened: the
// report is written into a new file beside the name, made for it alone, and only once it is
// whole does it take the name, in one step. An earlier report stays as it was until then, and a
// file that another name (a hard link) shares keeps its content: the name is only taken from it.
// What stands at the name and is no regular file is left as it is. Where no new file can be
// made in the working directory, no report file is written, even where an old one could be.
bool write_report_file(const char* name, const char* text, std::size_t count) {
  if (!may_replace(name) || parts_begun == most_parts) return false;
  UnfinishedPart& part = unfinished_parts[parts_begun];
  const int fd = create_part(part.name, sizeof part.name, name);
  if (fd < 0) return false;
  part.pending = 1;
  parts_begun = parts_begun + 1;
  bool whole = write_all(fd, text, count) && on_disk(fd);
  whole = close(fd) == 0 && whole;
  const bool renamed = whole && may_replace(name) &&
                       again_after_signals([&] { return rename(part.name, name); }) == 0;
  if (!renamed) unlink(part.name);
  part.pending = 0;
  parts_begun = parts_begun - 1;
  return renamed;
}

void remove_unfinished_reports() {
  for (UnfinishedPart& part : unfinished_parts) {
    if (part.pending) unlink(part.name);
    part.pending = 0;
  }
}

void install_fault_handler(void (*handler)()) {
  install_fault_signals(handler);
}

void release_memory_reserves() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void exit_process(int status) {
  // A fault while the last output is being sent brings the program back here through its
  // failure report, whose own output is sent then; a third time round only the terminal's
  // settings are put back.
  static volatile sig_atomic_t exits_begun = 0;
  exits_begun = exits_begun + 1;
  if (exits_begun <= 2) send_terminal_batch();
  hold_signals_for_exit();
  remove_unfinished_reports();
  if (exits_begun <= 2) take_owed_replies();
  restore_terminal_settings();
  _exit(status);
}

}  // namespace recall::platform
