#!/usr/bin/env bash
# The game itself, sent SIGSEGV while it waits for a key: the machine-level report, no pause
# (the terminal was there before the game), exit status 1, the terminal's settings as they
# were. Argument: the game.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
game=$1

mkdir "$work/run"
start_in_pane "$work/run" "exec $(printf %q "$game")"
key_prompt="Press any key to clear the screen and start entering the numbers."
wait_until screen_shows "$key_prompt"
kill -SEGV "$(program_pid)"

# No key is ever sent: ending by itself is the absence of the pause.
expect_status 1
report=$(screen_text | sed -n "/^$key_prompt\$/,\$p")
expected=$(printf '%s\n' "$key_prompt" "" "Fatal run-time error:" \
  "A machine-level exception occurred during execution of your program")
[[ $report == "$expected" ]] || fail "the report differs: $(diff <(echo "$expected") <(echo "$report"))"
expect_file_bytes "$work/run/qx.err" "$machine_report"
expect_terminal_settings_restored
echo "PASS"
