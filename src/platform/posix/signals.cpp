#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/posix/terminal.h"

namespace recall::platform {
namespace {

constexpr int ending_signal_numbers[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGALRM, SIGTERM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#if defined(SIGPOLL) && defined(__linux__)
    SIGPOLL,
#endif
};

constexpr int fault_signal_numbers[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The report of a fault runs on a stack of its own, since the fault may come from a stack that
// is used up. It writes through the screen and may wait for a key, which takes a few kilobytes;
// this leaves ample room.
constexpr std::size_t fault_stack_size = 256 * 1024;
alignas(16) char fault_stack[fault_stack_size];

void (*fault_handler)() = nullptr;

static_assert(std::atomic<bool>::is_always_lock_free, "the handlers set it");
std::atomic<bool> screen_changed{false};
std::atomic<bool> continued{false};
// A pipe the handler of a continue writes a byte into; both ends never block.
int notice_fds[2] = {-1, -1};

// What every handler of a signal from outside holds off while it runs: everything but the
// faults, which must still be reported, and SIGTTOU, so that a handler that puts the game's
// settings on from the background is stopped by the system rather than take the terminal from
// the shell.
sigset_t handler_mask() {
  sigset_t mask;
  sigfillset(&mask);
  for (const int signal_number : fault_signal_numbers) sigdelset(&mask, signal_number);
  sigdelset(&mask, SIGTTOU);
  return mask;
}

// Not restarted: a wait for a key or a reply goes round its loop and finds nothing changed.
void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = handler_mask();
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

bool ignored(int signal_number) {
  struct sigaction current = {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void change_mask(int how, int signal_number) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(how, &only, nullptr);
}

// Runs in the handler of `signal_number`, with the signal held off: it meets its default action
// now, so that the process ends (or stops) by the very signal, as its parent expects to see.
// Every other copy that came meanwhile waits until then and meets the same action: there is
// never a moment without a handler while the signal can be delivered. Returns when the process
// is continued after a stop, or when the default action is to do nothing after all (a stop the
// system discards, for a process group with no parent in its session to continue it), with the
// handler in place again.
void take_default_action(int signal_number, void (*handler)(int)) {
  set_disposition(signal_number, SIG_DFL);
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, signal_number) != 1) raise(signal_number);
  change_mask(SIG_UNBLOCK, signal_number);
  change_mask(SIG_BLOCK, signal_number);
  set_disposition(signal_number, handler);
}

// A signal that ends the process, or stops it (Ctrl+Z is a character here, so a stop comes from
// outside): the terminal goes back to the settings it was found with first. Should the process
// go on (continued, or the stop discarded), the game's settings come back on.
bool is_stop(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
}

void on_ending_or_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (!is_stop(signal_number)) remove_unfinished_reports();
  // Before a stop, not before an end by a signal: a signal that ends the game is to end it now,
  // not seconds later over a slow link.
  if (is_stop(signal_number)) take_owed_replies();
  const bool handed_back = restore_terminal_settings();
  take_default_action(signal_number, on_ending_or_stop_signal);
  if (handed_back) resume_terminal_settings();
  errno = saved_errno;
}

// Continued, after a stop of any kind: the shell has had the terminal, with its own settings,
// and has written on it.
void on_continue(int) {
  const int saved_errno = errno;
  resume_terminal_settings();
  continued.store(true);
  screen_changed.store(true);
  if (notice_fds[1] >= 0) {
    const char notice = 'c';
    // Full, it already wakes the wait.
    [[maybe_unused]] const auto written = write(notice_fds[1], &notice, 1);
  }
  errno = saved_errno;
}

void on_resize(int) {
  screen_changed.store(true);
}

void on_fault(int signal_number) {
  if (fault_handler != nullptr) fault_handler();  // never returns: the report ends the process
  hold_signals_for_exit();
  remove_unfinished_reports();
  restore_terminal_settings();
  set_disposition(signal_number, SIG_DFL);
  raise(signal_number);
}

void take_unless_ignored(int signal_number, void (*handler)(int)) {
  if (!ignored(signal_number)) set_disposition(signal_number, handler);
}

}  // namespace

std::span<const int> ending_signals() {
  return ending_signal_numbers;
}

std::span<const int> fault_signals() {
  return fault_signal_numbers;
}

void ignore_write_signals() {
  set_disposition(SIGPIPE, SIG_IGN);
  set_disposition(SIGXFSZ, SIG_IGN);
}

void install_fault_signals(void (*handler)()) {
  ignore_write_signals();
  fault_handler = handler;
  stack_t stack{};
  stack.ss_sp = fault_stack;
  stack.ss_size = fault_stack_size;
  sigaltstack(&stack, nullptr);
  for (const int signal_number : fault_signal_numbers) {
    struct sigaction action = {};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    // Not deferred: a fault during the report (in its pause, say) gets a report of its own.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
}

namespace {

// Without the pipe (no descriptors left), a continue is still seen, at the next key.
void open_continue_notices() {
  if (notice_fds[0] >= 0 || pipe(notice_fds) != 0) return;
  for (const int fd : notice_fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

}  // namespace

void install_terminal_signals() {
  ignore_write_signals();
  open_continue_notices();
  for (const int signal_number : ending_signal_numbers) {
    take_unless_ignored(signal_number, on_ending_or_stop_signal);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    take_unless_ignored(signal_number, on_ending_or_stop_signal);
  }
#endif
  // Every stop that can be caught; the system's own SIGTTIN and SIGTTOU come to a process in
  // the background, whose settings a shell has taken over already and which stay as they are.
  for (const int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    take_unless_ignored(signal_number, on_ending_or_stop_signal);
  }
  set_disposition(SIGCONT, on_continue);
  set_disposition(SIGWINCH, on_resize);
}

ScreenChange take_screen_change() {
  ScreenChange change;
  change.changed = screen_changed.exchange(false);
  if (change.changed) change.continued = continued.exchange(false);
  return change;
}

int continue_notices() {
  return notice_fds[0];
}

void drain_continue_notices() {
  char notices[64];
  while (notice_fds[0] >= 0 && read(notice_fds[0], notices, sizeof notices) > 0) {
  }
}

void hold_signals_for_exit() {
  const sigset_t mask = handler_mask();
  sigprocmask(SIG_BLOCK, &mask, nullptr);
}

}  // namespace recall::platform
