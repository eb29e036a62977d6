/*
 * Ends the program in a fixed order: failure pause, output mode, then buffered output, which must
 * go out before exit_process ends everything.
 */
#include "console/console.h"
#include "console/standard_streams.h"
#include "lifecycle/lifecycle.h"
#include "platform/platform.h"

namespace recall {

LifecycleState lifecycle_state;

void finish_program(int status) {
  if (status != 0 && !lifecycle_state.skip_failure_pause) {
    write_error_text("\n\nPress Enter...\n");
    set_input_mode(0);
    read_char();
  }
  restore_output_mode();
  flush_standard_output();
  platform::exit_process(status);
}

}  // namespace recall
