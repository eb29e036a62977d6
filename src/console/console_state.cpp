#include "console/console_state.h"

namespace recall {

ConsoleState console_state;
KeyReader key_reader;
ConsoleLine console_line;
StandardInputState standard_input_state;

void reset_console_records() {
  console_state = ConsoleState{};
  key_reader = KeyReader{};
  console_line = ConsoleLine{};
  standard_input_state = StandardInputState{};
}

}  // namespace recall
