// Clock, report file, fault handler and the end of the process.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/platform.h"
#include "platform/posix/terminal.h"

namespace recall::platform {
namespace {

// A trap (a breakpoint instruction) is a machine-level exception too, as it is on Windows.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The report runs on its own stack: a fault can come from a stack that is used up. The report
// path writes through the screen and may wait for a key, which needs a few kilobytes; this
// leaves ample room.
constexpr std::size_t fault_stack_size = 256 * 1024;
alignas(16) char fault_stack[fault_stack_size];

void (*fault_handler)() = nullptr;

void on_fault(int signal_number) {
  if (fault_handler != nullptr) fault_handler();  // never returns: the report ends the process
  restore_terminal_settings();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

bool write_whole(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::uint32_t tick_count() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                            static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(milliseconds);
}

LocalTime local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime time;
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  time.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  return time;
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
// never waits, and only a regular file that has no other name is emptied and written, as the
// open file itself shows, so that nothing can be swapped in between.
bool write_report_file(const char* name, const char* text, std::size_t count) {
  const int fd =
      open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
  const bool written = regular && ftruncate(fd, 0) == 0 && write_whole(fd, text, count);
  return close(fd) == 0 && written;
}

void install_fault_handler(void (*handler)()) {
  fault_handler = handler;
  stack_t stack{};
  stack.ss_sp = fault_stack;
  stack.ss_size = fault_stack_size;
  sigaltstack(&stack, nullptr);
  for (const int signal_number : fault_signals) {
    struct sigaction action {};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    // Not deferred: a fault during the report (in its pause, say) gets a report of its own.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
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
    present_terminal_screen();
  }
  restore_terminal_settings();
  _exit(status);
}

}  // namespace recall::platform
