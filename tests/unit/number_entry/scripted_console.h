#pragma once

// A scripted stand-in for the console operations that the number prompt uses. Input is a list
// of codes served one at a time by read_input_char; -1 in it is a single end-of-input event
// (Ctrl+Z at the console, a byte 26 in a stream), after which input goes on. Past the script,
// input has ended for good. Everything written is kept in a transcript, in which "|" marks
// each call of read_line.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace recall::test {

struct ScriptedConsole {
  std::vector<int> input;
  std::size_t taken = 0;
  bool ended_for_good = false;
  std::size_t reads_past_end = 0;
  std::string transcript;
};

ScriptedConsole& scripted_console();

// Starts afresh with this input; an end event goes wherever a piece is end_of_input_event.
inline constexpr std::string_view end_of_input_event = "\x1a";
void script_input(std::initializer_list<std::string_view> pieces);

// What read_input_char has not taken yet, with "<end>" for each end event.
std::string unread_input();

}  // namespace recall::test
