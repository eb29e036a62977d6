#!/usr/bin/env bash
# The game holds a typed line as its bytes: a line of 50 MB on standard input fits in an address
# space of 400 MB, and is simply a wrong answer (fifty million sevens read as infinity). Held as a
# text of one value per character it would need gigabytes. Argument: the game.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
use_program "$1"

mkdir "$work/run"
start_in_pane "$work/run" "head -c 50000000 /dev/zero | tr '\\0' 7 |
  (ulimit -v 400000 && exec $run_program) >$(printf %q "$work/out.txt")"
# The game waits for a key on the terminal before it reads its answers from standard input.
wait_until "the program to take the terminal" terminal_taken
term_key z

expect_status 0
expect_file_ends "$work/out.txt" "Type a number.${eol}You did not get all of the numbers.${eol}I will now quit.${eol}"
expect_no_file "$work/run/qx.err"
expect_terminal_settings_restored
echo "PASS"
