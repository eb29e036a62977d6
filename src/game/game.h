#pragma once

#include <cstdint>
#include <string>

#include "value/value.h"

namespace recall {

struct GameState {
  std::int32_t round_size = 1;
  Value shown_numbers = Value::of_list();
  Value answers = Value::of_list();
  int quit_flag = 0;
};

extern GameState game_state;

// The game itself, from the first instruction to the end of the program. Never returns.
[[noreturn]] void run_game();

// The list's text form: "{", the numbers in decimal separated by ",", "}"; no blanks and no
// line break. Its numbers are ones the game shows: whole numbers from 1 to 100.
std::string format_number_list(const Value& numbers);

}  // namespace recall
