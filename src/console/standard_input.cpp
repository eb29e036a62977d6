/*
 * Supplies input one character at a time, from the edited console line or the redirected stream,
 * and joins characters into lines. Both sources share ended_for_good, which stops read_input_char
 * from reading further once set. Ctrl+Z also yields -1 but leaves that flag unset, so later calls
 * may read on.
 */
#include <optional>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/key_reader.h"
#include "console/line_editor.h"
#include "console/standard_streams.h"
#include "platform/platform.h"

namespace recall {
namespace {

int next_console_char() {
  ConsoleLine& line = console_line;
  if (!line.pending) edit_console_line();
  // Typed characters go out before a failed input counts as ended: "12" gives '1', '2', then -1.
  if (line.read_position == line.characters.size()) {
    line.pending = false;
    if (!line.ends_input) return key_line_feed;
    standard_input_state.ended_for_good = true;
    return -1;
  }
  const auto character = static_cast<unsigned char>(line.characters[line.read_position++]);
  return character == key_ctrl_z ? -1 : character;
}

int next_stream_byte() {
  const int byte = read_standard_input_byte();
  if (byte == -1) standard_input_state.ended_for_good = true;
  return byte;
}

int next_stream_char() {
  int byte = next_stream_byte();
  if (byte == '\r') byte = next_stream_byte();
  return byte == key_ctrl_z ? -1 : byte;
}

}  // namespace

int read_input_char() {
  ensure_console();
  if (standard_input_state.ended_for_good) return -1;
  return console_state.input_is_console ? next_console_char() : next_stream_char();
}

std::optional<std::string> read_line() {
  int ch = read_input_char();
  if (ch == -1) return std::nullopt;
  std::string line(1, static_cast<char>(ch));
  while (ch != key_line_feed) {
    ch = read_input_char();
    // An end here keeps the partial line, without a line feed; only an end before the first
    // character gives nullopt.
    if (ch == -1) break;
    line.push_back(static_cast<char>(ch));
  }
  if (console_state.input_is_console && line.back() == key_line_feed) {
    console_state.output_column = 1;
  }
  return line;
}

int read_char() {
  return platform::read_console_char(console_state.input);
}

bool input_ended_for_good() {
  return standard_input_state.ended_for_good;
}

}  // namespace recall
