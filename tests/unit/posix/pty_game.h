#pragma once

// A process of its own with a pseudo-terminal as its controlling terminal, on which it runs the
// console and the terminal backend as the game would; the test plays the terminal on the other
// side: it reads what the process writes, answers cursor requests, types, resizes the window
// and sends signals. Every wait is for something the test expects, with a deadline, and a wait
// that runs out says what it saw.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace recall::testing_pty {

// What the process under test tells the test, one line at a time.
void report(const std::string& line);

// What the shell can be told to do (PtyGame::tell_shell).
inline constexpr char take_terminal = 't';  // into the foreground, leaving the settings alone
inline constexpr char take_terminal_with_own_settings = 's';  // and echo, lines, its erase key
inline constexpr char give_terminal = 'g';                    // back to the game
inline constexpr cc_t shell_erase_key = 8;
// Not a status waitpid gives: the shell has done what it was told.
inline constexpr int command_done = -2;

class PtyGame {
 public:
  // Starts `body` in a new process on a new terminal of `rows` x `columns`, whose settings are
  // `found` when given (as a shell leaves them) and the system's new terminal's otherwise. The
  // process ends with status 0 when `body` returns.
  PtyGame(int rows, int columns, std::function<void()> body, const termios* found = nullptr);
  ~PtyGame();
  PtyGame(const PtyGame&) = delete;
  PtyGame& operator=(const PtyGame&) = delete;

  // Waits until the output not yet taken contains `needle`; takes and returns the output up to
  // and including it. An empty string (and a test failure) when it does not come.
  std::string await_output(std::string_view needle);
  // The same, for the first match of `pattern`.
  std::string await_output_matching(const std::string& pattern);
  // Everything the process has written and the test has not taken yet, after waiting for the
  // process's next report (so that it is all there).
  std::string take_output();

  // Waits for the next cursor request and answers it as a terminal whose cursor is at
  // (row, column), counted from 1.
  void answer_cursor_request(int row, int column);

  // From now on every cursor request is answered at once, as a terminal whose cursor is at
  // (row, column), while the test waits for anything.
  void answer_every_cursor_request(int row, int column);
  // Reads what the process has written so far, without waiting and without taking it.
  void take_in_output();
  // The last of everything the process has written, escapes spelt out: what a failure shows.
  std::string recent_output() const;

  void type(std::string_view bytes);
  // Waits until the process has read every byte typed so far.
  void await_input_taken();
  // How many typed bytes no process has read; -1 when the terminal cannot tell (hung up).
  int unread_input() const;
  void resize(int rows, int columns);

  // The next line the process reports; empty (and a test failure) when none comes.
  std::string await_report();
  // Every line the process reports from now until it has ended and closed its end of the pipe.
  std::vector<std::string> take_reports_to_end();

  // The terminal's settings as the process has left them.
  termios settings();
  // Puts `changed` on the terminal, as `stty` typed at the shell does.
  void change_settings(const termios& changed);
  // The settings the terminal had before the process started.
  const termios& found_settings() const { return found_; }
  pid_t game_pid() const { return child_; }
  // Waits until the terminal echoes (true) or does not (false), as a shell would find it.
  bool await_echo(bool echo);
  // Waits until the local flags of `mask` are as in `wanted`.
  bool await_local_flags(tcflag_t mask, tcflag_t wanted);

  // Has the shell (the session's leader) do one of the things above, and waits until it has.
  void tell_shell(char command);

  void send_signal(int signal_number);
  // Waits for the process to stop or end; its status as waitpid gives it (-1 when it does not).
  int await_status(bool stopped_counts);
  // Whether the process ends within `ms`: for what must not end it yet. What comes is kept for
  // await_status.
  bool ends_within(int ms);

 private:
  bool fill_output(int timeout_ms);
  void answer_cursor_requests_in(std::string_view chunk);

  pid_t shell_ = -1;
  pid_t child_ = -1;                   // the game
  int statuses_ = -1;                  // the game's status changes, from the shell
  int commands_ = -1;                  // to the shell
  std::vector<int> pending_statuses_;  // came while the shell was being told something
  int master_ = -1;
  int slave_ = -1;    // kept open here to see how much typed input is still unread
  int reports_ = -1;  // the read end of the process's report pipe
  std::string output_;
  std::string output_log_;    // the last of all the output, taken or not
  std::string request_scan_;  // the end of the output, where a cursor request may have begun
  int answer_row_ = 0;        // 0: cursor requests are answered by the test itself
  int answer_column_ = 0;
  termios found_{};
  std::string report_bytes_;
  bool ended_ = false;
  bool hung_up_ = false;
};

}  // namespace recall::testing_pty
