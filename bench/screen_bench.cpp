// Characters per second through write_text on the in-memory console, wrapping and scrolling,
// beside a bare grid of cells that wraps and scrolls the same text by the same rules.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "figures.h"
#include "support/fake_console.h"

namespace recall::bench {
namespace {

constexpr int screen_width = 80;
constexpr int screen_height = 25;

// What the game writes over a long run: short lines, the prompt, and lists that wrap over
// several rows; enough lines that the buffer scrolls on every one of them after the first pass.
std::vector<std::string> game_texts() {
  std::mt19937_64 random(7);
  std::vector<std::string> texts;
  for (int round = 1; round <= 40; ++round) {
    texts.push_back(random_number_list(random, round * 5));
    texts.push_back("\n");
    texts.push_back("Press any key to clear the screen and start entering the numbers.\n");
    for (int answer = 0; answer < 3; ++answer) {
      texts.push_back("Type a number.");
      texts.push_back("42\n");
    }
    texts.push_back("You got all of the numbers correct.\n");
    texts.push_back("I will now give you more numbers.\n");
  }
  return texts;
}

std::size_t total_characters(const std::vector<std::string>& texts) {
  std::size_t count = 0;
  for (const std::string& text : texts) count += text.size();
  return count;
}

void fake_console_write_text(benchmark::State& state, const std::vector<std::string>* texts) {
  fake::reset();
  fake::set_screen_size(screen_width, screen_height, screen_height);
  ensure_console();
  for (auto _ : state) {
    for (const std::string& text : *texts) write_text(text);
  }
  benchmark::DoNotOptimize(fake::console().cells.data());
  if (fake::console().scrolls == 0) state.SkipWithError("the buffer never scrolled");
  state.counters["characters"] = static_cast<double>(total_characters(*texts));
}

// The least a screen must do for the same text: place each character in a cell, break at the
// width or a line feed, and move the rows up at the bottom.
struct BareGrid {
  fake::Cell cells[screen_width * screen_height];
  int x = 0;
  int y = 0;

  void line_break() {
    x = 0;
    if (y < screen_height - 1) {
      ++y;
      return;
    }
    std::memmove(cells, cells + screen_width,
                 sizeof(fake::Cell) * screen_width * (screen_height - 1));
    for (int column = 0; column < screen_width; ++column) {
      cells[(screen_height - 1) * screen_width + column] = fake::Cell{};
    }
  }

  void write(const std::string& text) {
    for (const char ch : text) {
      if (x == screen_width) line_break();
      if (ch == '\n') {
        line_break();
      } else {
        cells[y * screen_width + x++].character = static_cast<unsigned char>(ch);
      }
    }
  }
};

void bare_grid(benchmark::State& state, const std::vector<std::string>* texts) {
  BareGrid grid;
  for (auto _ : state) {
    for (const std::string& text : *texts) grid.write(text);
    benchmark::DoNotOptimize(grid.cells);
  }
  state.counters["characters"] = static_cast<double>(total_characters(*texts));
}

std::vector<double> million_characters_per_second(const Measurement& measured) {
  const double characters = measured.counter("characters");
  return measured.values([characters](double seconds) { return characters / seconds / 1e6; });
}

}  // namespace
}  // namespace recall::bench

int main(int argc, char** argv) {
  using namespace recall::bench;
  const std::vector<std::string> texts = game_texts();
  benchmark::RegisterBenchmark("write_text on the in-memory console", fake_console_write_text,
                               &texts);
  benchmark::RegisterBenchmark("bare grid", bare_grid, &texts);
  const Measurements all = run_benchmarks(argc, argv);
  if (!all.contains("write_text on the in-memory console") || !all.contains("bare grid")) return 0;

  // The screen path reads the cursor and writes one row per line through the platform; the
  // grid does the same placing inline. The ratio is what that structure costs.
  print_figure(timed_figure(
      "write_text, in-memory console 80x25, wrapping and scrolling",
      million_characters_per_second(measurement(all, "write_text on the in-memory console")),
      "M chars/s", "bare grid, same wrapping and scrolling",
      million_characters_per_second(measurement(all, "bare grid")), "M chars/s", Better::Higher,
      std::nullopt));
}
