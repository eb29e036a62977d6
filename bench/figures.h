#pragma once

// What every benchmark program prints: figures, each beside a baseline measured in the same run,
// as tab-separated lines that run.sh gathers into one table.

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace recall::bench {

enum class Better { Higher, Lower };

struct Figure {
  std::string name;
  double value = 0;
  std::string unit;
  std::string baseline;
  double baseline_value = 0;
  std::string baseline_unit;
  // The target: value / baseline_value at least `bound` (Higher) or at most `bound` (Lower).
  // A figure without one is shown for comparison only.
  Better better = Better::Lower;
  std::optional<double> bound;
  // Shown after each value, in parentheses: the spread of its repetitions, say.
  std::string value_note{};
  std::string baseline_note{};
};

// A list as the game shows it, "{7,100,42}", of `count` numbers from 1 to 100 drawn from
// `random`.
std::string random_number_list(std::mt19937_64& random, int count);

// One line: name, value with unit, baseline, its value with unit, ratio, target, and "yes" or
// "NO" for whether the ratio meets the target ("-" for both when there is none). Against a
// baseline of 0 the ratio is "inf" (or "-" when the value is 0 too), and an upper bound is met
// only by 0.
void print_figure(const Figure& figure);

// The median of a benchmark's repetitions: CPU seconds per iteration, and the counters the
// benchmark set (plain values per iteration).
struct Measurement {
  double seconds_per_iteration = 0;
  std::map<std::string, double, std::less<>> counters;

  double counter(std::string_view name) const;
};

using Measurements = std::map<std::string, Measurement, std::less<>>;

// Runs every registered benchmark. Unless the command line says otherwise, each is repeated
// several times with the repetitions of all benchmarks interleaved in random order, so that a
// figure and its baseline are measured on the same machine under the same load. Benchmarks are
// keyed by the name they were registered under. Exits the process on a benchmark error.
Measurements run_benchmarks(int argc, char** argv);

// The named measurement; exits the process when the benchmark did not run.
const Measurement& measurement(const Measurements& all, std::string_view name);

}  // namespace recall::bench
