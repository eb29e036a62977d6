#!/usr/bin/env bash
# The real program with its standard streams redirected, in a real terminal emulator, and with
# no terminal at all. Each run starts a tmux server of its own on a private socket, with a
# detached 80x25 pane (terminals/drivers/tmux.sh), so it needs no terminal of its own: CI has
# none. What the game does in a terminal, played in tmux, GNU screen and xterm.js alike, is in
# terminals/scenarios.sh.
#
# Usage: posix_e2e.sh <the recall program> <scenario>
set -euo pipefail

recall=$(realpath "$1")
scenario=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-e2e.XXXXXX")
test_name=$scenario

cleanup() {
  # A driver that found tmux missing ended the script before it defined term_stop.
  if declare -F term_stop >/dev/null; then term_stop || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=shared.sh
source "$here/shared.sh"
# shellcheck source=terminals/drivers/tmux.sh
source "$here/terminals/drivers/tmux.sh"

# ---- Running the game ------------------------------------------------------------------------

# Starts the game in the pane. $1: what the pane's shell runs first (such as output that fills
# the scrollback); $2: redirections of the game's standard streams; $3: a command that starts
# the game in its place (and execs it). The pane's settings are recorded before and after the
# game, and its exit status when it ends.
start_game() {
  local prelude=${1:-:} redirections=${2:-} launcher=${3:-}
  cat >"$work/run.sh" <<EOF
cd '$work'
$prelude
tty > tty.part && mv tty.part tty
stty -g > before
sh -c 'echo \$\$ > pid; exec $launcher "\$0" $redirections' '$recall'
code=\$?
stty -g > after
echo \$code > status.part && mv status.part status
exec sleep 600
EOF
  term_start 80 25 "sh '$work/run.sh'"
}

screen() { term_rows; }
keys() {
  local key
  for key in "$@"; do term_key "$key"; done
}
type_text() { term_text "$1"; }
game_pid() { cat "$work/pid"; }

describe_failure() {
  echo "---- screen ----"
  screen | cat -A
  echo "---- cursor $(term_cursor 2>/dev/null || echo '?') ----"
}

screen_has() { screen | grep -qE -- "$1"; }
screen_line() { screen | sed -n "$(($1 + 1))p"; }
line_is() { [[ "$(screen_line "$1")" == "$2" ]]; }
game_ended() { [[ -f "$work/status" ]]; }

# The game has the terminal: no echo, no line editing.
terminal_in_game_mode() { [[ -s $work/tty ]] && stty -a <"$(cat "$work/tty")" | grep -q -- '-icanon'; }

expect_line() {
  wait_until "line $1 to read '$2'" line_is "$1" "$2"
}

# ---- Scenarios -------------------------------------------------------------------------------

scenario_stdout_redirected() {
  start_game : '> out.txt'
  wait_until "the game's terminal settings" terminal_in_game_mode
  keys x
  type_text 0
  expect_line 0 "0"
  keys Enter
  expect_end 0
  local expected
  expected=$(printf '%s\n' "${first_lines[@]}" 'LIST' "$any_key_line" "$prompt" \
    "You did not get all of the numbers." "I will now quit.")
  local written
  written=$(sed -E 's/^\{[0-9]+\}$/LIST/' "$work/out.txt")
  [[ "$written" == "$expected" ]] || fail "the file holds: $(cat -A "$work/out.txt")"
  ! grep -q $'\r' "$work/out.txt" || fail "carriage returns in the file"
  [[ "$(tail -c 1 "$work/out.txt" | od -An -c | tr -d ' ')" == '\n' ]] || fail "no final line feed"
}

scenario_stdin_redirected() {
  printf 'abc\r\n0\n' >"$work/in.txt"
  start_game : '< in.txt'
  await_list
  keys x
  expect_line 0 "$prompt"
  expect_line 1 "$complaint"
  expect_line 2 "$prompt"
  expect_line 3 "You did not get all of the numbers."
  expect_line 4 "I will now quit."
  expect_end 0
}

# No terminal at all, as in CI: the game still plays to its end on its redirected streams.
scenario_no_terminal() {
  local status=0
  (cd "$work" && timeout "$wait_seconds" setsid -w "$recall" </dev/null >out.txt 2>err.txt) || status=$?
  [[ $status == 0 ]] || fail "exit status $status"
  grep -qx "$prompt" "$work/out.txt" || fail "no prompt in the output: $(cat -A "$work/out.txt")"
  tail -n 2 "$work/out.txt" | cmp -s - <(printf '%s\n' "You did not get all of the numbers." \
    "I will now quit.") || fail "the output ends: $(tail -n 2 "$work/out.txt")"
  [[ ! -s "$work/err.txt" ]] || fail "error output: $(cat "$work/err.txt")"
}

# Started by setsid, the game has no controlling terminal, only standard streams that are the
# terminal: it plays there as on its own, its screens shown as they come, its settings put
# back at the end.
scenario_no_controlling_terminal() {
  start_game : '' 'setsid -w'
  await_list
  local list
  list=$(screen | grep -oE '^\{[0-9]+\}$' | tr -d '{}')
  [[ -n $list ]] || fail "no list on the first screen"
  keys x
  expect_line 0 "$prompt"
  type_text "$list"
  keys Enter
  wait_until "the first round judged right" screen_has "^You got all of the numbers correct\.\$"
  await_list
  keys x
  expect_line 0 "$prompt"
  type_text 0
  keys Enter
  expect_line 1 "$prompt"
  type_text 0
  keys Enter
  wait_until "the end of the game" screen_has "^I will now quit\.\$"
  expect_end 0
}

declare -F "scenario_$scenario" >/dev/null || { echo "no scenario $scenario"; exit 2; }
"scenario_$scenario"
echo "passed: $scenario"
