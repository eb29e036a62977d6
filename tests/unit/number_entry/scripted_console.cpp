/*
 * Implements the console's reading and writing functions over one in-memory script, so prompts run
 * without a terminal. Reads advance through the queued codes while writes and read_line marks
 * build the transcript. The state outlives a test, so script_input must run first in each.
 */
#include "scripted_console.h"

#include <stdexcept>

#include "console/console.h"

namespace recall {

namespace test {

namespace {

// A prompt that never stops asking would otherwise hang the test run.
constexpr std::size_t reads_past_end_allowed = 1000;

}  // namespace

ScriptedConsole& scripted_console() {
  static ScriptedConsole console;
  return console;
}

void script_input(std::initializer_list<std::string_view> pieces) {
  ScriptedConsole& console = scripted_console();
  console = ScriptedConsole{};
  for (std::string_view piece : pieces) {
    // Only a whole piece counts as the event; the same byte inside a longer piece is queued as 26.
    if (piece == end_of_input_event) {
      console.input.push_back(-1);
      continue;
    }
    // Going through unsigned char keeps byte 0xFF as 255 instead of -1, the end event.
    for (unsigned char c : piece) console.input.push_back(c);
  }
}

std::string unread_input() {
  const ScriptedConsole& console = scripted_console();
  std::string rest;
  for (std::size_t i = console.taken; i < console.input.size(); ++i) {
    const int code = console.input[i];
    rest += code < 0 ? std::string("<end>") : std::string(1, static_cast<char>(code));
  }
  return rest;
}

}  // namespace test

void write_text(std::string_view text) {
  test::scripted_console().transcript += text;
}

void write_text(const Value& text) {
  test::scripted_console().transcript += text_bytes(text);
}

int read_input_char() {
  test::ScriptedConsole& console = test::scripted_console();
  if (console.taken < console.input.size()) return console.input[console.taken++];
  console.ended_for_good = true;
  // The first 1000 reads past the script return -1 and the next one throws.
  if (++console.reads_past_end > test::reads_past_end_allowed) {
    throw std::runtime_error("standard input is read on and on after its end");
  }
  return -1;
}

// As the console reads a line: up to and including its line feed, or up to an end of input.
Value read_line() {
  test::scripted_console().transcript += "|";
  int c = read_input_char();
  if (c == -1) return Value::of_number(-1);
  std::string line;
  for (;;) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
    c = read_input_char();
    // The end event is consumed and the partial line returned: 12, end, 34 gives "12", then "34".
    if (c == -1) break;
  }
  return text_value(line);
}

bool input_ended_for_good() {
  return test::scripted_console().ended_for_good;
}

}  // namespace recall
