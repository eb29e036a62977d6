// The whole game on the in-memory console with standard input redirected from any bytes, under
// any clock (and so any numbers shown), its output redirected or on the console. The game must
// end with status 0 once the bytes run out, and say nothing but its own texts: the instructions,
// each round's list and key invitation, the prompts and complaints, and one judgement a round,
// the last of them closing the game.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "game/random_source.h"
#include "lifecycle/lifecycle.h"
#include "support/fake_console.h"

namespace {

constexpr std::string_view instructions =
    "Enter the numbers shown without including the braces or thecommas.\n"
    "Press enter after each number.\n";
constexpr std::string_view invitation =
    "Press any key to clear the screen and start entering the numbers.\n";
constexpr std::string_view prompt = "Type a number.\n";
constexpr std::string_view complaint = "A number is expected - try again\n";
constexpr std::string_view all_correct =
    "You got all of the numbers correct.\nI will now give you more numbers.\n";
constexpr std::string_view closing = "You did not get all of the numbers.\nI will now quit.\n";

[[noreturn]] void violated(const char* what, std::string_view output, std::size_t at) {
  std::fprintf(stderr, "property violated: %s, at byte %zu of the output:\n%.*s\n", what, at,
               static_cast<int>(output.size() - at), output.data() + at);
  std::abort();
}

class OutputReader {
 public:
  explicit OutputReader(std::string_view output) : output_(output) {}

  bool take(std::string_view text) {
    if (output_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }

  void expect(std::string_view text, const char* what) {
    if (!take(text)) fail(what);
  }

  // "{n,n,...}\n" with `count` whole numbers from 1 to 100.
  void expect_list(int count) {
    expect("{", "a list of the round's numbers");
    for (int i = 0; i < count; ++i) {
      if (i > 0) expect(",", "a comma between the numbers");
      int number = 0;
      std::size_t digits = 0;
      while (at_ < output_.size() && output_[at_] >= '0' && output_[at_] <= '9' && digits < 4) {
        number = number * 10 + (output_[at_++] - '0');
        ++digits;
      }
      if (digits == 0 || number < 1 || number > 100) fail("a number from 1 to 100");
    }
    expect("}\n", "as many numbers as the round's size");
  }

  bool at_end() const { return at_ == output_.size(); }
  [[noreturn]] void fail(const char* what) const { violated(what, output_, at_); }

 private:
  std::string_view output_;
  std::size_t at_ = 0;
};

void check_redirected_output(std::string_view output) {
  OutputReader out(output);
  out.expect(instructions, "the instructions");
  for (int round = 1;; ++round) {
    out.expect_list(round);
    out.expect(invitation, "the key invitation");
    // Each prompt is followed by a complaint and the prompt again, or by the next answer's
    // prompt, or by the judgement; the judgement comes after at most one prompt per number.
    int answered = 0;
    while (out.take(prompt)) {
      if (!out.take(complaint)) ++answered;
    }
    if (answered == 0 || answered > round) out.fail("one prompt answered per number");
    if (out.take(all_correct)) {
      if (answered != round) out.fail("all of the numbers answered before they are all correct");
      continue;
    }
    out.expect(closing, "a judgement");
    if (!out.at_end()) out.fail("nothing after the closing lines");
    return;
  }
}

void check_screen() {
  const recall::fake::FakeConsole& c = recall::fake::console();
  if (c.cursor_x < 0 || c.cursor_x >= c.width || c.cursor_y < 0 || c.cursor_y >= c.height) {
    std::fprintf(stderr, "property violated: the cursor is outside the buffer\n");
    std::abort();
  }
  std::vector<std::string> lines;
  for (std::string& line : recall::fake::screen_lines()) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  if (lines.size() < 2 || lines[lines.size() - 2] != "You did not get all of the numbers." ||
      lines.back() != "I will now quit.") {
    std::fprintf(stderr, "property violated: the screen does not end with the closing lines\n");
    std::abort();
  }
}

}  // namespace

// The first bytes set the clock and where the output goes; the rest is standard input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  recall::fake::reset();
  recall::random_source = recall::RandomSource{};
  recall::game_state = recall::GameState{};
  recall::lifecycle_state = recall::LifecycleState{};

  recall::fake::FakeConsole& c = recall::fake::console();
  c.output_redirected = (data[0] & 1) != 0;
  c.ticks = static_cast<std::uint32_t>(data[1]) << 24 | static_cast<std::uint32_t>(data[2]) << 16 |
            static_cast<std::uint32_t>(data[3]) << 8 | data[4];
  c.time = recall::platform::LocalTime{
      2026,         1 + data[0] / 2 % 12, 1 + data[1] % 28,  data[2] % 24,
      data[3] % 60, data[4] % 60,         data[0] * 4 % 1000};
  c.input_redirected = true;
  c.standard_input_bytes.assign(reinterpret_cast<const char*>(data) + 5, size - 5);
  // Whoever plays presses a key at every invitation.
  c.when_input_needed = [] { recall::fake::type_key(' '); };

  const int status = recall::fake::run_to_exit(recall::run_game);
  if (status != 0) {
    std::fprintf(stderr, "property violated: the game ended with %d, not status 0\n", status);
    std::abort();
  }
  if (c.output_redirected) {
    check_redirected_output(c.standard_output_file);
  } else {
    check_screen();
  }
  return 0;
}
