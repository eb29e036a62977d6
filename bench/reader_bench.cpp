// Literal reader throughput on a text source and on a stream source, beside std::strtod and
// std::from_chars reading the same numbers out of the same bytes.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "figures.h"
#include "number_entry/literal_reader.h"

namespace recall::bench {
namespace {

// Literals one after another, each ended by a NUL so that std::strtod stops where the literal
// ends, as the reader does at the end of its text.
struct Literals {
  // The views in `each` point into this buffer. It must not change once they are made, and a
  // copied Literals would still view the buffer of its source.
  std::string bytes;
  std::vector<std::string_view> each;
  std::size_t literal_bytes = 0;  // without the NULs
};

Literals collect(const std::vector<std::string>& texts) {
  Literals literals;
  // All the bytes are joined before any view is taken, because growing the string can move its
  // buffer. "42" and "7" become 42, NUL, 7, NUL, with views at offsets 0 and 3 and 3 literal
  // bytes.
  for (const std::string& text : texts) literals.bytes += text + '\0';
  std::size_t start = 0;
  for (const std::string& text : texts) {
    literals.each.emplace_back(literals.bytes.data() + start, text.size());
    start += text.size() + 1;
    literals.literal_bytes += text.size();
  }
  return literals;
}

constexpr int literal_count = 4096;

using Generator = std::mt19937_64;

// Both bounds are included.
int uniform(Generator& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

std::string digits(Generator& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + uniform(random, 0, 9)));
  // Keeps longer runs free of a leading zero: "07" becomes "17", while a lone "0" stays. Fractions
  // are made here too, so one of several digits never starts with 0.
  if (count > 1 && text[0] == '0') text[0] = '1';
  return text;
}

std::string sign(Generator& random) {
  // About one literal in ten is negative.
  return uniform(random, 0, 9) == 0 ? "-" : "";
}

std::string game_answer(Generator& random) {
  return std::to_string(uniform(random, 1, 100));
}

std::string integer(Generator& random) {
  // At most 15 digits keeps the value below 2^53, so a double holds it exactly.
  return sign(random) + digits(random, uniform(random, 1, 15));
}

std::string decimal(Generator& random) {
  return sign(random) + digits(random, uniform(random, 1, 6)) + "." +
         digits(random, uniform(random, 1, 10));
}

std::string mantissa(Generator& random) {
  // The digit before the point may be 0, so these are not all normalized: "0.35" can occur.
  return digits(random, 1) + "." + digits(random, uniform(random, 1, 6));
}

std::string exponent_in_range(Generator& random) {
  const std::string exponent_sign = uniform(random, 0, 1) == 0 ? "-" : "";
  // The exponent stays within 308 but the value may not: 9.5e308 is above the largest double, and
  // 0.5e-308 is subnormal.
  return sign(random) + mantissa(random) + "e" + exponent_sign +
         std::to_string(uniform(random, 0, 308));
}

std::string exponent_beyond_308(Generator& random) {
  // Near the edge the mantissa decides: 9.5e309 overflows, but 0.1e309 is 1e308 and still fits.
  return sign(random) + mantissa(random) + "e" + std::to_string(uniform(random, 309, 1000));
}

// Declared ahead because nested_list and list_element call each other.
std::string list_element(Generator& random, int depth);

// Lists of one to five elements, nested up to four levels, holding integers and decimals.
std::string nested_list(Generator& random, int depth) {
  std::string text = "{";
  const int count = uniform(random, 1, 5);
  for (int i = 0; i < count; ++i) {
    // About one comma in four is followed by a space, so both spellings are read.
    if (i > 0) text += uniform(random, 0, 3) == 0 ? ", " : ",";
    text += list_element(random, depth + 1);
  }
  return text + "}";
}

std::string list_element(Generator& random, int depth) {
  // The depth check ends the recursion: top_list opens its list at depth 0, and others can open at
  // depths 1, 2 and 3, which makes four levels. Elements at depth 4 are always numbers.
  if (depth < 4 && uniform(random, 0, 2) == 0) return nested_list(random, depth);
  return uniform(random, 0, 1) == 0 ? game_answer(random) : decimal(random);
}

// Gives nested_list the signature that Kind::literal needs, starting at depth 0.
std::string top_list(Generator& random) {
  return nested_list(random, 0);
}

Literals generate(std::string (*literal)(Generator&)) {
  // Each kind starts again from the same seed, so adding or reordering kinds leaves the literals
  // of the others unchanged.
  Generator random(20240611);
  std::vector<std::string> texts;
  for (int i = 0; i < literal_count; ++i) texts.push_back(literal(random));
  return collect(texts);
}

// The name becomes part of the benchmark names, which are also the lookup keys, so it must differ
// between kinds. `literal` makes one text per call.
struct Kind {
  const char* name;
  std::string (*literal)(Generator&);
  bool lists;
};

constexpr Kind kinds[] = {
    {"game answers 1..100", game_answer, false},
    {"integers, 1-15 digits", integer, false},
    {"decimals with fractions", decimal, false},
    {"exponents up to 308", exponent_in_range, false},
    {"exponents beyond 308", exponent_beyond_308, false},
    {"nested lists", top_list, true},
};

void set_throughput(benchmark::State& state, const Literals& literals) {
  // The NULs are left out, but the braces, commas and spaces of lists count as bytes read.
  state.counters["bytes"] = static_cast<double>(literals.literal_bytes);
}

// ---- The reader -----------------------------------------------------------------------------

void require_ok(benchmark::State& state, const ReadResult& result) {
  if (result.status != ReadStatus::Ok) state.SkipWithError("the reader refused a literal");
}

void reader_on_text(benchmark::State& state, const Literals* literals) {
  LiteralReader reader;
  // An untimed pass checks every literal first, so the timed loop needs no status check.
  for (std::string_view literal : literals->each) require_ok(state, read_literal(reader, literal));
  for (auto _ : state) {
    for (std::string_view literal : literals->each) {
      ReadResult result = read_literal(reader, literal);
      benchmark::DoNotOptimize(result);
    }
  }
  set_throughput(state, *literals);
}

// The unread rest of one literal. read_from_stream keeps it on its stack, so it lives just as long
// as that one read.
struct StreamCursor {
  const char* next;
  const char* end;
};

int next_stream_char(void* context) {
  auto& cursor = *static_cast<StreamCursor*>(context);
  if (cursor.next == cursor.end) return -1;
  // The cast keeps the bytes in 0 to 255; a plain char 0xFF could otherwise be taken for the -1
  // that marks the end.
  return static_cast<unsigned char>(*cursor.next++);
}

ReadResult read_from_stream(LiteralReader& reader, std::string_view literal) {
  // The end lies before the NUL, so the stream source sees the end as -1 and never the NUL.
  StreamCursor cursor{literal.data(), literal.data() + literal.size()};
  return read_literal(reader, InputStream{next_stream_char, &cursor});
}

void reader_on_stream(benchmark::State& state, const Literals* literals) {
  LiteralReader reader;
  for (std::string_view literal : literals->each) {
    require_ok(state, read_from_stream(reader, literal));
  }
  for (auto _ : state) {
    for (std::string_view literal : literals->each) {
      ReadResult result = read_from_stream(reader, literal);
      benchmark::DoNotOptimize(result);
    }
  }
  set_throughput(state, *literals);
}

// ---- The baselines: the same numbers out of the same bytes ----------------------------------

bool between_numbers(char c) {
  // These are the characters nested_list writes around its numbers. A separator missing here would
  // reach the parser and make the literal count as refused.
  return c == '{' || c == '}' || c == ',' || c == ' ';
}

// The sum of the numbers, and whether every byte between the separators was part of a number.
struct Numbers {
  double sum = 0;
  bool whole = true;
};

// Walks the numbers between the separators; `parse` reads one number at p into `value` and
// gives the first byte after it (p itself when there is no number there).
template <typename Parse>
Numbers numbers_in(std::string_view literal, Parse parse) {
  Numbers numbers;
  const char* p = literal.data();
  const char* const end = p + literal.size();
  // For "{7, 42}" this skips the brace, adds 7, skips the comma and the space, adds 42 and skips
  // the last brace, which gives 49.
  while (p < end) {
    if (between_numbers(*p)) {
      ++p;
      continue;
    }
    // std::from_chars leaves the value untouched when the number is out of range, so starting from
    // zero makes such a number add nothing.
    double value = 0;
    const char* const after = parse(p, end, value);
    // Without this return a byte that starts no number would keep the loop at the same place for
    // ever.
    if (after == p) return {0, false};
    numbers.sum += value;
    p = after;
  }
  return numbers;
}

Numbers strtod_numbers(std::string_view literal) {
  // std::strtod takes no end pointer, so the end is ignored here and the NUL that collect puts
  // after each literal stops it.
  return numbers_in(literal, [](const char* p, const char*, double& value) -> const char* {
    char* after = nullptr;
    value = std::strtod(p, &after);
    return after;
  });
}

Numbers from_chars_numbers(std::string_view literal) {
  return numbers_in(literal, [](const char* p, const char* end, double& value) {
    // Out of range is a number all the same (an infinity or zero for the reader).
    return std::from_chars(p, end, value).ptr;
  });
}

// The function is a template argument, so the compiler knows the call and can inline it, and each
// instance has the signature that registration expects.
template <Numbers (*read_numbers)(std::string_view)>
void baseline(benchmark::State& state, const Literals* literals) {
  for (std::string_view literal : literals->each) {
    // Checked before the timing, as for the reader: a baseline that skipped part of the input
    // would look faster than it is.
    if (!read_numbers(literal).whole) state.SkipWithError("the baseline refused a literal");
  }
  for (auto _ : state) {
    for (std::string_view literal : literals->each) {
      Numbers numbers = read_numbers(literal);
      benchmark::DoNotOptimize(numbers);
    }
  }
  set_throughput(state, *literals);
}

std::string name_of(const char* source, const Kind& kind) {
  return std::string(source) + ": " + kind.name;
}

// Throughput in units of 10^6 bytes: 40000 bytes in 0.0001 s is 400 MB/s.
std::vector<double> megabytes_per_second(const Measurement& measured) {
  const double bytes = measured.counter("bytes");
  return measured.values([bytes](double seconds) { return bytes / seconds / 1e6; });
}

void print_throughput(const Measurements& all, const std::string& figure,
                      const std::string& baseline, std::optional<double> bound) {
  // Both benchmarks must have run; otherwise the pair is passed over without a figure.
  if (!all.contains(figure) || !all.contains(baseline)) return;
  print_figure(timed_figure("reader " + figure, megabytes_per_second(measurement(all, figure)),
                            "MB/s", baseline, megabytes_per_second(measurement(all, baseline)),
                            "MB/s", Better::Higher, bound));
}

}  // namespace
}  // namespace recall::bench

int main(int argc, char** argv) {
  using namespace recall::bench;
  std::vector<Literals> inputs;
  inputs.reserve(std::size(kinds));
  for (const Kind& kind : kinds) inputs.push_back(generate(kind.literal));

  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    // The benchmarks keep this pointer until they run, so it is taken after the vector is filled,
    // and `inputs` must stay unchanged until run_benchmarks returns.
    const Literals* literals = &inputs[i];
    benchmark::RegisterBenchmark(name_of("text", kinds[i]).c_str(), reader_on_text, literals);
    benchmark::RegisterBenchmark(name_of("stream", kinds[i]).c_str(), reader_on_stream, literals);
    benchmark::RegisterBenchmark(name_of("strtod", kinds[i]).c_str(), baseline<strtod_numbers>,
                                 literals);
    benchmark::RegisterBenchmark(name_of("from_chars", kinds[i]).c_str(),
                                 baseline<from_chars_numbers>, literals);
  }
  const Measurements all = run_benchmarks(argc, argv);

  // The target holds for the text source against std::strtod; the other ratios are context.
  constexpr std::optional<double> no_target;
  for (const Kind& kind : kinds) {
    print_throughput(all, name_of("text", kind), name_of("strtod", kind), 1.0);
    print_throughput(all, name_of("text", kind), name_of("from_chars", kind), no_target);
    print_throughput(all, name_of("stream", kind), name_of("strtod", kind), no_target);
  }
}
