#pragma once

#include <cstdint>

namespace recall {

// Two multiplicative congruential generators, stepped without 32-bit overflow, whose states are
// mixed into one output word by shifts and an exclusive or.
struct RandomSource {
  std::int32_t state1 = 0;  // multiplier 40014, modulus 2147483563; seeded from the tick count
  std::int32_t state2 = 0;  // multiplier 40692, modulus 2147483399; seeded from the local time
  std::int32_t seed_count = 172;
};

extern RandomSource random_source;

// Seeds both states from the clock, steps once and returns that step's word.
std::uint32_t seed_random();

// One step of both generators; returns the mixed output word.
std::uint32_t next_word();

// 1 + (next word mod bound): a whole number in 1..bound. A bound below 1 counts as 1.
std::int32_t random_int(std::int32_t bound);

// The seed of the second generator: seconds since the start of the local year, with the
// milliseconds rounded to the nearest second (carrying into the next year where need be).
std::int32_t seconds_into_year(int year, int month, int day, int hour, int minute, int second,
                               int milliseconds);

}  // namespace recall
