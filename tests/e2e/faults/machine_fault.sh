#!/usr/bin/env bash
# A machine-level fault in a terminal that was there before the program: the report on the
# screen and in qx.err, no pause, exit status 1, the terminal's settings as they were.
# Arguments: the fault helper, and the fault (null-write or stack-overflow).
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
helper=$1
fault=$2

mkdir "$work/run"
# A report left by an earlier run, longer than the new one: it is emptied, not appended to.
head -c 500 /dev/zero | tr '\0' '#' >"$work/run/qx.err"

# A small stack keeps the overflow quick, whatever the limit the tests run under.
limit=""
[[ $fault == stack-overflow ]] && limit="ulimit -s 1024; "
start_in_pane "$work/run" "${limit}exec $(printf %q "$helper") $fault"

# No key is ever sent: ending by itself is the absence of the pause.
expect_status 1
expect_screen "Ready." "" "Fatal run-time error:" \
  "A machine-level exception occurred during execution of your program"
expect_file_bytes "$work/run/qx.err" "$machine_report"
expect_no_file "$work/run/qx_crash.err"
expect_terminal_settings_restored
echo "PASS: $fault"
