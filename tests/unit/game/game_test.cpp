/*
 * Plays whole games on a fake console and judges them by the screen and the exit status. run_game
 * runs inside fake::run_to_exit; when it needs input, the hook set by Player reads the screen,
 * then types a key or an answer. Without a player the run ends at the first read that finds
 * nothing typed. A fixed clock makes the first numbers 79 and 46, which the expected texts rely
 * on. The last tests check the formatting and comparison of number lists alone.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/random_source.h"
#include "lifecycle/lifecycle.h"
#include "support/fake_console.h"

namespace recall {
namespace {

const std::string first_instruction_line =
    "Enter the numbers shown without including the braces or thecommas.";
// Also the line by which Player knows that a list of numbers stands just above it.
const std::string key_invitation =
    "Press any key to clear the screen and start entering the numbers.";

// Turns a line such as {46,5} into 46 and 5: i starts behind the opening brace, each number runs
// up to the next comma or brace, and i then rests on the closing brace, which ends the loop. The
// line must have a closing brace.
std::vector<int> parse_list(const std::string& line) {
  std::vector<int> numbers;
  std::size_t i = 1;
  while (i < line.size() && line[i] != '}') {
    std::size_t end = line.find_first_of(",}", i);
    numbers.push_back(std::stoi(line.substr(i, end - i)));
    i = line[end] == ',' ? end + 1 : end;
  }
  return numbers;
}

// Plays as a person would: reads each list off the screen when the game invites a key, presses
// one, and types the answers that `answer` gives for the shown numbers, one per prompt.
class Player {
 public:
  using Answer = std::function<std::string(int round, int position, int shown)>;

  // The hook keeps the address of this object, so the player has to stay alive and in place while
  // the game runs.
  explicit Player(Answer answer) : answer_(std::move(answer)) {
    fake::console().when_input_needed = [this] { act(); };
  }

  // One entry per invitation, so the last one is the round being answered and the size is its
  // number, counted from 1.
  std::vector<std::vector<int>> rounds_seen;
  std::vector<std::vector<std::string>> screens_at_invitation;
  int prompts_answered = 0;

 private:
  void act() {
    const std::vector<std::string> lines = fake::screen_lines();
    const std::string& current = lines[fake::console().cursor_y];
    if (current == "Type a number.") {
      const std::vector<int>& shown = rounds_seen.back();
      const int round = static_cast<int>(rounds_seen.size());
      fake::type_text(answer_(round, position_, shown[position_]));
      fake::type_enter();
      ++position_;
      ++prompts_answered;
      return;
    }
    // Otherwise the key invitation stands on the line above the cursor, the list above it.
    const int y = fake::console().cursor_y;
    // Guards the two rows read above the cursor; a failure leaves act without typing a key.
    ASSERT_GE(y, 2);
    ASSERT_EQ(lines[y - 1], key_invitation);
    rounds_seen.push_back(parse_list(lines[y - 2]));
    screens_at_invitation.push_back(lines);
    position_ = 0;
    fake::type_key(' ');
  }

  Answer answer_;
  int position_ = 0;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    // These globals outlive a test, and some tests call SetUp themselves to play another game, so
    // each game starts from fresh values.
    random_source = RandomSource{};
    game_state = GameState{};
    lifecycle_state = LifecycleState{};
    // The clock of the generator's worked example: the game's first numbers are 79 and 46.
    fake::console().ticks = 5000000;
    fake::console().time = platform::LocalTime{2026, 2, 15, 8, 10, 5, 0};
  }

  // Runs the game until it ends: its exit status, or fake::waiting_for_input.
  static int play() { return fake::run_to_exit(run_game); }

  static std::vector<std::string> non_empty_lines() {
    std::vector<std::string> lines;
    for (const std::string& line : fake::screen_lines()) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(GameTest, FirstScreenBeforeTheKey) {
  EXPECT_EQ(play(), fake::waiting_for_input);  // waiting for the key
  const std::vector<std::string> expected = {
      first_instruction_line, "Press enter after each number.", "{79}", key_invitation};
  EXPECT_EQ(non_empty_lines(), expected);
  EXPECT_EQ(fake::screen_lines()[0], first_instruction_line);
  EXPECT_EQ(fake::console().fault_handler, &on_machine_exception);
}

TEST_F(GameTest, KeyClearsTheScreenAndThePromptFollowsAtTheTop) {
  fake::type_key('x');
  EXPECT_EQ(play(), fake::waiting_for_input);  // waiting for the first answer
  const std::vector<std::string> expected = {"Type a number."};
  EXPECT_EQ(non_empty_lines(), expected);
  EXPECT_EQ(fake::console().cursor_y, 0);
  EXPECT_EQ(fake::console().cursor_x, 14);
}

TEST_F(GameTest, CorrectRoundsGrowAndAreDrawnFreshBelowTheCongratulations) {
  // The numbers shown are 1 to 100, so 0 is a wrong answer to all of them and ends the game in
  // round 3.
  Player player([](int round, int, int shown) { return round < 3 ? std::to_string(shown) : "0"; });
  EXPECT_EQ(play(), 0);

  ASSERT_EQ(player.rounds_seen.size(), 3u);
  EXPECT_EQ(player.rounds_seen[0], std::vector<int>{79});
  ASSERT_EQ(player.rounds_seen[1].size(), 2u);
  // The second round starts with the generator's next number, not with the first round's 79.
  EXPECT_EQ(player.rounds_seen[1][0], 46);
  EXPECT_EQ(player.rounds_seen[2].size(), 3u);
  for (const std::vector<int>& round : player.rounds_seen) {
    for (int n : round) {
      EXPECT_GE(n, 1);
      EXPECT_LE(n, 100);
    }
  }

  // After the first round: the answer, the congratulations, then the new list, uncleared.
  const std::vector<std::string>& screen = player.screens_at_invitation[1];
  const std::vector<std::string> top(screen.begin(), screen.begin() + 5);
  const std::vector<std::string> expected_top = {
      "Type a number.79", "You got all of the numbers correct.",
      "I will now give you more numbers.", "{46," + std::to_string(player.rounds_seen[1][1]) + "}",
      key_invitation};
  EXPECT_EQ(top, expected_top);
  EXPECT_EQ(player.prompts_answered, 1 + 2 + 3);
}

TEST_F(GameTest, MismatchEndsWithTheClosingLinesAndNoPause) {
  Player player([](int, int, int shown) { return std::to_string(shown + 1); });
  EXPECT_EQ(play(), 0);
  const std::vector<std::string> expected = {
      "Type a number.80", "You did not get all of the numbers.", "I will now quit."};
  EXPECT_EQ(non_empty_lines(), expected);
  EXPECT_EQ(fake::console().output_mode, platform::output_processed | platform::output_wrap_at_eol);
}

TEST_F(GameTest, WrongFirstAnswerDoesNotShortenTheRound) {
  // Only the first of the two answers in round 2 is wrong, yet the second is still asked for; the
  // round is judged after it.
  Player player([](int round, int position, int shown) {
    return round == 2 && position == 0 ? std::to_string(shown + 1) : std::to_string(shown);
  });
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(player.rounds_seen.size(), 2u);
  EXPECT_EQ(player.prompts_answered, 1 + 2);
  const std::vector<std::string> lines = non_empty_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "You did not get all of the numbers.");
  EXPECT_EQ(lines.back(), "I will now quit.");
}

TEST_F(GameTest, AnswersCompareByNumericValue) {
  // 79.0 is 79, and so is #4F; 79.5 matches no shown number.
  for (const std::string& form : {std::string(".0"), std::string(".5")}) {
    SetUp();
    Player player(
        [&](int round, int, int shown) { return round == 1 ? std::to_string(shown) + form : "0"; });
    EXPECT_EQ(play(), 0);
    // 79.0 passes round 1 and the 0 in round 2 ends the game, so two lists are seen; 79.5 already
    // fails in round 1.
    EXPECT_EQ(player.rounds_seen.size(), form == ".0" ? 2u : 1u) << form;
  }
  SetUp();
  Player hexadecimal([](int round, int, int) { return round == 1 ? "#4F" : "0"; });
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(hexadecimal.rounds_seen.size(), 2u);
}

TEST_F(GameTest, StandardInputEndedForGoodEndsAsAMismatch) {
  fake::console().input_redirected = true;
  fake::console().standard_input_bytes = "79\n";  // the first round, and nothing after it
  // The pauses read the keyboard even when the answers come from the stream: one key for each of
  // the two rounds. Round 2 then finds no answer and counts as a mismatch instead of waiting.
  fake::type_key(' ');
  fake::type_key(' ');
  EXPECT_EQ(play(), 0);
  const std::vector<std::string> lines = non_empty_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "You did not get all of the numbers.");
  EXPECT_EQ(lines.back(), "I will now quit.");
}

TEST(FormatNumberList, DigitsSeparatedByCommasInBraces) {
  auto numbers = [](std::vector<double> ns) {
    std::vector<Value> items;
    for (double n : ns) items.push_back(Value::of_number(n));
    return Value::of_list(items);
  };
  EXPECT_EQ(format_number_list(numbers({7, 100, 42})), "{7,100,42}");
  EXPECT_EQ(format_number_list(numbers({57})), "{57}");
  EXPECT_EQ(format_number_list(numbers({1, 1, 100})), "{1,1,100}");
}

TEST(FormatNumberList, LargeRoundIsFormattedAndJudgedWhole) {
  std::vector<Value> items;
  std::string expected = "{";
  for (int i = 0; i < 100000; ++i) {
    // 37 and 100 share no factor, so each hundred items run through all of 1 to 100: 1, 38, 75, 12
    // and so on.
    const int n = 1 + (i * 37) % 100;
    items.push_back(Value::of_number(n));
    expected += (i ? "," : "") + std::to_string(n);
  }
  expected += "}";
  const Value shown = Value::of_list(items);
  EXPECT_EQ(format_number_list(shown), expected);

  Value answers = shown;
  EXPECT_EQ(answers, shown);
  // Half a unit on the last of 100000 items is the only difference, so the comparison has to reach
  // the end and heed fractions.
  answers.items.back() = Value::of_number(answers.items.back().number + 0.5);
  EXPECT_FALSE(answers == shown);
}

}  // namespace
}  // namespace recall
