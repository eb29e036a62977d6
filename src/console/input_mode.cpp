/*
 * Passes a mode to the input handle that ensure_console recorded earlier.
 */
#include "console/console.h"
#include "console/console_state.h"
#include "platform/platform.h"

namespace recall {

void set_input_mode(std::uint32_t mode) {
  platform::set_console_mode(console_state.input, mode);
}

}  // namespace recall
