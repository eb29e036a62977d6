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

// The name may already stand for something planted in the working directory: a symbolic link
// that would have the report overwrite another file, a hard link that is another file's second
// name, a FIFO that would hold it forever. So a link at the name is never followed, the open
// never waits and empties nothing, and only then is the file opened checked: a regular file, with
// no other name, and still the one the name stands for. A link planted for the open and removed
// again before the check would otherwise leave another file with a single name, open here.
bool write_report_file(const char* name, const char* text, std::size_t count) {
  const int fd =
      open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat opened {};
  struct stat named {};
  const bool ours = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
                    lstat(name, &named) == 0 && named.st_dev == opened.st_dev &&
                    named.st_ino == opened.st_ino;
  const bool written = ours && ftruncate(fd, 0) == 0 && write_all(fd, text, count);
  return close(fd) == 0 && written;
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
  // failure report; the second time round only the terminal's settings are put back.
  static volatile sig_atomic_t exiting = 0;
  if (!exiting) {
    exiting = 1;
    send_terminal_batch();
  }
  hold_signals_for_exit();
  restore_terminal_settings();
  _exit(status);
}

}  // namespace recall::platform
