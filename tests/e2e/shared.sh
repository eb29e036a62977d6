# shellcheck shell=bash
# What every end-to-end script has in common: how it waits for what it expects and how it fails,
# and for the scripts that play the game, the texts it writes, the wait for its first list and
# how its end is checked.
#
# The script that sources this sets `test_name` (what a failure names) and may define
# `describe_failure`, which prints what the test saw: what the terminal or console showed, the
# program's own error output, Wine's last messages. The scripts that play the game also define
# `work` (where the game's exit status and the terminal's settings before and after it are
# recorded), `screen_has` and `game_ended`, and may replace `game_status` and
# `expect_console_as_found` below (the page does: its console is no terminal).
#
# So `test_name` and `work` are the sourcing script's, some setting `work` after this is
# sourced; the game's texts below are for the scripts that play it.
# shellcheck disable=SC2034,SC2154

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ---- Waiting and failing ---------------------------------------------------------------------
#
# One deadline for every wait: 20 s, and three times that under Wine. Almost everything a test
# waits for comes within a second; with every core of a 15-core machine busy building, the
# longest waits measured were 2.3 s natively (the game's own 2 s wait for a cursor report that
# never comes) and 5.2 s under Wine (a gigabyte line read to its end), where every step also
# goes through the wineserver and a console host process. A deadline ends nothing early that
# would have come, so a long one never lets a broken program pass: it only makes a failure
# slower to report, and it must stay below the tests' CTest timeouts (60 s and 120 s).
# RECALL_E2E_WAIT_LOG names a file that each wait's length is added to, to see how near a
# loaded machine comes to the deadline.
readonly base_wait_seconds=20
readonly wine_wait_factor=3
wait_seconds=$base_wait_seconds
readonly poll_seconds=0.05

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# poll_until CHECK...: runs CHECK until it succeeds (status 0) or the deadline passes (status 1).
poll_until() {
  local start deadline
  start=$(now_ms)
  deadline=$((start + wait_seconds * 1000))
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep "$poll_seconds"
  done
  if [[ -n ${RECALL_E2E_WAIT_LOG:-} ]]; then
    echo "$(($(now_ms) - start)) ms, $test_name: $*" >>"$RECALL_E2E_WAIT_LOG"
  fi
}

# wait_until WHAT CHECK...: polls CHECK until it succeeds, or fails the test at the deadline.
wait_until() {
  local what=$1
  shift
  poll_until "$@" || fail "timed out after ${wait_seconds} s waiting for $what"
}

# fail WHY: ends the test, saying why and what it saw.
fail() {
  # A failure while the failure is described (a console that can no longer be read) ends here.
  [[ -z ${failing:-} ]] || exit 1
  failing=true
  {
    echo "FAILED (${test_name:-$0}): $*"
    if declare -F describe_failure >/dev/null; then describe_failure || true; fi
  } >&2
  exit 1
}

# rows_written: for a script that reads a terminal through a driver of terminals/drivers/, the
# rows on its screen down to the last that holds anything, each without its trailing blanks.
rows_written() { term_rows | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# show_file_tail TITLE FILE: the last lines of FILE under a title, when it holds anything.
show_file_tail() {
  [[ -s $2 ]] || { echo "--- $1: nothing"; return 0; }
  echo "--- $1 (its last 20 lines):"
  tail -n 20 "$2" | tr -d '\r'
}

# use_wine: for a script whose program runs under Wine. Wine's error messages are kept (its
# notes of what it has not implemented are many and never why a test failed) for the program's
# error output, where they go, and a failure shows; the deadline grows.
use_wine() {
  export WINEDEBUG=${WINEDEBUG:--all,err+all}
  # shellcheck source=../../scripts/wine-env.sh
  source "$e2e_dir/../../scripts/wine-env.sh"
  wait_seconds=$((base_wait_seconds * wine_wait_factor))
}

# ---- The game's texts ------------------------------------------------------------------------

first_lines=(
  "Enter the numbers shown without including the braces or thecommas."
  "Press enter after each number."
)
any_key_line="Press any key to clear the screen and start entering the numbers."
prompt="Type a number."
complaint="A number is expected - try again"

await_list() { wait_until "the invitation to press a key" screen_has "^$any_key_line\$"; }

# After the game's end: its exit status, and the console as the game found it.
expect_end() {
  local status=$1
  wait_until "the game to end" game_ended
  [[ "$(game_status)" == "$status" ]] || fail "exit status $(game_status), not $status"
  expect_console_as_found
}

# For a game in a terminal: the exit status and the terminal's settings after the game, which
# the script recorded in `work`, and the settings before it.
game_status() { cat "$work/status"; }
expect_console_as_found() {
  cmp -s "$work/before" "$work/after" ||
    fail "terminal settings changed: $(cat "$work/before") became $(cat "$work/after")"
}
