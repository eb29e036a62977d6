#!/usr/bin/env bash
# A machine-level fault where the name of the report file already stands for something planted
# in the working directory: the report on the screen as always, no pause, exit status 1, and the
# planted thing left exactly as it was; no file is written anywhere through it.
# Arguments: the fault helper, and what is planted at qx.err: link-to-file (a symbolic link to a
# file elsewhere), dangling-link (a symbolic link to nothing), fifo, or directory.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
use_program "$1"
planted=$2

run="$work/run"
target="$work/elsewhere"
mkdir "$run"
case $planted in
  link-to-file)
    printf 'not yours\n' >"$target"
    ln -s "$target" "$run/qx.err"
    ;;
  dangling-link) ln -s "$target" "$run/qx.err" ;;
  fifo) mkfifo "$run/qx.err" ;;
  directory) mkdir "$run/qx.err" ;;
  *) fail "unknown thing to plant: $planted" ;;
esac

start_in_pane "$run" "exec $run_program null-write"
# A report that waited on the FIFO would never end.
expect_status 1
expect_screen "Ready." "" "Fatal run-time error:" \
  "A machine-level exception occurred during execution of your program"

case $planted in
  link-to-file)
    [[ -L $run/qx.err && $(readlink "$run/qx.err") == "$target" ]] || fail "the link was replaced"
    expect_file_bytes "$target" 'not yours\n'
    ;;
  dangling-link)
    [[ -L $run/qx.err ]] || fail "the link was replaced"
    expect_no_file "$target"
    ;;
  fifo) [[ -p $run/qx.err ]] || fail "the FIFO was replaced" ;;
  directory)
    [[ -d $run/qx.err ]] || fail "the directory was replaced"
    [[ -z $(ls -A "$run/qx.err") ]] || fail "something was written into the directory"
    ;;
esac
expect_no_file "$run/qx_crash.err"
expect_terminal_settings_restored
echo "PASS: $planted at qx.err"
