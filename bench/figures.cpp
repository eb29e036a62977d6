#include "figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace recall::bench {

std::string random_number_list(std::mt19937_64& random, int count) {
  std::uniform_int_distribution<int> number(1, 100);
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(number(random));
  }
  return text + "}";
}
namespace {

// Enough digits to compare, no more: the machine's noise is larger than a fourth digit.
std::string format_value(double value) {
  char text[64];
  const double magnitude = std::fabs(value);
  const char* format = magnitude >= 100 || value == std::trunc(value) ? "%.0f"
                       : magnitude >= 10                              ? "%.1f"
                                                                      : "%.2f";
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string with_unit(double value, const std::string& unit, const std::string& note) {
  std::string text = unit.empty() ? format_value(value) : format_value(value) + " " + unit;
  return note.empty() ? text : text + " (" + note + ")";
}

std::string format_ratio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return text;
}

std::string target_text(const Figure& figure) {
  if (!figure.bound) return "-";
  return (figure.better == Better::Higher ? ">= " : "<= ") + format_ratio(*figure.bound);
}

std::string ratio_text(const Figure& figure) {
  if (figure.baseline_value == 0) return figure.value == 0 ? "-" : "inf";
  std::string text = format_ratio(figure.value / figure.baseline_value);
  if (figure.ratio_spread) {
    text += " (" + format_ratio(figure.ratio_spread->low) + "-" +
            format_ratio(figure.ratio_spread->high) + ")";
  }
  return text;
}

// Nothing is a multiple of 0 but 0: a call the baseline never makes is one too many. With a
// spread, the worst ratio of the range is the one held to the target.
std::string verdict(const Figure& figure) {
  if (!figure.bound) return "-";
  bool met;
  if (figure.baseline_value == 0) {
    met = figure.better == Better::Higher || figure.value == 0;
  } else {
    double ratio = figure.value / figure.baseline_value;
    if (figure.ratio_spread) {
      ratio =
          figure.better == Better::Higher ? figure.ratio_spread->low : figure.ratio_spread->high;
    }
    met = figure.better == Better::Higher ? ratio >= *figure.bound : ratio <= *figure.bound;
  }
  return met ? "yes" : "NO";
}

std::string range_text(const Spread& spread) {
  return format_value(spread.low) + "-" + format_value(spread.high);
}

// Keeps every repetition of every benchmark; prints nothing, so that the program's output is
// its figures alone.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      if (run.error_occurred) {
        std::fprintf(stderr, "benchmark %s failed: %s\n", run.benchmark_name().c_str(),
                     run.error_message.c_str());
        std::exit(1);
      }
      Measurement& measured = measurements_[run.run_name.function_name];
      measured.seconds_per_iteration.push_back(run.cpu_accumulated_time /
                                               static_cast<double>(run.iterations));
      for (const auto& [name, counter] : run.counters) measured.counters[name] = counter.value;
    }
  }

  const Measurements& measurements() const { return measurements_; }

 private:
  Measurements measurements_;
};

}  // namespace

// Enough for a spread that is not one run's luck, few enough for a run of the whole table in
// about a minute.
constexpr int rounds = 9;

Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

Figure timed_figure(std::string name, const std::vector<double>& values, std::string unit,
                    std::string baseline, const std::vector<double>& baseline_values,
                    std::string baseline_unit, Better better, std::optional<double> bound) {
  const Spread value = spread_of(values);
  const Spread base = spread_of(baseline_values);
  Figure figure{std::move(name), value.median,
                std::move(unit), std::move(baseline),
                base.median,     std::move(baseline_unit),
                better,          bound};
  figure.value_note = range_text(value);
  figure.baseline_note = range_text(base);
  if (values.size() == baseline_values.size() && !values.empty()) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < values.size(); ++i)
      ratios.push_back(values[i] / baseline_values[i]);
    figure.ratio_spread = spread_of(std::move(ratios));
  } else if (base.low > 0) {
    // Not measured round by round: every pairing of one's repetitions with the other's.
    figure.ratio_spread =
        Spread{value.median / base.median, value.low / base.high, value.high / base.low};
  }
  return figure;
}

double Measurement::counter(std::string_view name) const {
  const auto found = counters.find(name);
  if (found == counters.end()) {
    std::fprintf(stderr, "a benchmark did not set its counter %.*s\n",
                 static_cast<int>(name.size()), name.data());
    std::exit(1);
  }
  return found->second;
}

void print_figure(const Figure& figure) {
  std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.name.c_str(),
              with_unit(figure.value, figure.unit, figure.value_note).c_str(),
              figure.baseline.c_str(),
              with_unit(figure.baseline_value, figure.baseline_unit, figure.baseline_note).c_str(),
              ratio_text(figure).c_str(), target_text(figure).c_str(), verdict(figure).c_str());
}

Measurements run_benchmarks(int argc, char** argv) {
  // The defaults go first, so that the same flags given on the command line take their place.
  // With one repetition each, random interleaving shuffles the order of the benchmarks, anew
  // for every run of them: a round.
  std::vector<char*> arguments{argv[0]};
  char repetitions[] = "--benchmark_repetitions=1";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char min_time[] = "--benchmark_min_time=0.05";
  arguments.insert(arguments.end(), {repetitions, interleaving, min_time});
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) std::exit(2);

  CollectingReporter reporter;
  for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.measurements();
}

const Measurement& measurement(const Measurements& all, std::string_view name) {
  const auto found = all.find(name);
  if (found == all.end()) {
    std::fprintf(stderr, "benchmark %.*s did not run\n", static_cast<int>(name.size()),
                 name.data());
    std::exit(1);
  }
  return found->second;
}

}  // namespace recall::bench
