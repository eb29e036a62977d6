// The terminal backend on a real pseudo-terminal, under the console logic the game runs: cursor
// reports, resizes, stops and ending signals, and the wait for the rest of a key.

#include "platform/posix/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/platform.h"
#include "platform/posix/signals.h"
#include "pty_game.h"
#include "support/escaped_bytes.h"

namespace recall {
namespace {

using testing_pty::PtyGame;
using testing_pty::report;

std::string screen_report() {
  platform::ScreenInfo info;
  platform::get_screen_info(platform::standard_output(), info);
  return std::to_string(info.width) + "x" + std::to_string(info.height) + " at " +
         std::to_string(info.cursor_x) + "," + std::to_string(info.cursor_y);
}

// The rows (from 1) that the output moves the cursor to.
std::vector<int> rows_moved_to(const std::string& output) {
  static const std::regex move("\x1b\\[([0-9]+)(;[0-9]+)?H");
  std::vector<int> rows;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), move);
       it != std::sregex_iterator(); ++it) {
    rows.push_back(std::stoi((*it)[1]));
  }
  return rows;
}

int occurrences(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// A prompt and a line typed after it, reported: the line editor on the terminal.
void type_a_line() {
  write_text("Type a number.");
  report("typing");
  const auto line = read_line();
  report(line ? *line : "end of input");
}

// ---- Cursor reports ----

// The game shows a list and waits for a key; the terminal's answer to the cursor request comes
// only after that (a slow link, or a terminal holding its output while it shows a message), or
// comes ill formed. It must not end the wait: only the key does.
TEST(TerminalCursorReport, AReplyThatComesLateOrIllFormedIsNeverAKey) {
  struct Case {
    const char* name;
    const char* reply;
    bool in_time;  // the reply comes while the set-up waits for it
  };
  const Case cases[] = {
      {"late", "\x1b[3;5R", false},
      {"late and ill formed", "\x1b[0;0R", false},
      {"late, without numbers", "\x1b[R", false},
      {"late, looking like Shift+F3", "\x1b[1;2R", false},
      {"ill formed, in time", "\x1b[0;0R", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyGame game(25, 80, [] {
      write_text("{7,100,42}\n");
      report(std::to_string(await_key()));
      report(std::to_string(await_key()));
    });
    if (c.in_time) {
      game.await_output("\x1b[6n");
      game.type(c.reply);
      game.await_output("{7,100,42}");
    } else {
      game.await_output("{7,100,42}");
      game.type(c.reply);
    }
    game.type("k");
    EXPECT_EQ(game.await_report(), "107");
    // The reply is taken once: the same bytes later are a key again.
    game.type("\x1b[1;2R");
    EXPECT_EQ(game.await_report(), std::to_string(256 + 61 + 512));
    EXPECT_EQ(game.await_status(false), 0);
  }
}

// Over a slow link the first answer comes well after the question: the first text still goes
// where the terminal has its cursor, not to a row guessed for it.
TEST(TerminalCursorReport, ASlowFirstReplyStillPlacesTheFirstText) {
  PtyGame game(25, 80, [] {
    write_text("abc");
    report(screen_report());
  });
  game.await_output("\x1b[6n");
  // The delay is what is tested: 300 ms each way.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  game.type("\x1b[7;3R");
  EXPECT_EQ(game.await_report(), "80x25 at 5,6");
  const std::string sent = game.take_output();
  EXPECT_EQ(sent.find("abc"), 0u) << sent;
}

TEST(TerminalCursorReport, AReplyInTimePlacesTheFirstText) {
  PtyGame game(25, 80, [] {
    write_text("abc");
    report(screen_report());
  });
  game.answer_cursor_request(7, 3);
  EXPECT_EQ(game.await_report(), "80x25 at 5,6");
  const std::string sent = game.take_output();
  EXPECT_EQ(sent.find("abc"), 0u) << "no move needed, the cursor is where the terminal has it";
}

// ---- Resizes ----

// After the window changes size, lines go where the terminal has its rows now: no line on top
// of another, and scrolling at its real last row. Without an answer, where the terminal put
// the rows is not known: the row being written is drawn again at the bottom, on a row that a
// line feed there has brought in, and the lines go on from there.
TEST(TerminalResize, TheNextLinesUseTheNewSize) {
  struct Case {
    const char* name;
    int rows, columns;
    int cursor_row;  // where the terminal reports its cursor after the resize, 0 for no answer
    const char* screen_after;
    int scrolls;  // of the three line breaks written after the resize
  };
  const Case cases[] = {
      {"shrunk, the cursor moved up with it", 8, 80, 8, "80x8 at 0,7", 3},
      {"shrunk, no answer", 8, 80, 0, "80x8 at 0,7", 3},
      {"shrunk in both directions", 10, 60, 10, "60x10 at 0,9", 3},
      {"grown", 40, 120, 25, "120x40 at 0,27", 0},
      {"grown, no answer", 40, 120, 0, "120x40 at 0,39", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyGame game(25, 80, [] {
      write_text("before");
      report(screen_report());
      await_key();
      write_text("\na\nb\n");
      report(screen_report());
    });
    game.answer_cursor_request(25, 1);
    EXPECT_EQ(game.await_report(), "80x25 at 6,24");
    game.take_output();
    game.resize(c.rows, c.columns);
    game.type("k");
    if (c.cursor_row > 0) game.answer_cursor_request(c.cursor_row, 7);
    EXPECT_EQ(game.await_report(), c.screen_after);
    const std::string sent = game.take_output();
    EXPECT_EQ(occurrences(sent, "\x1b[M"), c.scrolls) << sent;
    for (const int row : rows_moved_to(sent)) EXPECT_LE(row, c.rows);
    const std::regex redrawn("\x1b\\[" + std::to_string(c.rows) + ";1H\r?\nbefore");
    EXPECT_EQ(std::regex_search(sent, redrawn), c.cursor_row == 0) << sent;
    EXPECT_EQ(game.await_status(false), 0);
  }
}

// The window shrinks while the player types: the terminal moves the typed line up with its
// cursor, and Backspace must erase there, not on a row the terminal no longer has.
TEST(TerminalResize, BackspaceAfterAResizeInTheMiddleOfALine) {
  PtyGame game(25, 80, type_a_line);
  game.answer_cursor_request(21, 1);
  ASSERT_EQ(game.await_report(), "typing");
  game.type("123");
  game.await_output("3");
  game.resize(8, 80);
  game.type("\x7f");
  game.answer_cursor_request(8, 18);
  const std::string erased = game.await_output(" ");
  EXPECT_NE(erased.find("\x1b[8;17H"), std::string::npos) << erased;
  for (const int row : rows_moved_to(erased)) EXPECT_EQ(row, 8);
  game.type("9\r");
  EXPECT_EQ(game.await_report(), "129");  // and its line feed
  EXPECT_EQ(game.await_status(false), 0);
}

// The window shrinks, then grows back, over a terminal that answers the first cursor request
// only: where it put the typed line each time is not known (a window that grows takes rows
// back from its scrollback and moves the cursor down), so the line is drawn again on a row of
// its own at the bottom, and typing and erasing go on there, never on a row the game did not
// write. After the wait that ran out, the next resize is not waited for.
TEST(TerminalResize, WithoutAnAnswerTheTypedLineGoesOnAtTheBottom) {
  PtyGame game(25, 80, type_a_line);
  game.answer_cursor_request(21, 1);
  ASSERT_EQ(game.await_report(), "typing");
  game.type("1");
  game.await_output("1");
  game.resize(12, 80);
  game.type("2");
  game.await_output_matching("\x1b\\[12;1H\r?\nType a number\\.1(\x1b\\[K)?2");
  game.resize(25, 80);
  game.type("3");
  const std::string sent =
      game.await_output_matching("\x1b\\[25;1H\r?\nType a number\\.12(\x1b\\[K)?3");
  EXPECT_EQ(occurrences(sent, "\x1b[6n"), 1) << "asked, but not waited for: " << sent;
  game.type("\x7f");
  const std::string erased = game.await_output(" ");
  EXPECT_NE(erased.find("\x1b[25;17H"), std::string::npos) << erased;
  for (const int row : rows_moved_to(erased)) EXPECT_EQ(row, 25);
  game.type("\r");
  EXPECT_EQ(game.await_report(), "12");
  EXPECT_EQ(game.await_status(false), 0);
}

// A first answer that comes after the first wait ran out (a link slower than it allows for) is
// too late to be waited for: the next resize is not waited for, however the answer came. Once
// an answer comes back in good time, the terminal is waited for again.
TEST(TerminalResize, ALateAnswerIsNotWaitedForUntilOneComesInTime) {
  PtyGame game(25, 80, type_a_line);
  game.await_output("Type a number.");
  ASSERT_EQ(game.await_report(), "typing");
  game.type("\x1b[21;1R");
  game.answer_every_cursor_request(25, 16);
  game.resize(30, 80);
  game.type("1");
  game.await_output_matching("\x1b\\[30;1H\r?\nType a number\\.(\x1b\\[K)?1");
  // The answer to that request came at once, in time had it been waited for.
  game.resize(25, 80);
  game.type("2");
  const std::string sent = game.await_output_matching("\x1b\\[6n[^T]*2");
  EXPECT_EQ(sent.find("Type a number."), std::string::npos) << sent;
  game.type("\r");
  EXPECT_EQ(game.await_report(), "12");
  EXPECT_EQ(game.await_status(false), 0);
}

// ---- Job control ----

// Every stop that can be caught, SIGTTIN and SIGTTOU sent from outside too.
TEST(TerminalJobControl, AStopGivesTheShellItsTerminalAndAContinueTakesItBack) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE("signal " + std::to_string(stop));
    PtyGame game(25, 80, [] {
      write_text("ready");
      report("waiting");
      report(std::to_string(await_key()));
      write_text("after");
      const CursorPosition cursor = cursor_position();
      report(std::to_string(cursor.line) + "," + std::to_string(cursor.column));
    });
    game.answer_cursor_request(25, 1);
    game.await_output("ready");
    EXPECT_EQ(game.await_report(), "waiting");
    // The report comes just before the key read, which takes the interrupt key away: its settings
    // are the ones that must come back.
    ASSERT_TRUE(game.await_local_flags(ISIG, 0));
    const tcflag_t found = game.settings().c_lflag;
    EXPECT_EQ(game.settings().c_lflag & (ECHO | ICANON), 0u);

    game.send_signal(stop);
    const int stopped = game.await_status(true);
    ASSERT_TRUE(WIFSTOPPED(stopped));
    EXPECT_EQ(WSTOPSIG(stopped), stop);
    EXPECT_EQ(game.settings().c_lflag & (ECHO | ICANON), ECHO | ICANON);
    game.send_signal(SIGCONT);
    ASSERT_TRUE(game.await_echo(false));
    EXPECT_EQ(game.settings().c_lflag, found);
    // The shell has written on the terminal meanwhile: at once, before any key, the cursor is
    // learnt anew and the row the game was writing on is drawn again where the terminal's
    // cursor is, the game going on after it.
    game.answer_cursor_request(3, 1);
    game.await_output("ready");
    game.type("k");
    EXPECT_EQ(game.await_report(), "107");
    EXPECT_EQ(game.await_report(), "3,11");
    EXPECT_EQ(game.await_status(false), 0);
  }
}

// A shell may take its terminal back as soon as another process of the job has stopped, before
// the game's own stop: the game must still stop by the stop signal (a change of settings from
// the background would stop it by another, and the next continue would find it stopping
// again), leave a shell's own settings alone, and put back the found ones for a shell that
// puts back none.
TEST(TerminalJobControl, AStopAfterTheShellTookItsTerminalBack) {
  struct Case {
    const char* name;
    char shell_does;
    cc_t erase_key_while_stopped;
  };
  const Case cases[] = {
      {"the shell put its own settings on", testing_pty::take_terminal_with_own_settings,
       testing_pty::shell_erase_key},
      {"the shell left the game's settings", testing_pty::take_terminal, 0x7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyGame game(25, 80, [] {
      write_text("ready");
      report("waiting");
      report(std::to_string(await_key()));
    });
    game.answer_cursor_request(25, 1);
    ASSERT_EQ(game.await_report(), "waiting");
    ASSERT_TRUE(game.await_local_flags(ISIG, 0));  // the key read has begun
    const termios game_settings = game.settings();
    ASSERT_EQ(game_settings.c_lflag & ECHO, 0u);

    game.tell_shell(c.shell_does);
    game.send_signal(SIGTSTP);
    const int stopped = game.await_status(true);
    ASSERT_TRUE(WIFSTOPPED(stopped));
    EXPECT_EQ(WSTOPSIG(stopped), SIGTSTP);
    EXPECT_EQ(game.settings().c_lflag & (ECHO | ICANON), ECHO | ICANON);
    EXPECT_EQ(game.settings().c_cc[VERASE], c.erase_key_while_stopped);

    game.tell_shell(testing_pty::give_terminal);
    game.send_signal(SIGCONT);
    ASSERT_TRUE(game.await_echo(false));
    EXPECT_EQ(game.settings().c_lflag, game_settings.c_lflag);
    game.type("k");
    EXPECT_EQ(game.await_report(), "107");
    EXPECT_EQ(game.await_status(false), 0);
  }
}

// The player may change the terminal's settings at the shell while the game is stopped (another
// erase key, no flow control): those are the settings the shell has from then on, and the
// ones the end must give back, not the ones the game first found.
TEST(TerminalJobControl, SettingsChangedWhileStoppedAreTheOnesTheEndGivesBack) {
  PtyGame game(25, 80, [] {
    write_text("ready");
    report("waiting");
    report(std::to_string(await_key()));
    platform::exit_process(0);
  });
  game.answer_cursor_request(25, 1);
  ASSERT_EQ(game.await_report(), "waiting");
  ASSERT_TRUE(game.await_local_flags(ISIG, 0));  // the key read has begun

  game.tell_shell(testing_pty::take_terminal);
  game.send_signal(SIGTSTP);
  const int stopped = game.await_status(true);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  termios at_shell = game.settings();
  ASSERT_EQ(at_shell.c_lflag & (ECHO | ICANON), tcflag_t{ECHO | ICANON});
  ASSERT_NE(at_shell.c_iflag & IXON, 0u);
  ASSERT_NE(at_shell.c_cc[VERASE], testing_pty::shell_erase_key);
  at_shell.c_cc[VERASE] = testing_pty::shell_erase_key;
  at_shell.c_iflag &= ~IXON;
  game.change_settings(at_shell);

  game.tell_shell(testing_pty::give_terminal);
  game.send_signal(SIGCONT);
  ASSERT_TRUE(game.await_echo(false));
  game.type("k");
  game.answer_cursor_request(3, 1);
  EXPECT_EQ(game.await_report(), "107");
  EXPECT_EQ(game.await_status(false), 0);

  const termios at_end = game.settings();
  EXPECT_EQ(at_end.c_cc[VERASE], testing_pty::shell_erase_key);
  EXPECT_EQ(at_end.c_iflag, at_shell.c_iflag);
  EXPECT_EQ(at_end.c_oflag, at_shell.c_oflag);
  EXPECT_EQ(at_end.c_lflag, at_shell.c_lflag);
  EXPECT_EQ(std::memcmp(at_end.c_cc, at_shell.c_cc, sizeof at_end.c_cc), 0);
}

// Started in the background (`recall &`), the game stops at its first touch of the terminal;
// sent on in the background (`bg`) it must stop there again, having sent nothing the shell
// would read as typed (a cursor request's answer goes to whoever reads the terminal); brought
// to the foreground (`fg`), it starts as if it had started there.
TEST(TerminalJobControl, StartedInTheBackgroundItStartsOnlyInTheForeground) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  PtyGame game(25, 80, [go] {
    close(go[1]);
    report("in the foreground");  // as the shell started it: the shell takes that away now
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) return;
    write_text("ready");
    report("waiting");
    report(std::to_string(await_key()));
  });
  close(go[0]);
  ASSERT_EQ(game.await_report(), "in the foreground");
  game.tell_shell(testing_pty::take_terminal);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  const std::string request = testing_support::escaped_bytes("\x1b[6n");

  int status = game.await_status(true);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTTOU);
  game.send_signal(SIGCONT);
  status = game.await_status(true);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_TRUE(WSTOPSIG(status) == SIGTTOU || WSTOPSIG(status) == SIGTTIN) << WSTOPSIG(status);
  game.take_in_output();
  EXPECT_EQ(game.recent_output().find(request), std::string::npos)
      << "from the background the terminal got \"" << game.recent_output() << "\"";

  game.tell_shell(testing_pty::give_terminal);
  game.send_signal(SIGCONT);
  game.answer_cursor_request(25, 1);
  game.await_output("ready");
  EXPECT_EQ(game.await_report(), "waiting");
  ASSERT_TRUE(game.await_local_flags(ECHO | ICANON, 0));
  game.type("k");
  EXPECT_EQ(game.await_report(), "107");
  EXPECT_EQ(game.await_status(false), 0);
}

// A game whose process group has no parent in its session (one a terminal runs itself, or a
// shell runs by exec) is never stopped: the system discards its stop signals. The terminal it
// handed over for the stop must come back to it at once, or the game plays on with echo and
// line editing on.
TEST(TerminalJobControl, AStopThatTheSystemDiscardsLeavesTheGameItsSettings) {
  PtyGame game(25, 80, [] {
    int gone[2];
    if (pipe(gone) != 0) return;
    const pid_t first = getpid();
    const pid_t go_between = fork();
    if (go_between == 0) {
      const pid_t parent = getpid();
      if (fork() != 0) _exit(0);
      close(gone[0]);
      // Orphaned once its parent has gone and the first process has left the group.
      while (getppid() == parent || getpgid(first) == getpgrp()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // The stop is held off until the wait for it: taken before the wait began, it would leave
      // the wait to go on for ever.
      sigset_t stop;
      sigset_t before;
      sigemptyset(&stop);
      sigaddset(&stop, SIGTSTP);
      sigprocmask(SIG_BLOCK, &stop, &before);
      write_text("ready");
      report(std::to_string(getpid()));
      for (;;) {
        sigsuspend(&before);
        report("signalled");
      }
    }
    close(gone[1]);
    waitpid(go_between, nullptr, 0);
    setpgid(0, getpgid(getppid()));  // into the shell's group
    char byte = 0;
    while (read(gone[0], &byte, 1) > 0) {
    }
  });
  game.answer_cursor_request(25, 1);
  const pid_t orphan = static_cast<pid_t>(std::stoi(game.await_report()));
  ASSERT_GT(orphan, 0);
  ASSERT_TRUE(game.await_echo(false));
  kill(orphan, SIGTSTP);
  EXPECT_EQ(game.await_report(), "signalled");
  EXPECT_EQ(game.settings().c_lflag & (ECHO | ICANON), 0u);
  kill(orphan, SIGKILL);
  EXPECT_EQ(game.await_status(false), 0);
}

// Stopped in the middle of a line, the shell writes its own lines on the terminal: after the
// continue the row the player was typing on is drawn again where the terminal's cursor is now,
// at once, and Backspace erases there, what the game holds being what the screen shows.
TEST(TerminalJobControl, StoppedMidLineTheLineIsDrawnAgainAfterTheContinue) {
  PtyGame game(25, 80, type_a_line);
  game.answer_cursor_request(21, 1);
  ASSERT_EQ(game.await_report(), "typing");
  game.type("12");
  game.await_output("2");
  game.send_signal(SIGTSTP);
  ASSERT_TRUE(WIFSTOPPED(game.await_status(true)));
  game.send_signal(SIGCONT);
  game.answer_cursor_request(24, 1);
  const std::string redrawn = game.await_output("Type a number.12");
  for (const int row : rows_moved_to(redrawn)) EXPECT_EQ(row, 24) << redrawn;
  game.type("\x7f");
  const std::string erased = game.await_output(" ");
  EXPECT_NE(erased.find("\x1b[24;16H"), std::string::npos) << erased;
  for (const int row : rows_moved_to(erased)) EXPECT_EQ(row, 24);
  game.type("3\r");
  EXPECT_EQ(game.await_report(), "13");
  EXPECT_EQ(game.await_status(false), 0);
}

// An answer to a cursor request that is still on its way when the game stops, or ends, would
// otherwise reach the shell as typed text: the game takes it in first, for a while.
TEST(TerminalJobControl, AnAnswerStillOwedIsTakenInBeforeAStopOrTheEnd) {
  {
    SCOPED_TRACE("a stop during the first wait");
    PtyGame game(25, 80, [] {
      write_text("x");
      report("written");
    });
    game.await_output("\x1b[6n");
    game.send_signal(SIGTSTP);
    game.type("\x1b[3;1R");
    ASSERT_TRUE(WIFSTOPPED(game.await_status(true)));
    // As the shell's own line editor reads the terminal: nothing is left for it.
    termios shell = game.settings();
    shell.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    game.change_settings(shell);
    EXPECT_EQ(game.unread_input(), 0);
    game.send_signal(SIGCONT);
    EXPECT_EQ(game.await_report(), "written");
    EXPECT_EQ(game.await_status(false), 0);
  }
  {
    SCOPED_TRACE("the end, after a resize whose answer is late");
    PtyGame game(25, 80, [] {
      type_a_line();
      platform::exit_process(0);  // as the game ends
    });
    game.answer_cursor_request(21, 1);
    ASSERT_EQ(game.await_report(), "typing");
    game.type("1");
    game.await_output("1");
    game.resize(30, 80);
    game.type("\r");
    game.await_output("\x1b[6n");
    EXPECT_EQ(game.await_report(), "1");
    // Its end waits for the answer, up to 2 s after the question: well past this.
    EXPECT_FALSE(game.ends_within(300)) << "the game ended with an answer owed";
    game.type("\x1b[21;16R");
    EXPECT_EQ(game.await_status(false), 0);
  }
}

// ---- Ending signals ----

// Every signal the backend names as ending the game, and real-time ones from both ends of
// their range.
std::vector<int> ending_signals() {
  const std::span<const int> named = platform::ending_signals();
  std::vector<int> signals(named.begin(), named.end());
#ifdef SIGRTMIN
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMIN + 3);
  signals.push_back(SIGRTMAX);
#endif
  return signals;
}

// Sends the signal; the game must end by it, with echo and line editing back on its terminal.
// False (and a test failure) when it does not.
bool ends_by_the_signal_with_the_terminal_restored(PtyGame& game, int signal_number) {
  game.send_signal(signal_number);
  const int status = game.await_status(false);
  EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
  if (!WIFSIGNALED(status)) return false;
  EXPECT_EQ(WTERMSIG(status), signal_number);
  const tcflag_t restored = game.settings().c_lflag & (ECHO | ICANON);
  EXPECT_EQ(restored, tcflag_t{ECHO | ICANON});
  return WTERMSIG(status) == signal_number && restored == (ECHO | ICANON);
}

TEST(TerminalSignals, EverySignalThatEndsTheGameRestoresTheTerminalAndEndsItBySameSignal) {
  for (const int signal_number : ending_signals()) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    PtyGame game(25, 80, [] {
      write_text("ready");
      report("waiting");
      await_key();
      report("the wait ended");
    });
    game.answer_cursor_request(25, 1);
    ASSERT_EQ(game.await_report(), "waiting");
    ASSERT_EQ(game.settings().c_lflag & ECHO, 0u);
    ends_by_the_signal_with_the_terminal_restored(game, signal_number);
  }
}

// A write to a pipe without a reader, or past a file's size limit, fails like any other write,
// and the two signals mean nothing more when they come from outside: the game plays on with its
// settings, whether it waits for a key or writes.
TEST(TerminalSignals, TheWriteSignalsNeverEndTheGame) {
  PtyGame game(25, 80, [] {
    write_text("ready");
    report("waiting");
    report(std::to_string(await_key()));
    for (;;) write_text("x");
  });
  game.answer_cursor_request(25, 1);
  ASSERT_EQ(game.await_report(), "waiting");
  ASSERT_TRUE(game.await_local_flags(ISIG, 0));  // the key read has begun
  game.send_signal(SIGPIPE);
  game.send_signal(SIGXFSZ);
  game.type("k");
  EXPECT_EQ(game.await_report(), "107");
  game.send_signal(SIGPIPE);
  game.send_signal(SIGXFSZ);
  game.await_output("xxx");
  EXPECT_EQ(game.settings().c_lflag & (ECHO | ICANON), 0u);
  EXPECT_TRUE(ends_by_the_signal_with_the_terminal_restored(game, SIGTERM));
}

// The game changes its settings around every key read (the interrupt key off, then on again).
// An ending signal that comes while it does, even at the moment the signals held off for the
// change are let through, must still find the game's settings in force and put the found ones
// back. The game here does nothing else, so that the signal lands in a change more often than
// not.
TEST(TerminalSignals, AnEndingSignalWhileTheSettingsChangeRestoresTheTerminal) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    PtyGame game(25, 80, [] {
      write_text("ready");
      report("changing");
      for (bool interrupts = false;; interrupts = !interrupts) {
        platform::set_terminal_interrupt_key(interrupts);
      }
    });
    game.answer_cursor_request(25, 1);
    ASSERT_EQ(game.await_report(), "changing");
    ASSERT_TRUE(ends_by_the_signal_with_the_terminal_restored(game, SIGTERM));
  }
}

// ---- Keys in pieces ----

TEST(TerminalKeys, ALoneEscapeIsEscapeAndASequenceInPiecesIsStillOneKey) {
  PtyGame game(25, 80, [] {
    write_text("ready");
    report("waiting");
    report(std::to_string(await_key()));
    report(std::to_string(await_key()));
  });
  game.answer_cursor_request(25, 1);
  ASSERT_EQ(game.await_report(), "waiting");
  game.type("\x1b");
  EXPECT_EQ(game.await_report(), "27");

  game.type("\x1b[");
  game.await_input_taken();
  // The gap itself is what is tested: the rest of the Up key comes well after the wait for the
  // byte after a lone Escape, as it can over a slow link.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  game.type("A");
  EXPECT_EQ(game.await_report(), std::to_string(256 + 72));
  EXPECT_EQ(game.await_status(false), 0);
}

}  // namespace
}  // namespace recall
