#!/usr/bin/env bash
# A test that needs what this machine lacks ends with status 77 (which CTest counts as skipped
# in a distribution's build, and as failed under the presets), says what is missing, writes no
# error of its own and leaves nothing behind. Played with xterm.js's npm package made to be
# missing: a terminal scenario, whose driver ends the script before the emulator is started,
# and the contract test on the terminal backend.
#
# Usage: missing_tool.sh <play.sh> <the recall program> <contract_posix>
set -euo pipefail

play=$1
recall=$2
contract=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-missing-tool.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-modules" "$work/scratch"

test_name="a test without its emulator"
# shellcheck source=shared.sh
source "$(dirname "${BASH_SOURCE[0]}")/shared.sh"

describe_failure() {
  show_file_tail "its output" "$work/out"
  show_file_tail "its error output" "$work/err"
}

# expect_missing WHAT COMMAND...: COMMAND, with no npm packages where it looks for them, ends
# as a test that cannot run here.
expect_missing() {
  local what=$1 status=0
  shift
  RECALL_XTERMJS_MODULES=$work/no-modules TMPDIR=$work/scratch "$@" >"$work/out" 2>"$work/err" ||
    status=$?
  ((status == 77)) || fail "$what ended with status $status, not 77"
  grep -qF "@xterm/headless is not in $work/no-modules" "$work/out" ||
    fail "$what does not say what is missing"
  [[ ! -s $work/err ]] || fail "$what wrote errors while it ended"
  [[ -z $(ls -A "$work/scratch") ]] || fail "$what left $(ls -A "$work/scratch") behind"
  echo "$what: status 77, saying: $(head -n 1 "$work/out")"
}

expect_missing "a terminal scenario in xterm.js" bash "$play" xtermjs "$recall" first_screen
expect_missing "the contract test on xterm.js" "$contract" --gtest_brief=1
