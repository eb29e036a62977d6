#!/usr/bin/env bash
# The game itself, sent SIGSEGV while it waits for a key: the machine-level report, no pause
# (the terminal was there before the game), exit status 1, the terminal's settings as they
# were. Argument: the game.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
use_program "$1"

mkdir "$work/run"
start_in_pane "$work/run" "exec $run_program"
wait_until "the invitation to press a key" screen_shows "$any_key_line"
kill -SEGV "$(program_pid)"

# No key is ever sent: ending by itself is the absence of the pause.
expect_status 1
report() { screen_text | sed -n "/^$any_key_line\$/,\$p"; }
expected=$(printf '%s\n' "$any_key_line" "" "Fatal run-time error:" \
  "A machine-level exception occurred during execution of your program")
report_is() { [[ "$(report)" == "$expected" ]]; }
# The last lines can reach the terminal after the end has been recorded.
poll_until report_is || fail "the report differs: $(diff <(echo "$expected") <(report))"
expect_file_bytes "$work/run/qx.err" "$machine_report"
expect_terminal_settings_restored
echo "PASS"
