#!/usr/bin/env bash
# Memory exhausted, standard output redirected: the report on the screen, then the pause,
# which waits until the key given is pressed and does not echo it; the size of the refused
# request in the redirected output, and no second report; exit status 1; the terminal's
# settings as they were.
# Arguments: the fault helper (a Windows build runs under Wine); the fault: "memory" (one
# request no system grants) or "full-heap" (the heap filled first, so that the report has no
# memory at all to use); the key that ends the pause (a tmux key name); and where to run:
# "fresh" (a new directory) or "unwritable" (one where no file can be created).
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
use_program "$1"
fault=$2
key=$3
where=$4

waiting_or_ended() { ended || blocked_reading_terminal; }

case $fault in
  memory) refused=$((1 << ($(getconf LONG_BIT) - 2))) ;; # a quarter of the address space
  full-heap) refused=64 ;;
  *) fail "unknown fault: $fault" ;;
esac

case $where in
  fresh)
    directory="$work/run"
    mkdir "$directory"
    ;;
  unwritable)
    if [[ $(id -u) -eq 0 ]]; then
      # Permissions do not stop root; a file system without files of its own does.
      directory=/proc
    else
      directory="$work/locked"
      mkdir "$directory"
      chmod a-w "$directory"
    fi
    if (: >"$directory/qx.err") 2>/dev/null; then
      rm -f "$directory/qx.err"
      fail "files can be created in $directory"
    fi
    ;;
  *) fail "unknown place to run: $where" ;;
esac

start_in_pane "$directory" "exec $run_program_output_redirected $fault >$(printf %q "$work/out.txt")"
wait_until "the pause" screen_shows "Press Enter..."
if [[ $windows == false ]]; then
  # Seen waiting for the key, however slowly it got there: a program that does not pause is
  # never asleep in a read of its terminal after that text.
  wait_until "the program to wait for a key on its terminal" waiting_or_ended
else
  # Under Wine the program's console read is a wait on Wine's server, as each of its console
  # writes is too, and nothing outside tells the two apart: only time does.
  sleep 0.3
fi
still_running || fail "the program ended without waiting for a key"
term_key "$key"

expect_status 1
# The key is not shown: nothing follows the pause text.
expect_screen "" "Fatal run-time error:" "Your program has run out of memory." \
  "One moment please..." "" "" "" "Press Enter..."
expect_file_bytes "$work/out.txt" "Ready.${eol}couldn't alloc $refused bytes${eol}"
if [[ $where == fresh ]]; then
  expect_file_bytes "$directory/qx.err" "$memory_report"
else
  expect_no_file "$directory/qx.err"
fi
expect_no_file "$directory/qx_crash.err"
expect_terminal_settings_restored
echo "PASS: $fault, key $key, $where directory"
