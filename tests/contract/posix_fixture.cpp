// The contract fixture on the terminal backend, on a pseudo-terminal whose other end is a real
// emulator: xterm.js, headless, under node (xtermjs_screen.js). What the cases read back is what
// the emulator shows, cell by cell, not what the backend believes it sent.
//
// The test runs twice. Started by CTest, it starts the emulator by its pid with this same
// program as the emulator's command, waits for it, prints the report of the cases and ends with
// their status. Run by the emulator, on its terminal, it runs the cases. There standard input
// and output are the terminal, as for a game started in it; the cases' report goes to a file
// the first run prints, and never onto the screen under test.
//
// The fixture asks the emulator in band, with an OSC sequence of the emulator's own written to
// the terminal after what the backend has sent: the emulator answers once it has drawn all of
// that, so a read back waits for exactly what was written before it, never for a time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contract_fixture.h"
#include "emulator_screen.h"
#include "platform/vt/cp437.h"
#include "platform/vt/vt_console.h"

extern char** environ;

namespace recall::contract {

const char* const shown_by = "the terminal";

namespace {

// Small, so that a screen goes back and forth quickly; big enough for every case.
constexpr int terminal_columns = 40;
constexpr int terminal_rows = 10;

constexpr const char* replies_variable = "RECALL_CONTRACT_REPLIES";
constexpr const char* report_variable = "RECALL_CONTRACT_REPORT";

// How long the emulator may take over one answer, and the whole run, before the test gives up
// on it: far beyond what either takes (a millisecond, a second), only so that a hung emulator
// fails the test instead of holding it.
constexpr int reply_deadline_ms = 5000;
constexpr auto run_deadline = std::chrono::seconds(60);

// ---- The emulator's answers ----

struct Emulator {
  int terminal_fd = -1;
  int replies_fd = -1;
  int serial = 0;
  std::string pending;  // read from the replies and not used yet
};

Emulator& emulator() {
  static Emulator opened = [] {
    Emulator fresh;
    fresh.terminal_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // Read and write: the open does not wait for the emulator's end, and the reads never see
    // an end while it is late.
    fresh.replies_fd = open(std::getenv(replies_variable), O_RDWR | O_CLOEXEC);
    return fresh;
  }();
  return opened;
}

void request(const std::string& what) {
  const std::string sequence = "\x1b]7719;" + what + "\a";
  std::size_t sent = 0;
  while (sent < sequence.size()) {
    const ssize_t count =
        write(emulator().terminal_fd, sequence.data() + sent, sequence.size() - sent);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

// The next line of the emulator's answers; false when none came in time.
bool reply_line(std::string& line) {
  Emulator& state = emulator();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(reply_deadline_ms);
  for (;;) {
    const std::size_t end = state.pending.find('\n');
    if (end != std::string::npos) {
      line = state.pending.substr(0, end);
      state.pending.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{state.replies_fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char bytes[8192];
    const ssize_t count = read(state.replies_fd, bytes, sizeof bytes);
    if (count > 0) state.pending.append(bytes, static_cast<std::size_t>(count));
  }
}

// One colour as the emulator's script names it: "d" for its default, "rgb" for one of its own,
// or a palette index.
int console_colour(const std::string& colour, int when_default) {
  if (colour == "d") return console_colour(ColourKind::emulator_default, 0, when_default);
  if (colour == "rgb") return console_colour(ColourKind::own, 0, when_default);
  return console_colour(ColourKind::palette, std::atoi(colour.c_str()), when_default);
}

ShownCell parse_cell(const std::string& word) {
  ShownCell cell;
  const std::size_t first = word.find(':');
  const std::size_t second = word.find(':', first + 1);
  cell.code = static_cast<char32_t>(std::strtoul(word.substr(0, first).c_str(), nullptr, 16));
  cell.attribute =
      static_cast<std::uint16_t>(console_colour(word.substr(first + 1, second - first - 1), 0x7) |
                                 console_colour(word.substr(second + 1), 0x0) << 4);
  return cell;
}

}  // namespace

// What the emulator shows once it has drawn everything the backend has written so far.
ShownScreen shown_screen(platform::Handle screen) {
  platform::present_screen(screen);
  const int serial = ++emulator().serial;
  request("screen " + std::to_string(serial));
  ShownScreen shown;
  const std::string header = "screen " + std::to_string(serial);
  std::string line;
  bool answered = false;
  while ((answered = reply_line(line)) && line != header) {
  }
  if (!answered) {
    ADD_FAILURE() << "the emulator did not answer the request for its screen in "
                  << reply_deadline_ms << " ms";
    return shown;
  }
  while (reply_line(line) && line.rfind("end ", 0) != 0) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name == "size") words >> shown.width >> shown.height;
    if (name == "cursor") words >> shown.cursor_x >> shown.cursor_y;
    if (name == "history") words >> shown.history;
    if (name == "row") {
      for (std::string word; words >> word;) shown.cells.push_back(parse_cell(word));
    }
  }
  if (shown.cells.size() != static_cast<std::size_t>(shown.width * shown.height)) {
    ADD_FAILURE() << "the emulator's screen came back cut short";
    shown.width = shown.height = 0;
  }
  return shown;
}

namespace {

// ---- The two runs ----

std::string this_program(const char* started_as) {
  char resolved[PATH_MAX];
  return realpath(started_as, resolved) ? resolved : started_as;
}

int print_file(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r");
  if (file == nullptr) return 0;
  char buffer[4096];
  std::size_t count = 0;
  std::size_t total = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    std::fwrite(buffer, 1, count, stdout);
    total += count;
  }
  std::fclose(file);
  return static_cast<int>(total);
}

// What CTest takes for a test that could not run here (without the emulator), rather than one
// that failed.
constexpr int skipped_status = 77;

int run_under_emulator(int argc, char** argv) {
  const char* modules_variable = std::getenv("RECALL_XTERMJS_MODULES");
  const std::string modules = modules_variable ? modules_variable : RECALL_XTERMJS_MODULES;
  struct stat found = {};
  if (stat((modules + "/@xterm/headless").c_str(), &found) != 0) {
    std::printf("@xterm/headless is not in %s (scripts/setup.sh installs it)\n", modules.c_str());
    return skipped_status;
  }
  char directory_template[] = "/tmp/recall-contract-XXXXXX";
  const char* directory = mkdtemp(directory_template);
  if (directory == nullptr) return 1;
  const std::string replies = std::string(directory) + "/replies";
  const std::string report = std::string(directory) + "/report";
  const std::string errors = std::string(directory) + "/emulator-errors";
  if (mkfifo(replies.c_str(), 0600) != 0) return 1;
  setenv(replies_variable, replies.c_str(), 1);
  setenv(report_variable, report.c_str(), 1);

  const std::string self = this_program(argv[0]);
  const std::string columns = std::to_string(terminal_columns);
  const std::string rows = std::to_string(terminal_rows);
  std::vector<std::string> words = {
      "node", RECALL_XTERMJS_SCREEN, modules, RECALL_PTY_RELAY, columns, rows, replies, "--", self};
  for (int index = 1; index < argc; ++index) words.emplace_back(argv[index]);
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t emulator_pid = 0;
  const int spawned =
      posix_spawnp(&emulator_pid, "node", &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == ENOENT) {
    std::printf("node is not installed (scripts/setup.sh installs it)\n");
    return skipped_status;
  }
  if (spawned != 0) {
    std::printf("node could not be started: %s\n", std::strerror(spawned));
    return 1;
  }

  // Waiting for the end of a process: there is nothing on a screen to wait for here.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + run_deadline;
  bool ended = false;
  while (!ended) {
    const pid_t waited = waitpid(emulator_pid, &status, WNOHANG);
    ended = waited == emulator_pid || (waited < 0 && errno != EINTR);
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      std::printf("the cases did not end within %lld s: the emulator is stopped\n",
                  static_cast<long long>(run_deadline.count()));
      kill(emulator_pid, SIGTERM);
      waitpid(emulator_pid, &status, 0);
      status = 1 << 8;
      ended = true;
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  if (print_file(report) == 0) std::printf("the cases wrote no report\n");
  if (print_file(errors) > 0) std::printf("(the emulator's own errors, above)\n");
  unlink(replies.c_str());
  unlink(report.c_str());
  unlink(errors.c_str());
  rmdir(directory);
  std::fflush(stdout);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int run_cases(int argc, char** argv) {
  // The report goes to the file. Standard input and output stay the terminal, as for a game
  // started in it; standard error goes to the report too, so that whatever is written straight
  // to it (a sanitizer's findings) is printed with it, not drawn on the screen under test.
  std::FILE* report = std::fopen(std::getenv(report_variable), "w");
  if (report == nullptr) return 1;
  // Line by line: a run the launcher has to stop still shows how far it came.
  std::setvbuf(report, nullptr, _IOLBF, 0);
  dup2(fileno(report), STDERR_FILENO);
  stdout = report;
  stderr = report;
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(report);
  return status;
}

}  // namespace

const char* why_no_console_of_its_own() {
  return "a terminal was there before the program, and its buffer is its window: there is no "
         "row outside the window, and its size is its player's to change";
}

void type_key(const char* key) {
  request(std::string("key ") + key);
}

}  // namespace recall::contract

int main(int argc, char** argv) {
  if (std::getenv(recall::contract::replies_variable) == nullptr) {
    return recall::contract::run_under_emulator(argc, argv);
  }
  return recall::contract::run_cases(argc, argv);
}
