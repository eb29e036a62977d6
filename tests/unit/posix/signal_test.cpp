// The game itself on a pseudo-terminal, under a shell with job control, with signals sent at
// the moments where they are hardest to take: copies of one signal queued while the game is
// stopped, and signals sent while the game stands between two of its steps, held there by a
// preloaded shim (window_shim.cpp) for as long as the test needs. Whatever comes when, the
// terminal must have the settings the game found at every stop and every end, and the game's
// own (no echo, no line editing) while it plays in the foreground; a game ended by a signal
// ends by that signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pty_game.h"

extern char** environ;

namespace recall {
namespace {

using testing_pty::PtyGame;

constexpr int rows = 25;
constexpr int columns = 80;
constexpr auto deadline = std::chrono::seconds(10);

const std::string any_key_line =
    "Press any key to clear the screen and start entering the numbers.";
const std::string prompt = "Type a number.";

// ---- The terminal's settings ----

// A shell's settings with keys of its own for erasing a character and a line, so that settings
// put back from anywhere but what the game found show.
termios shell_settings() {
  termios settings{};
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
      tcgetattr(slave, &settings);
      close(slave);
    }
  }
  if (master >= 0) close(master);
  settings.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  settings.c_cc[VERASE] = 8;
  settings.c_cc[VKILL] = 11;
  return settings;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool game_settings(const termios& settings) {
  return (settings.c_lflag & (ECHO | ICANON)) == 0;
}

std::string described(const termios& settings) {
  char text[160];
  std::snprintf(text, sizeof text,
                "echo %s, line editing %s (iflag %x oflag %x lflag %x, erase %d)",
                settings.c_lflag & ECHO ? "on" : "off", settings.c_lflag & ICANON ? "on" : "off",
                settings.c_iflag, settings.c_oflag, settings.c_lflag, settings.c_cc[VERASE]);
  return text;
}

// What a failure says about the terminal: its settings beside the found ones, and the screen.
std::string terminal_state(PtyGame& game) {
  return "the terminal's settings: " + described(game.settings()) +
         "; found: " + described(game.found_settings()) + "; the screen got \"" +
         game.recent_output() + "\"";
}

::testing::AssertionResult has_found_settings(PtyGame& game) {
  if (same_settings(game.settings(), game.found_settings())) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not the found settings: " << terminal_state(game);
}

// ---- The shim's windows ----

// The test's side of the shim: each time the game stands in a window, runs what the test has
// armed for that window (once), then lets the game go on.
class Windows {
 public:
  Windows() {
    if (pipe(marks_) != 0 || pipe(go_) != 0 || pipe(stop_) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    // The game keeps only its own ends.
    for (const int fd : {marks_[0], go_[1], stop_[0], stop_[1]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ~Windows() {
    stop();
    for (const int fd : {marks_[0], marks_[1], go_[0], go_[1], stop_[0], stop_[1]}) close(fd);
  }
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  std::string descriptors() const {
    return std::to_string(marks_[1]) + "," + std::to_string(go_[0]);
  }

  void start() {
    thread_ = std::thread([this] { serve(); });
  }

  // No action runs after this, and the game is left waiting in any window it stands in.
  void stop() {
    if (!thread_.joinable()) return;
    if (write(stop_[1], "x", 1) != 1) ADD_FAILURE() << "the window thread cannot be stopped";
    thread_.join();
  }

  void arm(const std::string& window, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_window_ = window;
    action_ = std::move(action);
    fired_ = false;
  }

  // Waits until the armed action has run; false (and a test failure) when it never does.
  bool await_fired() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (cv_.wait_for(lock, deadline, [this] { return fired_; })) return true;
    ADD_FAILURE() << "the game never stood in the window \"" << armed_window_
                  << "\"; it stood in: " << seen_;
    return false;
  }

 private:
  void serve() {
    std::string pending;
    for (;;) {
      pollfd ready[2] = {{marks_[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(ready, 2, -1) < 0) continue;
      if (ready[1].revents != 0) return;
      char bytes[256];
      const ssize_t count = read(marks_[0], bytes, sizeof bytes);
      if (count <= 0) return;
      pending.append(bytes, static_cast<std::size_t>(count));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        stand_in(line.substr(0, line.find(' ')));
        if (write(go_[1], "g", 1) != 1) return;
      }
    }
  }

  void stand_in(const std::string& window) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (seen_.size() < 400) seen_ += window + " ";
    if (fired_ || !action_ || window != armed_window_) return;
    action_();
    fired_ = true;
    cv_.notify_all();
  }

  int marks_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string armed_window_;
  std::function<void()> action_;
  bool fired_ = false;
  std::string seen_;
};

// ---- The game ----

// Where the game's process is: 'T' stopped, 'R' or 'S' running or waiting, 0 when it is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return 0;
  const char state = line[name_end + 2];
  return state == 'Z' || state == 'X' ? 0 : state;
}

// The game, linked dynamically so that the shim can be preloaded, started by a shell with job
// control on a terminal with a shell's settings, its first list on the screen and its key read
// begun. `windows`, when given, names the windows the shim holds the game in.
class Game {
 public:
  explicit Game(const char* windows = nullptr) {
    environment_ = {"LD_PRELOAD=" RECALL_WINDOW_SHIM};
    if (windows != nullptr) {
      environment_.push_back("RECALL_WINDOWS=" + std::string(windows));
      environment_.push_back("RECALL_WINDOW_FDS=" + windows_.descriptors());
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) environment_.emplace_back(*variable);
    }
    for (std::string& variable : environment_) pointers_.push_back(variable.data());
    pointers_.push_back(nullptr);
    const termios found = shell_settings();
    char* const* environment = pointers_.data();
    pty_ = std::make_unique<PtyGame>(
        rows, columns,
        [environment] {
          char name[] = "recall";
          char* const arguments[] = {name, nullptr};
          execve(RECALL_DYNAMIC_GAME, arguments, environment);
          _exit(127);
        },
        &found);
    if (windows != nullptr) windows_.start();
    pty_->answer_every_cursor_request(rows, 1);
  }

  // The armed actions send signals to the game: none may run once it is gone.
  ~Game() { windows_.stop(); }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  PtyGame& pty() { return *pty_; }
  Windows& windows() { return windows_; }
  pid_t pid() const { return pty_->game_pid(); }
  void send(int signal_number) { kill(pid(), signal_number); }

  // Waits for the game to show its first list and begin its key read.
  bool await_first_list() {
    if (pty_->await_output(any_key_line).empty()) return false;
    return await_game_settings();
  }

  // Waits for the game's own settings, as they are while it plays in the foreground.
  bool await_game_settings() {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!game_settings(pty_->settings())) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the game's settings never came back on; " << terminal_state(*pty_);
        return false;
      }
      pty_->take_in_output();
      std::this_thread::yield();
    }
    return true;
  }

  // The next stop, which must be by `signal_number`, with the found settings on the terminal
  // (unless the stop is one the game cannot see coming).
  bool expect_stopped_by(int signal_number) {
    const int status = pty_->await_status(true);
    EXPECT_TRUE(WIFSTOPPED(status)) << "status " << status << "; " << terminal_state(*pty_);
    if (!WIFSTOPPED(status)) return false;
    EXPECT_EQ(WSTOPSIG(status), signal_number) << terminal_state(*pty_);
    if (signal_number == SIGSTOP) return WSTOPSIG(status) == SIGSTOP;
    EXPECT_TRUE(has_found_settings(*pty_)) << "while stopped";
    return WSTOPSIG(status) == signal_number &&
           same_settings(pty_->settings(), pty_->found_settings());
  }

  // The end, by one of `signal_numbers`, or by exit status 0 when `signal_numbers` is {0},
  // with the found settings.
  void expect_end(const std::vector<int>& signal_numbers) {
    const int status = pty_->await_status(false);
    if (signal_numbers == std::vector<int>{0}) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << "; " << terminal_state(*pty_);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "; " << terminal_state(*pty_);
      EXPECT_NE(std::find(signal_numbers.begin(), signal_numbers.end(), WTERMSIG(status)),
                signal_numbers.end())
          << "ended by signal " << WTERMSIG(status);
    }
    EXPECT_TRUE(has_found_settings(*pty_)) << "after the end";
  }

  // Waits until the game has stopped, then checks the settings. Only the test continues the
  // game, so what is read then is what a shell gets.
  void await_stop() {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      const char state = process_state(pid());
      if (state == 'T') break;
      if (state == 0 || std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the game did not stop (state " << (state ? state : '-') << "); "
                      << terminal_state(*pty_);
        return;
      }
      pty_->take_in_output();
    }
    check_stopped();
  }

  // Types `typed` and waits until the screen gets `wanted` and the game plays in its own
  // settings again. A game found stopped on the way (a stop may be taken after the continue
  // that was sent for it) is checked and continued.
  bool play_on(const std::string& typed, const std::string& wanted) {
    pty_->take_output();
    pty_->type(typed);
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string got;
    for (;;) {
      const char state = process_state(pid());
      if (state == 'T') {
        if (!check_stopped()) return false;
        send(SIGCONT);
      } else if (state == 0) {
        ADD_FAILURE() << "the game is gone; " << terminal_state(*pty_);
        return false;
      }
      got += pty_->take_output();
      const bool shown = got.find(wanted) != std::string::npos;
      if (shown && game_settings(pty_->settings()) && process_state(pid()) != 'T') return true;
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << (shown ? "the game's settings did not come back"
                                : "\"" + wanted + "\" never came")
                      << " (state " << state << "); " << terminal_state(*pty_);
        return false;
      }
      std::this_thread::yield();
    }
  }

  int stops_checked() const { return stops_checked_; }

 private:
  bool check_stopped() {
    ++stops_checked_;
    const auto found = has_found_settings(*pty_);
    EXPECT_TRUE(found) << "while stopped, stop " << stops_checked_;
    return found;
  }

  Windows windows_;
  int stops_checked_ = 0;
  std::vector<std::string> environment_;
  std::vector<char*> pointers_;
  std::unique_ptr<PtyGame> pty_;
};

// ---- Copies of one signal ----

// Stopped (by a stop that the game sees, or by one it cannot), then copies of ending signals
// queued, then continued: every copy is delivered at once, and the first must not leave the
// others to end the game before its settings are back.
TEST(SignalCopies, QueuedWhileStoppedEndTheGameWithTheFoundSettings) {
  struct Case {
    const char* name;
    int stop;
    std::vector<int> queued;
    std::vector<int> ends_by;
  };
  const Case cases[] = {
      {"two of the first real-time signal, stopped outright",
       SIGSTOP,
       {SIGRTMIN, SIGRTMIN},
       {SIGRTMIN}},
      {"two of the first real-time signal, stopped by the stop key's signal",
       SIGTSTP,
       {SIGRTMIN, SIGRTMIN},
       {SIGRTMIN}},
      {"three of another", SIGSTOP, {SIGRTMIN + 3, SIGRTMIN + 3, SIGRTMIN + 3}, {SIGRTMIN + 3}},
      {"two of the last", SIGTSTP, {SIGRTMAX, SIGRTMAX}, {SIGRTMAX}},
      {"two different ones", SIGSTOP, {SIGTERM, SIGHUP}, {SIGTERM, SIGHUP}},
      {"a real-time one and another", SIGTSTP, {SIGRTMIN + 1, SIGTERM}, {SIGRTMIN + 1, SIGTERM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    ASSERT_TRUE(game.await_first_list());
    game.send(c.stop);
    ASSERT_TRUE(game.expect_stopped_by(c.stop));
    for (const int signal_number : c.queued) {
      const sigval value{};
      ASSERT_EQ(sigqueue(game.pid(), signal_number, value), 0) << std::strerror(errno);
    }
    game.send(SIGCONT);
    game.expect_end(c.ends_by);
  }
}

// A second copy of an ending signal while the game is handling the first, before it has put
// the found settings back.
TEST(SignalCopies, ASecondCopyBeforeTheSettingsAreBackEndsTheGameWithThem) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGRTMIN + 2}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    Game game("before-found");
    ASSERT_TRUE(game.await_first_list());
    game.windows().arm("before-found", [&game, signal_number] { game.send(signal_number); });
    game.send(signal_number);
    ASSERT_TRUE(game.windows().await_fired());
    game.expect_end({signal_number});
  }
}

// ---- A continue or a stop at the edge of a change of settings ----

// A shell continues the game, and the game is stopped again as it puts its own settings back
// on: just before, or just after.
TEST(SignalWindows, AStopAsTheGameTakesItsSettingsBackStopsItWithTheFoundOnes) {
  for (const char* window : {"before-game", "after-game"}) {
    SCOPED_TRACE(window);
    Game game(window);
    ASSERT_TRUE(game.await_first_list());
    game.send(SIGTSTP);
    ASSERT_TRUE(game.expect_stopped_by(SIGTSTP));
    game.windows().arm(window, [&game] { game.send(SIGTSTP); });
    game.send(SIGCONT);
    ASSERT_TRUE(game.windows().await_fired());
    ASSERT_TRUE(game.expect_stopped_by(SIGTSTP));
    game.send(SIGCONT);
    EXPECT_TRUE(game.play_on("k", prompt));
    game.send(SIGTERM);
    game.expect_end({SIGTERM});
  }
}

// A continue that comes just after the found settings went back, before the game is gone or
// stopped: it must not put the game's settings on again for the shell. (After a stop it may
// either stop or play on; either way the shell must not get the game's settings.)
TEST(SignalWindows, AContinueJustAfterTheFoundSettingsWentBackLeavesThemOn) {
  struct Case {
    const char* name;
    int signal_number;  // what makes the game give its terminal back; 0: losing the round
  };
  const Case cases[] = {
      {"the end of the game", 0},    {"the end by SIGTERM", SIGTERM},
      {"the end by SIGHUP", SIGHUP}, {"the end by a real-time signal", SIGRTMIN + 1},
      {"a stop", SIGTSTP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game("after-found");
    ASSERT_TRUE(game.await_first_list());
    game.windows().arm("after-found", [&game] { game.send(SIGCONT); });
    if (c.signal_number == 0) {
      ASSERT_TRUE(game.play_on("k", prompt));
      game.pty().type("0\r");  // never shown: the round is lost and the game ends
    } else {
      game.send(c.signal_number);
    }
    ASSERT_TRUE(game.windows().await_fired());
    if (c.signal_number == SIGTSTP) {
      ASSERT_TRUE(game.play_on("k", prompt));
      game.send(SIGTERM);
      game.expect_end({SIGTERM});
    } else {
      game.expect_end({c.signal_number});
    }
  }
}

// ---- A storm ----

// Plays on through random stops, continues (one at a time and in bursts, a stop just after a
// continue among them), resizes and size-change signals while the player types, checking the
// settings at every stop the game stays in and at every point where it plays again, and ends
// it with real-time signals queued while it is stopped. The seed is in every failure;
// RECALL_STORM_SEED plays the same storm again (as far as the timings allow).
class Storm {
 public:
  Storm(Game& game, unsigned seed) : game_(game), random_(seed) {}

  void play_for(std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until && !::testing::Test::HasFailure()) {
      switch (std::uniform_int_distribution<int>(0, 6)(random_)) {
        case 0:  // a stop, something while stopped, a continue
          stop_and_check();
          while_stopped();
          game_.send(SIGCONT);
          break;
        case 1:  // a stop and a continue at once
          game_.send(SIGTSTP);
          game_.send(SIGCONT);
          break;
        case 2:  // stopped, then a continue and a stop at once
          stop_and_check();
          game_.send(SIGCONT);
          game_.send(SIGTSTP);
          stop_and_check();
          game_.send(SIGCONT);
          break;
        case 3:  // a burst of both
          for (int i = std::uniform_int_distribution<int>(2, 6)(random_); i > 0; --i) {
            game_.send(SIGTSTP);
            if (random_() % 2 == 0) std::this_thread::yield();
            game_.send(SIGCONT);
          }
          break;
        case 4:
          resize();
          break;
        case 5:
          game_.send(SIGWINCH);
          break;
        default:
          break;  // only a key
      }
      play_a_key();
    }
  }

  // Stopped, real-time signals queued and the size changed, then continued: the end.
  void end_with_queued_signals() {
    stop_and_check();
    const int ending = SIGRTMIN + 2;
    for (int copies = 0; copies < 3; ++copies) sigqueue(game_.pid(), ending, sigval{});
    game_.send(SIGWINCH);
    game_.send(SIGCONT);
    game_.expect_end({ending});
  }

  int keys_played() const { return keys_played_; }

 private:
  void stop_and_check() {
    game_.send(SIGTSTP);
    game_.await_stop();
  }

  void while_stopped() {
    switch (random_() % 3) {
      case 0:
        resize();
        break;
      case 1:
        game_.send(SIGWINCH);
        break;
      default:
        break;
    }
  }

  void resize() {
    game_.pty().resize(std::uniform_int_distribution<int>(8, 40)(random_),
                       std::uniform_int_distribution<int>(40, 120)(random_));
  }

  // A letter typed at the prompt and taken back, so that the line never fills.
  void play_a_key() {
    static constexpr char letters[] = "vwxyz";
    const std::string letter(1, letters[keys_played_ % 5]);
    ++keys_played_;
    if (game_.play_on(letter, letter)) game_.pty().type("\x7f");
  }

  Game& game_;
  std::mt19937 random_;
  int keys_played_ = 0;
};

TEST(SignalStorm, StopsContinuesAndResizesDuringPlayNeverLeaveTheShellTheGameSettings) {
  const char* fixed_seed = std::getenv("RECALL_STORM_SEED");
  const unsigned seed = fixed_seed != nullptr
                            ? static_cast<unsigned>(std::strtoul(fixed_seed, nullptr, 10))
                            : std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  Game game;
  ASSERT_TRUE(game.await_first_list());
  game.pty().type("k");
  ASSERT_FALSE(game.pty().await_output(prompt).empty());
  Storm storm(game, seed);
  storm.play_for(std::chrono::milliseconds(3000));
  if (::testing::Test::HasFailure()) return;
  storm.end_with_queued_signals();
  std::printf("%d stops checked, %d keys played\n", game.stops_checked(), storm.keys_played());
}

}  // namespace
}  // namespace recall
