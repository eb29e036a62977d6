#!/usr/bin/env bash
# A machine-level fault during the pause that follows a memory report: a second report on the
# screen and in qx_crash.err, qx.err kept as the first report left it, no second pause, exit
# status 1, the terminal's settings as they were. Argument: the fault helper.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
helper=$1

mkdir "$work/run"
start_in_pane "$work/run" "exec $(printf %q "$helper") fault-in-pause"
wait_until screen_shows "Press Enter..."
kill -USR1 "$(program_pid)"  # the helper then writes through a null pointer

expect_status 1
expect_screen "Ready." "" "Fatal run-time error:" "Your program has run out of memory." \
  "One moment please..." "" "" "" "Press Enter..." "" "Fatal run-time error:" \
  "A machine-level exception occurred during execution of your program"
expect_file_bytes "$work/run/qx.err" "$memory_report"
expect_file_bytes "$work/run/qx_crash.err" "$machine_report"
expect_terminal_settings_restored
echo "PASS"
