#pragma once

// The program's one way out, and its failure reports.

#include <cstddef>

namespace recall {

struct LifecycleState {
  const char* report_file_name = "qx.err";
  bool skip_failure_pause = false;
};

extern LifecycleState lifecycle_state;

// Ends the program with `status` as its exit code: pauses for a key when the status is not 0 and
// the pause is not suppressed, restores the console's output mode, writes out buffered output.
[[noreturn]] void finish_program(int status);

// Checks, in debug builds, that floating point works as the program relies on: doubles evaluated
// as doubles, rounding to nearest, no exception trapping.
void assert_start_settings();

// Installs on_machine_exception as the handler of last resort for machine-level faults.
void install_last_resort_handler();

// Writes the report on the console and into the report file, then finish_program(1).
[[noreturn]] void report_fatal(const char* message);

[[noreturn]] void on_machine_exception();
[[noreturn]] void on_memory_exhausted(std::size_t size);

}  // namespace recall
