/*
 * Defines the one shared instance of each console record and puts them all back together.
 */
#include "console/console_state.h"

namespace recall {

ConsoleState console_state;
KeyReader key_reader;
ConsoleLine console_line;
StandardInputState standard_input_state;
StandardStreams standard_streams;

void reset_console_records() {
  console_state = ConsoleState{};
  key_reader = KeyReader{};
  console_line = ConsoleLine{};
  standard_input_state = StandardInputState{};
  // The bytes in both buffers may stay: with these counts at zero nothing reads them.
  standard_streams.output_used = 0;
  standard_streams.input_next = 0;
  standard_streams.input_filled = 0;
  standard_streams.input_ended = false;
}

}  // namespace recall
