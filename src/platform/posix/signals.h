#pragma once

// Every signal disposition of the process is set in signals.cpp, and nowhere else.
//
// The handlers run with every signal that can come from outside held off, so no two of them
// ever run at once and none is ever reinstalled while a copy of its signal can still arrive. The
// one moment a signal they handle is let through is the moment its default action is meant to
// happen: the end of the process by that signal, or its stop. The normal flow makes no mask
// calls of its own, so a key costs nothing for the signals.

#include <span>

namespace recall::platform {

// The signals, besides the real-time ones, whose default action ends the process and which,
// once the terminal is taken over, put its settings back before they end it. A signal that some
// systems lack, or that ends the process only on some, is there only where it exists.
std::span<const int> ending_signals();

// The machine-level faults; a trap (a breakpoint instruction) is one too, as on Windows.
std::span<const int> fault_signals();

// Writing to a pipe that has no reader, or past the size limit of a file, fails with an error
// like any other write, whatever the state of the game: SIGPIPE and SIGXFSZ are ignored, sent by
// the system or from outside. Safe to call more than once.
void ignore_write_signals();

// `handler` runs on a stack of its own for every fault signal; it never returns. Also ignores
// the write signals.
void install_fault_signals(void (*handler)());

// From the moment the terminal is taken over: the ending signals and the real-time ones put
// its settings back and end the process by the same signal, a stop (SIGTSTP, SIGTTIN, SIGTTOU)
// hands the terminal back as found until the process is continued, a continue takes the game's
// settings up again, and a resize or a continue is noted for the next look at the screen. Signals
// the process was started with ignored stay ignored.
void install_terminal_signals();

// Whether the terminal was resized, or the process continued, since the last call.
struct ScreenChange {
  bool changed = false;    // resized or continued, or both
  bool continued = false;  // the shell has had the terminal meanwhile
};
ScreenChange take_screen_change();

// A descriptor that becomes readable at every continue, for a wait for a key to wake up at and
// show the screen again; -1 before install_terminal_signals. drain_continue_notices() empties it.
int continue_notices();
void drain_continue_notices();

// Removes a report file that was being written and has not taken its name yet: the process is
// ending in the middle of it. Safe in a signal handler; defined with the report file.
void remove_unfinished_reports();

// Holds off every signal that can come from outside, for good: the process is about to end,
// and no continue may put the game's settings back on after they were put back for the end.
void hold_signals_for_exit();

}  // namespace recall::platform
