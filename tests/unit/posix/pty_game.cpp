/*
 * Runs a function in a process of its own on a pseudo-terminal while the test acts as the terminal
 * at the master end. The constructor forks a session leader standing for a shell, which forks the
 * game; one pipe carries report lines from the game, one statuses from the shell and one command
 * bytes to it. Waits for output, reports or a final status also drain the master, since a game
 * blocked on a full terminal would never get further. What they read gathers in output_ until a
 * call takes it, and statuses met while waiting for something else queue in pending_statuses_,
 * which await_status empties first.
 */
#include "pty_game.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "support/escaped_bytes.h"

namespace recall::testing_pty {
namespace {

using testing_support::escaped_bytes;

// Long enough for a loaded machine; a wait only lasts this long when what it waits for never
// comes.
constexpr int deadline_ms = 10000;

// Set only in the game's process, by its run_game just before the body runs; it stays -1 in the
// test and in the shell.
int report_fd = -1;

// Taken once at the start of a wait, so output that keeps trickling in does not extend it.
std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
}

// Never negative, because poll takes a negative timeout as waiting for ever.
int ms_left(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// _exit skips the exit handlers and buffered output that the forked copy shares with the test. The
// statuses 120 to 124 differ by the step that failed.
void write_int(int fd, int value) {
  if (write(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(122);
}

// The game's process, in a process group of its own in the terminal's foreground, as a shell
// with job control starts it. (A process whose group has no parent in its session would not be
// stopped by a stop signal at all.)
[[noreturn]] void run_game(int report_write, std::function<void()>& body) {
  setpgid(0, 0);
  // The new group is still in the background here, where tcsetpgrp raises SIGTTOU, and that would
  // stop the process. The default comes back afterwards, so the body meets the signal as an
  // ordinary program does.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  signal(SIGTTOU, SIG_DFL);
  // The signals that dump core here end the process all the same; no core file is left.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  report_fd = report_write;
  body();
  _exit(0);
}

// The session's leader, standing for the shell: it takes the terminal as its controlling
// terminal, starts the game and tells the test the game's process id and every change of its
// status.
// What the shell does to the terminal when the test tells it to.
void obey(char command, pid_t game) {
  // While the game holds the foreground the shell is a background process, and changing the
  // foreground group or the settings would stop it.
  signal(SIGTTOU, SIG_IGN);
  if (command == take_terminal || command == take_terminal_with_own_settings) {
    tcsetpgrp(STDIN_FILENO, getpgrp());
  }
  if (command == take_terminal_with_own_settings) {
    termios own{};
    tcgetattr(STDIN_FILENO, &own);
    // Applied on top of the settings in force, so whatever else the game changed stays visible.
    own.c_lflag |= ECHO | ICANON;
    own.c_cc[VERASE] = shell_erase_key;
    tcsetattr(STDIN_FILENO, TCSANOW, &own);
  }
  if (command == give_terminal) tcsetpgrp(STDIN_FILENO, game);
}

// The session's leader, standing for the shell: it takes the terminal as its controlling
// terminal, starts the game, tells the test the game's process id and every change of its
// status, and takes the terminal from the game and gives it back when the test says so.
[[noreturn]] void run_shell(const char* slave_name, int report_write, int status_write,
                            int command_read, std::function<void()>& body) {
  // Only a session leader without a controlling terminal can acquire one, so this comes before the
  // open, which for the same reason leaves out O_NOCTTY.
  setsid();
  const int slave = open(slave_name, O_RDWR);
  if (slave < 0) _exit(120);
#ifdef TIOCSCTTY
  ioctl(slave, TIOCSCTTY, 0);
#endif
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  if (slave > STDERR_FILENO) close(slave);
  const pid_t game = fork();
  if (game == 0) {
    // If the game kept the status pipe's write end, the test would see no end of file there when
    // the shell goes away.
    close(status_write);
    close(command_read);
    run_game(report_write, body);
  }
  // With this copy closed, the report pipe reaches its end once the game is gone, which
  // take_reports_to_end relies on.
  close(report_write);
  // The process id must be the first value on the pipe: the constructor reads it before any
  // status.
  write_int(status_write, static_cast<int>(game));
  for (;;) {
    int status = 0;
    // WNOHANG because the same loop serves commands; the 5 ms poll below is its pause, so a status
    // change waits about that long at most while a command is picked up at once.
    const pid_t changed = waitpid(game, &status, WUNTRACED | WCONTINUED | WNOHANG);
    if (changed == game) {
      write_int(status_write, status);
      if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
      continue;
    }
    if (changed < 0 && errno != EINTR) _exit(123);
    pollfd commands{command_read, POLLIN, 0};
    if (poll(&commands, 1, 5) == 1) {
      char command = 0;
      // poll also returns 1 when the test has closed its end; the read then gives 0 and the shell
      // ends instead of looping on.
      if (read(command_read, &command, 1) != 1) _exit(124);
      obey(command, game);
      // Sent after the command is carried out, so tell_shell returns only when its effect is in
      // place.
      write_int(status_write, command_done);
    }
  }
}

}  // namespace

void report(const std::string& line) {
  const std::string bytes = line + "\n";
  if (write(report_fd, bytes.data(), bytes.size()) < 0) _exit(121);
}

PtyGame::PtyGame(int rows, int columns, std::function<void()> body, const termios* found) {
  // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return;
  }
  const std::string slave_name = ptsname(master_);
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  if (found != nullptr) tcsetattr(slave_, TCSANOW, found);
  // As the terminal has them, which is what the process will find.
  tcgetattr(slave_, &found_);
  // Set before the fork, so the process finds this size from its first look.
  resize(rows, columns);
  int report_ends[2];
  int status_ends[2];
  int command_ends[2];
  if (pipe(report_ends) != 0 || pipe(status_ends) != 0 || pipe(command_ends) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  shell_ = fork();
  if (shell_ == 0) {
    close(master_);
    close(slave_);
    close(report_ends[0]);
    close(status_ends[0]);
    // A shell holding the write end of its own command pipe would never see the test close it.
    close(command_ends[1]);
    run_shell(slave_name.c_str(), report_ends[1], status_ends[1], command_ends[0], body);
  }
  close(report_ends[1]);
  close(status_ends[1]);
  close(command_ends[0]);
  commands_ = command_ends[1];
  reports_ = report_ends[0];
  statuses_ = status_ends[0];
  int game = -1;
  // Blocks until the shell has set up the terminal and forked the game. If the shell dies earlier
  // the read comes up short and child_ stays -1.
  if (read(statuses_, &game, sizeof game) != static_cast<ssize_t>(sizeof game)) {
    ADD_FAILURE() << "the game did not start";
  }
  child_ = game;
}

PtyGame::~PtyGame() {
  // The check for a positive id matters, since kill with -1 addresses every process the user may
  // signal. Once ended_ is set the shell has reaped the game, and its id may belong to another
  // process.
  if (child_ > 0 && !ended_) kill(child_, SIGKILL);
  if (shell_ > 0) {
    if (!ended_) kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  if (statuses_ >= 0) close(statuses_);
  if (commands_ >= 0) close(commands_);
  if (reports_ >= 0) close(reports_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

// Reads what the process has written, waiting up to `timeout_ms` for something. False when
// nothing came.
bool PtyGame::fill_output(int timeout_ms) {
  pollfd readable{master_, POLLIN, 0};
  if (poll(&readable, 1, timeout_ms) <= 0) return false;
  char bytes[4096];
  const ssize_t count = read(master_, bytes, sizeof bytes);
  // False thus means either that nothing came in time or that the terminal is gone; callers tell
  // them apart by hung_up_.
  if (count <= 0) {
    hung_up_ = true;
    return false;
  }
  const std::string_view chunk(bytes, static_cast<std::size_t>(count));
  output_.append(chunk);
  constexpr std::size_t log_kept = 1500;
  output_log_.append(chunk);
  // With 1400 bytes logged and a chunk of 300, the first 200 of the 1700 go.
  if (output_log_.size() > log_kept) output_log_.erase(0, output_log_.size() - log_kept);
  if (answer_row_ > 0) answer_cursor_requests_in(chunk);
  return true;
}

void PtyGame::answer_cursor_requests_in(std::string_view chunk) {
  constexpr std::string_view request = "\x1b[6n";
  request_scan_.append(chunk);
  for (auto at = request_scan_.find(request); at != std::string::npos;
       at = request_scan_.find(request, at + request.size())) {
    type("\x1b[" + std::to_string(answer_row_) + ";" + std::to_string(answer_column_) + "R");
  }
  // A request is 4 bytes, so the last 3 are kept. If a chunk ends in ESC [ 6 and the next starts
  // with n, the request is found then; a whole one never fits in what is kept, so none is answered
  // twice.
  const std::size_t kept = std::min(request_scan_.size(), request.size() - 1);
  request_scan_.erase(0, request_scan_.size() - kept);
}

void PtyGame::answer_every_cursor_request(int row, int column) {
  answer_row_ = row;
  answer_column_ = column;
  request_scan_.clear();
  // Requests already read but not yet taken are answered now; later ones are caught as fill_output
  // reads them.
  answer_cursor_requests_in(output_);
}

void PtyGame::take_in_output() {
  while (fill_output(0)) {
  }
}

std::string PtyGame::recent_output() const {
  return escaped_bytes(output_log_);
}

std::string PtyGame::await_output(std::string_view needle) {
  const auto until = deadline();
  for (;;) {
    // Looks before reading, since an earlier wait may already have brought the text in.
    if (const auto at = output_.find(needle); at != std::string::npos) {
      std::string taken = output_.substr(0, at + needle.size());
      output_.erase(0, at + needle.size());
      return taken;
    }
    // A failed read alone does not end the wait, as poll can also return early for a signal; only
    // a hangup or the deadline does.
    if (!fill_output(ms_left(until)) && (hung_up_ || ms_left(until) == 0)) {
      ADD_FAILURE() << "waited for \"" << escaped_bytes(needle) << "\"; the terminal got \""
                    << escaped_bytes(output_) << "\"";
      return {};
    }
  }
}

std::string PtyGame::await_output_matching(const std::string& pattern) {
  const std::regex wanted(pattern);
  const auto until = deadline();
  for (;;) {
    std::smatch match;
    // Matches against what has arrived so far: [0-9]+ is satisfied by "1" even when "12" is on its
    // way, so a pattern should end in something that closes it.
    if (std::regex_search(output_, match, wanted)) {
      const auto end = static_cast<std::size_t>(match.position(0) + match.length(0));
      std::string taken = output_.substr(0, end);
      output_.erase(0, end);
      return taken;
    }
    if (!fill_output(ms_left(until)) && (hung_up_ || ms_left(until) == 0)) {
      ADD_FAILURE() << "waited for /" << escaped_bytes(pattern) << "/; the terminal got \""
                    << escaped_bytes(output_) << "\"";
      return {};
    }
  }
}

std::string PtyGame::take_output() {
  while (fill_output(0)) {
  }
  std::string taken;
  taken.swap(output_);
  return taken;
}

void PtyGame::answer_cursor_request(int row, int column) {
  // The output before the request is taken and dropped along with it.
  await_output("\x1b[6n");
  type("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R");
}

void PtyGame::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "cannot type: " << std::strerror(errno);
      return;
    }
    // The terminal may accept only part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyGame::await_input_taken() {
  const auto until = deadline();
  int waiting = 0;
  while (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting > 0) {
    if (ms_left(until) == 0) {
      ADD_FAILURE() << waiting << " typed bytes were never read";
      return;
    }
    // Drain the output meanwhile: a process blocked on writing reads nothing.
    fill_output(5);
  }
}

int PtyGame::unread_input() const {
  int waiting = 0;
  return ioctl(slave_, FIONREAD, &waiting) == 0 ? waiting : -1;
}

void PtyGame::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

std::string PtyGame::await_report() {
  const auto until = deadline();
  for (;;) {
    // One read may bring several lines; the others stay in report_bytes_ for the next call.
    if (const auto end = report_bytes_.find('\n'); end != std::string::npos) {
      std::string line = report_bytes_.substr(0, end);
      report_bytes_.erase(0, end + 1);
      return line;
    }
    pollfd ready[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(ready, 2, ms_left(until)) <= 0) {
      ADD_FAILURE() << "the process reported nothing; the terminal got \"" << escaped_bytes(output_)
                    << "\"";
      return {};
    }
    if (ready[1].revents & POLLIN) fill_output(0);
    // POLLHUP counts as ready, so that a closed pipe is read to its end and noticed.
    if (ready[0].revents & (POLLIN | POLLHUP)) {
      char bytes[256];
      const ssize_t count = read(reports_, bytes, sizeof bytes);
      if (count <= 0) {
        ADD_FAILURE() << "the process ended without reporting; the terminal got \""
                      << escaped_bytes(output_) << "\"";
        return {};
      }
      report_bytes_.append(bytes, static_cast<std::size_t>(count));
    }
  }
}

std::vector<std::string> PtyGame::take_reports_to_end() {
  const auto until = deadline();
  for (;;) {
    pollfd ready[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(ready, 2, ms_left(until)) <= 0) {
      ADD_FAILURE() << "the process's reports did not end";
      break;
    }
    if (ready[1].revents & POLLIN) fill_output(0);
    if (!(ready[0].revents & (POLLIN | POLLHUP))) continue;
    char bytes[4096];
    const ssize_t count = read(reports_, bytes, sizeof bytes);
    // End of file is the normal way out: every process holding the write end has closed it. One
    // deadline covers all the reports together.
    if (count <= 0) break;
    report_bytes_.append(bytes, static_cast<std::size_t>(count));
  }
  std::vector<std::string> lines;
  for (auto end = report_bytes_.find('\n'); end != std::string::npos;
       end = report_bytes_.find('\n')) {
    lines.push_back(report_bytes_.substr(0, end));
    report_bytes_.erase(0, end + 1);
  }
  if (!report_bytes_.empty()) ADD_FAILURE() << "an unfinished report: " << report_bytes_;
  return lines;
}

termios PtyGame::settings() {
  termios current{};
  tcgetattr(slave_, &current);
  return current;
}

void PtyGame::change_settings(const termios& changed) {
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &changed), 0);
}

bool PtyGame::await_echo(bool echo) {
  return await_local_flags(ECHO, echo ? ECHO : 0);
}

bool PtyGame::await_local_flags(tcflag_t mask, tcflag_t wanted) {
  const auto until = deadline();
  for (;;) {
    const tcflag_t flags = settings().c_lflag;
    // `wanted` must lie within `mask`, or the comparison can never hold. With ECHO as the mask, 0
    // waits for echo to go off, whatever the other flags are.
    if ((flags & mask) == wanted) return true;
    if (ms_left(until) == 0) {
      ADD_FAILURE() << "the terminal's local flags stayed " << std::hex << flags << ", not "
                    << wanted << " under the mask " << mask;
      return false;
    }
    // A change of settings announces itself by no event, so this is both the pause between looks
    // and the draining of output.
    fill_output(5);
  }
}

void PtyGame::tell_shell(char command) {
  if (write(commands_, &command, 1) != 1) {
    ADD_FAILURE() << "the shell cannot be told";
    return;
  }
  const auto until = deadline();
  for (;;) {
    pollfd ready{statuses_, POLLIN, 0};
    if (poll(&ready, 1, ms_left(until)) <= 0) {
      ADD_FAILURE() << "the shell did not do what it was told";
      return;
    }
    int status = 0;
    if (read(statuses_, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
      ADD_FAILURE() << "the shell went away";
      return;
    }
    if (status == command_done) return;
    // A stop that arrives ahead of command_done is queued here, so await_status still returns it
    // later.
    pending_statuses_.push_back(status);
  }
}

void PtyGame::send_signal(int signal_number) {
  kill(child_, signal_number);
}

bool PtyGame::ends_within(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Goes over the whole queue each round without removing anything; stops and continues do not
    // count as an end.
    for (const int status : pending_statuses_) {
      if (status != command_done && (WIFEXITED(status) || WIFSIGNALED(status))) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd ready{statuses_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    int status = 0;
    if (read(statuses_, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
      return true;  // the shell went away with it
    }
    pending_statuses_.push_back(status);
  }
}

int PtyGame::await_status(bool stopped_counts) {
  const auto until = deadline();
  // Statuses queued earlier come first, which keeps the order in which they happened. Those
  // skipped here are dropped for good.
  while (!pending_statuses_.empty()) {
    const int status = pending_statuses_.front();
    pending_statuses_.erase(pending_statuses_.begin());
    if (WIFCONTINUED(status) || (WIFSTOPPED(status) && !stopped_counts)) continue;
    if (!WIFSTOPPED(status)) ended_ = true;
    return status;
  }
  for (;;) {
    pollfd ready[2] = {{statuses_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(ready, 2, ms_left(until)) <= 0) {
      ADD_FAILURE() << "the process neither stopped nor ended; the terminal got \""
                    << escaped_bytes(output_) << "\"";
      return -1;
    }
    if (ready[1].revents & POLLIN) fill_output(0);
    if (!(ready[0].revents & (POLLIN | POLLHUP))) continue;
    int status = 0;
    if (read(statuses_, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
      ADD_FAILURE() << "the shell went away";
      return -1;
    }
    // Compared before the wait macros, since command_done is no wait status; one can still arrive
    // here after tell_shell gave up waiting for it.
    if (status == command_done || WIFCONTINUED(status)) continue;
    if (WIFSTOPPED(status) && !stopped_counts) continue;
    // Only an exit or a death by signal is left besides a stop, and after either the destructor
    // must not signal those ids again.
    if (!WIFSTOPPED(status)) ended_ = true;
    return status;
  }
}

}  // namespace recall::testing_pty
