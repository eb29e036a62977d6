/*
 * Produces the game's random numbers from two generators that share random_source. seed_random
 * sets both states from the clock, next_word steps them and mixes the results, and random_int
 * reduces the word to a range. Seeding explicitly is optional, since next_word seeds when both
 * states are 0.
 */
#include "game/random_source.h"

#include "platform/platform.h"

namespace recall {

RandomSource random_source;

namespace {

struct Generator {
  std::int32_t multiplier;
  std::int32_t quotient;   // modulus / multiplier
  std::int32_t remainder;  // modulus % multiplier
  std::int32_t modulus;
};

constexpr Generator first_generator{40014, 53668, 12211, 2147483563};
constexpr Generator second_generator{40692, 52774, 3791, 2147483399};

// (multiplier x state) mod modulus without a product beyond 32 bits. Division truncates toward
// zero, so a negative state gives a negative q and r, and both products keep one sign.
std::int32_t step(const Generator& g, std::int32_t state) {
  const std::int32_t q = state / g.quotient;
  const std::int32_t r = state - g.quotient * q;
  const std::int32_t t = g.multiplier * r - g.remainder * q;
  return t > 0 ? t : t + g.modulus;
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_before_month(int year, int month) {
  static constexpr int cumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (month < 1 || month > 12) return 0;
  return cumulative[month - 1] + (month > 2 && is_leap_year(year) ? 1 : 0);
}

}  // namespace

std::int32_t seconds_into_year(int year, int month, int day, int hour, int minute, int second,
                               int milliseconds) {
  const std::int32_t day_of_year = days_before_month(year, month) + day - 1;
  std::int32_t seconds = day_of_year * 86400 + hour * 3600 + minute * 60 + second;
  if (milliseconds >= 500) ++seconds;
  const std::int32_t year_length = (is_leap_year(year) ? 366 : 365) * 86400;
  // In a 365-day year, 31 December 23:59:59.500 rounds up to 31536000, the year's full length, and
  // becomes 0.
  if (seconds >= year_length) seconds -= year_length;  // the first second of the next year
  return seconds;
}

std::uint32_t seed_random() {
  const platform::LocalTime now = platform::local_time();
  random_source.state2 = seconds_into_year(now.year, now.month, now.day, now.hour, now.minute,
                                           now.second, now.milliseconds);
  const std::uint32_t ticks =
      platform::tick_count() + static_cast<std::uint32_t>(random_source.seed_count);
  random_source.state1 = static_cast<std::int32_t>(ticks);
  // Raised before next_word runs: if both seeds are 0, next_word calls back here, and the new
  // count changes the sum.
  ++random_source.seed_count;
  return next_word();
}

std::uint32_t next_word() {
  if (random_source.state1 == 0 && random_source.state2 == 0) seed_random();
  random_source.state1 = step(first_generator, random_source.state1);
  random_source.state2 = step(second_generator, random_source.state2);
  const auto s1 = static_cast<std::uint32_t>(random_source.state1);
  const auto s2 = static_cast<std::uint32_t>(random_source.state2);
  // After a step both states are positive and below 2^31, so this shift loses no bit. With s1 = 1
  // and s2 = 1, a is 3, b is 262144 and the word is 262147.
  const std::uint32_t a = (s1 << 1) | (s1 & 1);
  const std::uint32_t b = ((s2 >> 14) & 0xFFFF) | (s2 << 18);
  return a ^ b;
}

std::int32_t random_int(std::int32_t bound) {
  // Drawn before the bound is checked, so even a bound below 1 advances both generators.
  const std::uint32_t word = next_word();
  if (bound < 1) return 1;
  return static_cast<std::int32_t>(1 + word % static_cast<std::uint32_t>(bound));
}

}  // namespace recall
