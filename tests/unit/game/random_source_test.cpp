#include "game/random_source.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/fake_console.h"

namespace recall {
namespace {

class RandomSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { random_source = RandomSource{}; }

  void set_states(std::int32_t s1, std::int32_t s2) {
    random_source.state1 = s1;
    random_source.state2 = s2;
  }
};

// Seeding at 08:10:05 on 15 February with a tick count of 5000000 and the first seed count.
TEST_F(RandomSourceTest, WorkedExampleStepByStep) {
  EXPECT_EQ(seconds_into_year(2026, 2, 15, 8, 10, 5, 0), 3917405);
  set_states(5000172, 3917405);

  struct Row {
    std::int32_t state1, state2;
    std::uint32_t word;
  };
  const Row rows[] = {{360911049, 493272734, 3514717193u},
                      {1815237074, 1874244874, 206314878u},
                      {559727687, 1046980722, 3815862545u}};
  for (const Row& row : rows) {
    EXPECT_EQ(next_word(), row.word);
    EXPECT_EQ(random_source.state1, row.state1);
    EXPECT_EQ(random_source.state2, row.state2);
  }
}

TEST_F(RandomSourceTest, RandomIntTakesTheUnsignedRemainder) {
  set_states(360911049, 493272734);  // after the worked example's seeding step
  EXPECT_EQ(random_int(100), 79);
  EXPECT_EQ(random_int(100), 46);  // word 3815862545: top bit set
}

TEST_F(RandomSourceTest, SingleStepsFromChosenStates) {
  struct Case {
    std::int32_t state1, state2;
    std::int32_t next1, next2;
  };
  const Case cases[] = {
      {1, 1, 40014, 40692},
      {2147000000, 1, 2125545748, 40692},       // t <= 0: the modulus is added
      {-1, 1, 2147443549, 40692},               // a negative state from a wrapped tick count
      {0, 0x7FFFFF07, 2147483563, 2147483399},  // 0 and the modulus are fixed points
      {2147483563, 0, 2147483563, 2147483399},
      {-2147483563, 5, 2147483563, 203460},
  };
  for (const Case& c : cases) {
    set_states(c.state1, c.state2);
    next_word();
    EXPECT_EQ(random_source.state1, c.next1) << "from " << c.state1;
    EXPECT_EQ(random_source.state2, c.next2) << "from " << c.state2;
  }
}

TEST_F(RandomSourceTest, OutputWordMixesBothStates) {
  // state1 = 1 and state2 = 1 step to 40014 and 40692:
  // A = 40014 << 1 | 0, B = (40692 >> 14) & 0xFFFF | 40692 << 18.
  set_states(1, 1);
  const std::uint32_t a = (40014u << 1) | (40014u & 1);
  const std::uint32_t b = ((40692u >> 14) & 0xFFFF) | (40692u << 18);
  EXPECT_EQ(next_word(), a ^ b);
}

// Seeding reads the clock the fake console holds; the states shown are those after the
// seeding's own step.
TEST_F(RandomSourceTest, SeedingTakesTheClockAndTheSeedCount) {
  struct Case {
    const char* name;
    std::uint32_t ticks;
    platform::LocalTime time;
    std::int32_t state1, state2, seed_count;
    std::uint32_t word;
  };
  // clang-format off
  const Case cases[] = {
      {"the worked example", 5000000, {2026, 2, 15, 8, 10, 5, 0}, 360911049, 493272734, 173,
       3514717193u},
      // 4294967295 - 172 + 172 wraps to a state of -1.
      {"a tick count that wraps", 4294967123u, {2026, 1, 1, 0, 0, 1, 0}, 2147443549, 40692, 173,
       2217658041u},
      // 23:59:59.5 on 31 December rounds to the first second of the year: a state of 0, which
      // steps to the modulus and stays there.
      {"the first second of the year", 0, {2025, 12, 31, 23, 59, 59, 500}, 172 * 40014,
       2147483399, 173, 4241422127u},
      // Both states 0: the step seeds again, with the seed count one higher (state1 = 1), and
      // then steps once more.
      {"both states seeded as 0", 4294967124u, {2026, 1, 1, 0, 0, 0, 499}, 1601120196,
       2147483399, 174, 1120055415u},
  };
  // clang-format on
  for (const Case& c : cases) {
    fake::reset();
    random_source = RandomSource{};
    fake::console().ticks = c.ticks;
    fake::console().time = c.time;
    EXPECT_EQ(seed_random(), c.word) << c.name;
    EXPECT_EQ(random_source.state1, c.state1) << c.name;
    EXPECT_EQ(random_source.state2, c.state2) << c.name;
    EXPECT_EQ(random_source.seed_count, c.seed_count) << c.name;
  }
}

TEST(SecondsIntoYear, RoundsToTheNearestSecondWithCarry) {
  struct Case {
    int year, month, day, hour, minute, second, ms;
    std::int32_t seconds;
  };
  const Case cases[] = {
      {2026, 1, 1, 0, 0, 0, 0, 0},
      {2026, 1, 1, 0, 0, 0, 499, 0},
      {2026, 1, 1, 0, 0, 0, 500, 1},
      {2026, 1, 1, 0, 59, 59, 700, 3600},
      {2024, 3, 1, 0, 0, 0, 0, 60 * 86400},  // leap year: 31 + 29 days before March
      {2026, 3, 1, 0, 0, 0, 0, 59 * 86400},
      {2026, 12, 31, 23, 59, 59, 600, 0},  // the first second of the next year
      {2024, 12, 31, 23, 59, 59, 0, 31622399},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seconds_into_year(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms),
              c.seconds)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second << "." << c.ms;
  }
}

}  // namespace
}  // namespace recall
