#!/usr/bin/env bash
# The game itself, under a memory limit, given on standard input a line longer than the whole
# limit, and its standard output in a file: the memory report, "couldn't alloc" with the size
# in the file, exit status 1, the terminal's settings as they were. Arguments: the game (a
# Windows build runs under Wine), and the address space to give it in KiB (the smallest the
# manual names for its own report, say) in place of the default.
# shellcheck source=pane.sh
source "$(dirname "$0")/pane.sh"
use_program "$1"

# Wine's console has no keyboard and shows nothing when standard input is not the terminal;
# the game then ends without waiting for its key, and only the files tell.
# Wine needs address space of its own (about 1.6 GB, Wine 8.0), hence its larger limit; how much
# of it the program is left differs from one Wine to another (under Wine 10.0 the game held a
# line of 1 GB). A line is held as its bytes: one twice as long as the limit cannot be held
# whatever the program is left, and the game stops reading at the request it is refused, so
# the bytes past that cost no time.
# The request refused is the long line's, or with the least address space one as it grows.
least_refused=1000000
if [[ $windows == true ]]; then
  limit=2000000
else
  limit=150000
fi
if [[ -n ${2:-} ]]; then
  limit=$2
  least_refused=10000
fi
line_bytes=$((limit * 1024 * 2))

mkdir "$work/run"
start_in_pane "$work/run" "head -c $line_bytes /dev/zero | tr '\\0' 7 |
  (ulimit -v $limit && exec $run_program) >$(printf %q "$work/out.txt")"
if [[ $windows == false ]]; then
  # The game waits for a key on the terminal before it reads its answers from standard input.
  wait_until "the program to take the terminal" terminal_taken
  term_key z
fi

# Standard input is no console: the pause's read returns at once.
expect_status 1
if [[ $windows == false ]]; then
  expect_screen "" "Fatal run-time error:" "Your program has run out of memory." \
    "One moment please..." "" "" "" "Press Enter..."
fi
last_line=$(tail -n 1 "$work/out.txt" | tr -d '\r')
[[ $last_line =~ ^Type\ a\ number\.couldn\'t\ alloc\ ([0-9]+)\ bytes$ ]] ||
  fail "the redirected output ends in: $last_line"
((BASH_REMATCH[1] > least_refused)) || fail "the refused request was not the long line's"
expect_file_ends "$work/out.txt" " bytes${eol}"
expect_file_bytes "$work/run/qx.err" "$memory_report"
expect_terminal_settings_restored
echo "PASS"
