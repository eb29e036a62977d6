#include "game/game.h"

#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>

#include "console/console.h"
#include "game/random_source.h"
#include "lifecycle/lifecycle.h"
#include "number_entry/number_prompt.h"

namespace recall {

GameState game_state;

namespace {

// The literal reader and the judging rely on plain double arithmetic, rounding to nearest.
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated as doubles (SSE2, not x87)");

// The shown numbers are random_int's: whole numbers from 1 to 100, so an int's digits are all
// the form ever needs.
void append_number(std::string& out, double number) {
  assert(number >= 1 && number <= 100 && number == std::trunc(number));
  char digits[4];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, static_cast<int>(number));
  out.append(digits, written.ptr);
}

void draw_round() {
  for (std::int32_t i = 0; i < game_state.round_size; ++i) {
    game_state.shown_numbers.items.push_back(Value::of_number(random_int(100)));
  }
}

void show_round() {
  write_text(format_number_list(game_state.shown_numbers));
  write_text("\n");
  write_text("Press any key to clear the screen and start entering the numbers.\n");
  await_key();
  clear_console();
}

// Asks for one answer per shown number. False when no more answers can come (standard input
// has ended for good); the round is then lost.
bool collect_answers() {
  const std::size_t count = game_state.shown_numbers.items.size();
  for (std::size_t position = 0; position < count; ++position) {
    // Shown only before the first answer; once one is stored, later prompts leave the numbers
    // hidden.
    if (game_state.answers.items.empty()) show_round();
    std::optional<Value> answer = ask_number("Type a number.");
    if (!answer) return false;
    game_state.answers.items.push_back(std::move(*answer));
  }
  return true;
}

}  // namespace

std::string format_number_list(const Value& numbers) {
  std::string text;
  text.reserve(2 + numbers.items.size() * 4);
  text.push_back('{');
  for (std::size_t i = 0; i < numbers.items.size(); ++i) {
    if (i > 0) text.push_back(',');
    append_number(text, numbers.items[i].number);
  }
  text.push_back('}');
  return text;
}

void run_game() {
  install_last_resort_handler();
  seed_random();
  assert_start_settings();
  game_state = GameState{};

  write_text("Enter the numbers shown without including the braces or the");
  write_text("commas.\n");
  write_text("Press enter after each number.\n");

  while (game_state.quit_flag < 1) {
    draw_round();
    const bool answered = collect_answers();
    if (answered && game_state.answers == game_state.shown_numbers) {
      write_text("You got all of the numbers correct.\n");
      write_text("I will now give you more numbers.\n");
      // draw_round appends, and collect_answers shows a round only while answers is empty, so both
      // lists must be cleared here.
      game_state.shown_numbers.items.clear();
      game_state.answers.items.clear();
      ++game_state.round_size;
    } else {
      write_text("You did not get all of the numbers.\n");
      write_text("I will now quit.\n");
      game_state.quit_flag = 1;
    }
  }
  finish_program(0);
}

}  // namespace recall
