// format_number_list and the judging of a round (Value equality of the answers with the shown
// numbers) for rounds of 10^3 to 10^6 numbers, as time per number at each size.

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "figures.h"
#include "game/game.h"
#include "value/value.h"

namespace recall::bench {
namespace {

// The first entry is the base that print_scaling divides by. The entries have to be powers of ten
// for power_of_ten to label them correctly: 2000 would come out as 10^4.
constexpr int sizes[] = {1000, 10000, 100000, 1000000};
constexpr int smallest = sizes[0];

// The generator is seeded with the count, so two benchmarks of the same size work on the same list
// and their times can be compared directly.
Value shown_numbers(int count) {
  std::mt19937_64 random(static_cast<std::uint64_t>(count));
  std::uniform_int_distribution<int> number(1, 100);
  Value numbers = Value::of_list();
  numbers.items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) numbers.items.push_back(Value::of_number(number(random)));
  return numbers;
}

// The counter carries the list length out with the results; nanoseconds_per_number looks it up
// under this same name.
void set_numbers(benchmark::State& state, int count) {
  state.counters["numbers"] = count;
}

void format_list(benchmark::State& state, int count) {
  const Value numbers = shown_numbers(count);
  for (auto _ : state) {
    // The string is created inside the loop, so allocating and freeing the result is part of the
    // measured time, as it is in to_chars_list.
    std::string text = format_number_list(numbers);
    benchmark::DoNotOptimize(text.data());
  }
  set_numbers(state, count);
}

// A correct round: every answer is compared, none differs.
void judge_round(benchmark::State& state, int count) {
  const Value shown = shown_numbers(count);
  // The copy is made before the loop and stays out of the timing.
  const Value answers = shown;
  for (auto _ : state) {
    bool correct = answers == shown;
    benchmark::DoNotOptimize(correct);
    if (!correct) state.SkipWithError("equal lists compared unequal");
  }
  set_numbers(state, count);
}

// The same numbers with std::to_chars into one string, the least that writing them out costs.
void to_chars_list(benchmark::State& state, int count) {
  const Value numbers = shown_numbers(count);
  for (auto _ : state) {
    std::string text;
    // Two braces, and at most three digits and a comma for each number: 1000 numbers reserve 4002
    // bytes, so the appends below never reallocate.
    text.reserve(2 + numbers.items.size() * 4);
    text.push_back('{');
    for (std::size_t i = 0; i < numbers.items.size(); ++i) {
      if (i > 0) text.push_back(',');
      // Enough because shown_numbers stops at 100. std::to_chars writes no NUL, so its end pointer
      // gives the length, and its error code is not looked at; a wider range of numbers needs a
      // larger buffer here.
      char digits[8];
      const auto end =
          std::to_chars(digits, digits + sizeof digits, static_cast<int>(numbers.items[i].number))
              .ptr;
      text.append(digits, end);
    }
    text.push_back('}');
    benchmark::DoNotOptimize(text.data());
  }
  set_numbers(state, count);
}

// Two plain arrays of the same doubles compared element by element.
void compare_doubles(benchmark::State& state, int count) {
  const Value shown = shown_numbers(count);
  std::vector<double> a;
  for (const Value& number : shown.items) a.push_back(number.number);
  const std::vector<double> b = a;
  for (auto _ : state) {
    bool equal = a == b;
    benchmark::DoNotOptimize(equal);
  }
  set_numbers(state, count);
}

// Both lists' numbers read and summed: the memory the judging must read, with no comparing.
void read_both_lists(benchmark::State& state, int count) {
  const Value shown = shown_numbers(count);
  const Value answers = shown;
  for (auto _ : state) {
    // Using both values in one sum that is then kept stops the compiler from dropping either read.
    double sum = 0;
    for (std::size_t i = 0; i < shown.items.size(); ++i) {
      sum += shown.items[i].number + answers.items[i].number;
    }
    benchmark::DoNotOptimize(sum);
  }
  set_numbers(state, count);
}

// Registration and lookup both build their names here, for example "format/1000"; a name put
// together elsewhere could miss its result.
std::string sized(const char* what, int count) {
  return std::string(what) + "/" + std::to_string(count);
}

std::string power_of_ten(int count) {
  int exponent = 0;
  // Counts the divisions by ten until 1 is left: 1000, 100, 10, 1 gives 3.
  for (int n = count; n > 1; n /= 10) ++exponent;
  return "10^" + std::to_string(exponent);
}

// Takes the measured seconds as one pass over the whole list: 0.000002 s for 1000 numbers is 2 ns
// per number.
std::vector<double> nanoseconds_per_number(const Measurement& measured) {
  const double numbers = measured.counter("numbers");
  return measured.values([numbers](double seconds) { return seconds / numbers * 1e9; });
}

// Each size against the smallest: a flat line is a ratio near 1 everywhere.
void print_scaling(const Measurements& all, const char* what, const std::string& label) {
  for (const int count : sizes) {
    if (count == smallest) continue;
    const std::string name = sized(what, count);
    const std::string base = sized(what, smallest);
    // A benchmark that did not run, for instance because a command-line filter left it out, gives
    // no figure.
    if (!all.contains(name) || !all.contains(base)) continue;
    // Both sides are already per number, so linear work gives a ratio near 1, while quadratic work
    // would give about 10 at 10^4 numbers.
    print_figure(timed_figure(label + ", " + power_of_ten(count) + " numbers",
                              nanoseconds_per_number(measurement(all, name)), "ns/number",
                              "the same, " + power_of_ten(smallest) + " numbers",
                              nanoseconds_per_number(measurement(all, base)), "ns/number",
                              Better::Lower, 1.5));
  }
}

// Compares two benchmarks at one size. No bound is passed, so the figure is given as context,
// unlike those of print_scaling.
void print_against_at(const Measurements& all, int count, const char* what,
                      const std::string& label, const char* baseline,
                      const std::string& baseline_label) {
  const std::string name = sized(what, count);
  const std::string base = sized(baseline, count);
  if (!all.contains(name) || !all.contains(base)) return;
  print_figure(timed_figure(label + ", " + power_of_ten(count) + " numbers",
                            nanoseconds_per_number(measurement(all, name)), "ns/number",
                            baseline_label, nanoseconds_per_number(measurement(all, base)),
                            "ns/number", Better::Lower, std::nullopt));
}

}  // namespace
}  // namespace recall::bench

int main(int argc, char** argv) {
  using namespace recall::bench;
  for (const int count : sizes) {
    benchmark::RegisterBenchmark(sized("format", count).c_str(), format_list, count);
    benchmark::RegisterBenchmark(sized("judge", count).c_str(), judge_round, count);
  }
  // These two baselines exist at the smallest size alone; asking print_against_at for them at
  // another size prints nothing.
  benchmark::RegisterBenchmark(sized("to_chars", smallest).c_str(), to_chars_list, smallest);
  benchmark::RegisterBenchmark(sized("doubles", smallest).c_str(), compare_doubles, smallest);
  for (const int count : sizes) {
    benchmark::RegisterBenchmark(sized("read", count).c_str(), read_both_lists, count);
  }
  // Everything must be registered before this call, and the figures below need its results.
  const Measurements all = run_benchmarks(argc, argv);

  print_against_at(all, smallest, "format", "format_number_list", "to_chars",
                   "std::to_chars of the same numbers");
  print_scaling(all, "format", "format_number_list");
  print_against_at(all, smallest, "judge", "judging (Value equality)", "doubles",
                   "two arrays of the same doubles");
  print_scaling(all, "judge", "judging (Value equality)");
  // The read baseline is registered at every size, so judging is set beside the cost of reading
  // the same amount of memory.
  for (const int count : sizes) {
    print_against_at(all, count, "judge", "judging (Value equality)", "read",
                     "reading both lists' numbers, same size");
  }
}
