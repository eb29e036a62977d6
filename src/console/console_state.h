#pragma once

// The console subsystem's process-wide records. Each lives as long as the process; the program
// never puts them back, only the tests do, between cases.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace recall {

// The characters taken by the screen path and not yet written, in a buffer of its own: the
// failure reports go through the screen path when memory is gone. A row longer than it is
// written in pieces, one after the other.
struct PendingLine {
  static constexpr std::size_t capacity = 256;
  char characters[capacity];
  std::size_t length = 0;

  bool empty() const { return length == 0; }
  bool full() const { return length == capacity; }
  std::size_t size() const { return length; }
  const char* data() const { return characters; }
  void push_back(char character) { characters[length++] = character; }
  void clear() { length = 0; }
};

// What the console set-up found, and where the screen path stands.
struct ConsoleState {
  bool ready = false;        // the set-up has begun
  bool complete = false;     // every step of it has run
  bool preexisting = false;  // the request for a new console was refused
  platform::Handle screen = platform::invalid_handle;
  bool output_is_console = false;
  platform::Handle input = platform::invalid_handle;  // standard input as found at set-up
  bool input_is_console = false;
  int wrap_width = 0;     // the buffer's width at set-up, never updated
  int output_column = 1;  // from 1: where the pending line begins
  PendingLine pending_line;
};

extern ConsoleState console_state;

enum class PendingKind { None, Repeat, SecondCode };

// What the next key read serves without reading the console.
struct KeyReader {
  std::optional<platform::Handle> key_input;  // "conin$", opened at the first key read and kept
  PendingKind pending_kind = PendingKind::None;
  int repeat_left = 0;   // further servings of the last key event
  int repeat_code = 0;   // that event's character; 0 when it gives two codes
  int pending_scan = 0;  // its scan code, served as the second code
};

extern KeyReader key_reader;

// The line last finished in the line editor, served character by character.
struct ConsoleLine {
  bool pending = false;
  std::string characters;  // at most 78
  std::size_t read_position = 0;
  // The console input failed for good while this line was being typed: after its characters
  // comes the end of input instead of a line feed.
  bool ends_input = false;
};

extern ConsoleLine console_line;

struct StandardInputState {
  // A redirected stream has reached its end, or the console input can no longer be read.
  bool ended_for_good = false;
};

extern StandardInputState standard_input_state;

// The buffers of the standard streams, fixed in size so that the failure reports can use them
// when memory is gone.
struct StandardStreams {
  static constexpr std::size_t capacity = 4096;
  char output[capacity];
  std::size_t output_used = 0;
  char input[capacity];
  std::size_t input_next = 0;
  std::size_t input_filled = 0;
  bool input_ended = false;  // the stream has ended or failed, and is not read again
};

extern StandardStreams standard_streams;

// Puts every record above back to its state at process start. For the tests only.
void reset_console_records();

}  // namespace recall
