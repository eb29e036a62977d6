// The baseline of the start-up figure: a static program that writes one line and ends.

#include <unistd.h>

namespace {

// Where the count stops, as it stops for the game where its first text is handed over.
[[gnu::noinline]] void write_one_line() {
  static constexpr char line[] = "Enter the numbers shown without including the braces or the\n";
  write(STDOUT_FILENO, line, sizeof line - 1);
}

}  // namespace

int main() {
  write_one_line();
}
