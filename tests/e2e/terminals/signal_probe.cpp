// Says which of its own signals a signal from outside is, for the terminal scenarios that end
// the game by a real-time signal. It is built and started as the game is (linked statically,
// through RECALL_RUNNER when the game is another processor's program under an emulator), so it
// has the game's C library and the game's emulator between it and this machine. An emulator
// may give its program this machine's real-time signals under other numbers, and keep some of
// them for itself; the C library keeps the lowest few. The scenarios ask this program instead
// of assuming either.
//
//   signal_probe send OFFSET PID  sends its own SIGRTMIN+OFFSET to PID, a process of this
//                                 machine, which sees the signal the emulator makes of it;
//                                 writes "sent N"
//   signal_probe receive SENDER   holds every signal it can, writes "ready", then, for the
//                                 first that comes from process SENDER, "received N rtmin M"
//                                 (M: its SIGRTMIN); a signal from anyone else is passed over
// Built with the tests only, never installed.

#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int usage() {
  std::fputs("usage: signal_probe send OFFSET PID | signal_probe receive SENDER\n", stderr);
  return 2;
}

bool parse_number(const char* text, long& number) {
  char* end = nullptr;
  errno = 0;
  number = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

int send(const char* offset_text, const char* pid_text) {
  long offset = 0;
  long pid = 0;
  if (!parse_number(offset_text, offset) || !parse_number(pid_text, pid) || pid <= 0 ||
      offset < 0 || offset > SIGRTMAX - SIGRTMIN) {
    return usage();
  }
  const int signal = SIGRTMIN + static_cast<int>(offset);
  if (kill(static_cast<pid_t>(pid), signal) != 0) {
    std::perror("signal_probe: kill");
    return 1;
  }
  std::printf("sent %d\n", signal);
  return 0;
}

int receive(const char* sender_text) {
  long sender = 0;
  if (!parse_number(sender_text, sender) || sender <= 0) return usage();
  // sigfillset leaves out what the C library keeps for itself: a signal the emulator turns
  // into one of those ends this program, which the test sees as no answer and an end by it.
  sigset_t all;
  sigfillset(&all);
  if (sigprocmask(SIG_BLOCK, &all, nullptr) != 0) {
    std::perror("signal_probe: sigprocmask");
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    siginfo_t info{};
    const int signal = sigwaitinfo(&all, &info);
    if (signal > 0 && info.si_pid != static_cast<pid_t>(sender)) continue;
    if (signal > 0) {
      std::printf("received %d rtmin %d\n", signal, SIGRTMIN);
      return 0;
    }
    if (errno != EINTR) {
      std::perror("signal_probe: sigwaitinfo");
      return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "send") return send(argv[2], argv[3]);
  if (argc == 3 && std::string_view(argv[1]) == "receive") return receive(argv[2]);
  return usage();
}
