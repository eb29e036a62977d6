#pragma once

// What every benchmark program prints: figures, each beside a baseline measured in the same run,
// as tab-separated lines that run.sh gathers into one table.

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace recall::bench {

enum class Better { Higher, Lower };

// What the repetitions of a figure gave: the middle one, and the lowest and highest.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

Spread spread_of(std::vector<double> values);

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
  // The lowest and highest ratio that the repetitions give, shown after the ratio. When set, the
  // target is met only when the whole range meets it: a figure that misses its target on some
  // runs and not on others is not met.
  std::optional<Spread> ratio_spread{};
};

// A timed figure beside its baseline, from the values of their repetitions, one by one: each
// value the median, with the lowest and highest in parentheses; the ratio that of the medians,
// and its range that of the ratios of repetitions measured in the same round.
Figure timed_figure(std::string name, const std::vector<double>& values, std::string unit,
                    std::string baseline, const std::vector<double>& baseline_values,
                    std::string baseline_unit, Better better, std::optional<double> bound);

// A list as the game shows it, "{7,100,42}", of `count` numbers from 1 to 100 drawn from
// `random`.
std::string random_number_list(std::mt19937_64& random, int count);

// One line: name, value with unit, baseline, its value with unit, ratio, target, and "yes" or
// "NO" for whether the ratio meets the target ("-" for both when there is none). Against a
// baseline of 0 the ratio is "inf" (or "-" when the value is 0 too), and an upper bound is met
// only by 0.
void print_figure(const Figure& figure);

// A benchmark's repetitions in the order of their rounds: CPU seconds per iteration of each,
// and the counters the benchmark set (plain values per iteration, the same in every repetition).
struct Measurement {
  std::vector<double> seconds_per_iteration;
  std::map<std::string, double, std::less<>> counters;

  double counter(std::string_view name) const;

  // A figure computed from each repetition's seconds per iteration by `figure`, in order.
  template <typename Of>
  std::vector<double> values(Of figure) const {
    std::vector<double> result;
    for (const double seconds : seconds_per_iteration) result.push_back(figure(seconds));
    return result;
  }
};

using Measurements = std::map<std::string, Measurement, std::less<>>;

// Runs every registered benchmark in rounds: unless the command line says otherwise, each round
// runs every benchmark once, in an order drawn afresh for the round, so that a figure and its
// baseline are measured close together, under the same load, once in each round. Benchmarks
// are keyed by the name they were registered under. Exits the process on a benchmark error.
Measurements run_benchmarks(int argc, char** argv);

// The named measurement; exits the process when the benchmark did not run.
const Measurement& measurement(const Measurements& all, std::string_view name);

}  // namespace recall::bench
