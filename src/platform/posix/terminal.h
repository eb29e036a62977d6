#pragma once

// The controlling terminal, taken over at its first use: its settings as found (or as the
// shell left them when it last gave the game a continue) are put back on every way out of the
// process, and while the game runs the terminal neither echoes nor edits
// lines, so that what the player sees is only what the game writes.

#include <cstdint>

#include "platform/platform.h"
#include "platform/vt/vt_screen.h"

namespace recall::platform {

// Opens and sets up the terminal the first time; true while there is one.
bool terminal_available();

// Whether the descriptor is a terminal, asked again when the answer is a failure that may pass.
bool is_terminal(int fd);

// Writes the screen's batch out, in one write where the terminal takes it at once; then, when
// the terminal was resized or the process stopped and continued since the last look, learns
// its size as the terminal has it now and its cursor as the terminal reports it (or, when it
// does not answer in time, keeps the cursor where it was, inside the new size). Does nothing
// when the terminal was never taken over.
void present_terminal_screen();

// Only writes the batch out: for the end of the process.
void send_terminal_batch();

// Ctrl+C interrupts the process (true) or is read as a character (false).
void set_terminal_interrupt_key(bool interrupts);

// The terminal's screen and keys, as the VT console has them (vt_console.h), are defined in
// terminal.cpp: vt_console_screen and vt_read_key.

// ---- For the signal handlers, and safe in them ----

// Before the game stops, or ends of itself: waits a bounded time for the answers still owed to
// cursor requests and takes them in, so that none reaches the shell, or is echoed on the
// screen, once the game has let the terminal go. Keys that come meanwhile are the game's next
// ones (at the end, they go with it). Does nothing in the background, where a read would stop
// the process.
void take_owed_replies();

// Puts the terminal's settings back as they were found, or as they were at the last continue
// (ECHO, ICANON and the rest), where one of the game's two is on it; true when it did. Does
// nothing when the terminal was never taken over, or when a shell has put its own settings on
// meanwhile.
bool restore_terminal_settings();

// Takes the terminal's settings as the ones to give back, unless they are the game's, and puts
// the game's settings on again, after a stop: at once in the foreground, and from the
// background at the next look at the screen (which the system stops until the game is in the
// foreground).
void resume_terminal_settings();

}  // namespace recall::platform
