#include <charconv>

#include "console/console.h"
#include "console/standard_streams.h"
#include "lifecycle/lifecycle.h"
#include "platform/fixed_buffer.h"
#include "platform/platform.h"

namespace recall {

namespace {

constexpr const char* machine_exception_message =
    "A machine-level exception occurred during execution of your program";
constexpr const char* memory_exhausted_message =
    "Your program has run out of memory.\nOne moment please...";

// Reports that have begun and not yet ended. A failure that interrupts a report still gets one
// of its own, in the second file; one more means the report path itself keeps failing, and the
// process then ends without another attempt.
int reports_begun = 0;

}  // namespace

void report_fatal(const char* message) {
  if (++reports_begun > 2) platform::exit_process(1);
  if (reports_begun == 2) lifecycle_state.report_file_name = "qx_crash.err";

  write_error_text("\nFatal run-time error:\n");
  write_error_text(message);
  write_error_text("\n\n");

  char file_text[256];
  std::size_t used = 0;
  platform::append_bytes(file_text, sizeof file_text, used, "Fatal run-time error:\n");
  platform::append_bytes(file_text, sizeof file_text, used, message);
  platform::append_bytes(file_text, sizeof file_text, used, "\n");
  platform::write_report_file(lifecycle_state.report_file_name, file_text, used);

  lifecycle_state.report_file_name = "qx_crash.err";
  --reports_begun;
  finish_program(1);
}

void on_machine_exception() {
  lifecycle_state.skip_failure_pause = console_preexisting();
  report_fatal(machine_exception_message);
}

void on_memory_exhausted(std::size_t size) {
  char line[64];
  std::size_t used = 0;
  platform::append_bytes(line, sizeof line, used, "couldn't alloc ");
  used = static_cast<std::size_t>(std::to_chars(line + used, line + sizeof line, size).ptr - line);
  platform::append_bytes(line, sizeof line, used, " bytes\n");
  write_standard_output(line, used);

  platform::release_memory_reserves();
  report_fatal(memory_exhausted_message);
}

void install_last_resort_handler() {
  platform::install_fault_handler(on_machine_exception);
}

}  // namespace recall
