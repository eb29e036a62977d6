#!/usr/bin/env bash
# The game itself, under a memory limit, given a line of 300 MB on standard input and its
# standard output in a file: the memory report on the screen, "couldn't alloc" with the size in
# the file, exit status 1, the terminal's settings as they were. Argument: the game.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
game=$1

mkdir "$work/run"
start_in_pane "$work/run" "head -c 300000000 /dev/zero | tr '\\0' 7 |
  (ulimit -v 150000 && exec $(printf %q "$game")) >$(printf %q "$work/out.txt")"
# The game waits for a key on the terminal before it reads its answers from standard input.
wait_until terminal_taken
on_tmux send-keys z

# Standard input is no console: the pause's read returns at once.
expect_status 1
expect_screen "" "Fatal run-time error:" "Your program has run out of memory." \
  "One moment please..." "" "" "" "Press Enter..."
last_line=$(tail -n 1 "$work/out.txt")
[[ $last_line =~ ^Type\ a\ number\.couldn\'t\ alloc\ ([0-9]+)\ bytes$ ]] ||
  fail "the redirected output ends in: $last_line"
((BASH_REMATCH[1] > 1000000)) || fail "the refused request was not the long line's"
[[ $(tail -c 1 "$work/out.txt" | od -An -c) == *'\n'* ]] || fail "the output's last line is cut"
expect_file_bytes "$work/run/qx.err" "$memory_report"
expect_terminal_settings_restored
echo "PASS"
