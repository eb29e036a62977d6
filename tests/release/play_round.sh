#!/usr/bin/env bash
# A round of the given game with both standard streams redirected and no terminal at all: a
# refused line, then a wrong answer (0 is never shown). The game's output must be exactly the
# texts of such a round, and its exit status 0.
#
# Usage: play_round.sh <the recall program>
#   RECALL_RUNNER, when set, is the command the game is started through (an emulator of its CPU)
set -euo pipefail

game=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/recall-round.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf 'abc\n0\n' >"$work/in.txt"
status=0
read -ra runner <<<"${RECALL_RUNNER:-}"
(cd "$work" && timeout 10 setsid -w "${runner[@]}" "$game" <in.txt >out.txt 2>err.txt) || status=$?

fail() {
  echo "FAILED ($game): $*"
  echo "---- standard output ----"
  cat -A "$work/out.txt"
  exit 1
}

[[ $status == 0 ]] || fail "exit status $status"
[[ ! -s "$work/err.txt" ]] || fail "error output: $(cat "$work/err.txt")"
expected=$(printf '%s\n' \
  "Enter the numbers shown without including the braces or thecommas." \
  "Press enter after each number." \
  "{N}" \
  "Press any key to clear the screen and start entering the numbers." \
  "Type a number." \
  "A number is expected - try again" \
  "Type a number." \
  "You did not get all of the numbers." \
  "I will now quit.")
written=$(sed -E '3s/^\{([1-9][0-9]?|100)\}$/{N}/' "$work/out.txt")
[[ "$written" == "$expected" ]] || fail "not the texts of one lost round"
[[ "$(tail -c 1 "$work/out.txt" | od -An -tx1 | tr -d ' ')" == "0a" ]] || fail "no final line feed"
[[ ! -e "$work/qx.err" ]] || fail "a failure report was written"
echo "played a round: $game"
