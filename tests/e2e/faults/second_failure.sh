#!/usr/bin/env bash
# A machine-level fault during the pause that follows a memory report: a second report on the
# screen and in qx_crash.err, qx.err kept as the first report left it, no second pause, exit
# status 1, the terminal's settings as they were. Argument: the fault helper (a Windows build
# runs under Wine).
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
use_program "$1"

mkdir "$work/run"
start_in_pane "$work/run" "exec $run_program fault-in-pause"
wait_until "the pause" screen_shows "Press Enter..."
# The helper then writes through a null pointer.
if [[ $windows == true ]]; then
  touch "$work/run/fault-now"
else
  kill -USR1 "$(program_pid)"
fi

expect_status 1
expect_screen "Ready." "" "Fatal run-time error:" "Your program has run out of memory." \
  "One moment please..." "" "" "" "Press Enter..." "" "Fatal run-time error:" \
  "A machine-level exception occurred during execution of your program"
expect_file_bytes "$work/run/qx.err" "$memory_report"
expect_file_bytes "$work/run/qx_crash.err" "$machine_report"
expect_terminal_settings_restored
echo "PASS"
