#!/usr/bin/env bash
# The real program in a real terminal emulator. Each run starts a tmux server of its own on a
# private socket, with a detached 80x25 pane, so it needs no terminal of its own: CI has none.
#
# Usage: posix_e2e.sh <the recall program> <scenario>
set -euo pipefail

recall=$(realpath "$1")
scenario=$2

command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-e2e.XXXXXX")
socket=$work/tmux.sock
timeout_seconds=5

cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf '%s\n' 'set -g status off' 'set -g history-limit 2000' >"$work/tmux.conf"

pane() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }

# ---- Running the game ------------------------------------------------------------------------

# Starts the game in the pane. $1: what the pane's shell runs first (such as output that fills
# the scrollback); $2: redirections of the game's standard streams. The pane's settings are
# recorded before and after the game, and its exit status when it ends.
start_game() {
  local prelude=${1:-:} redirections=${2:-}
  cat >"$work/run.sh" <<EOF
cd '$work'
$prelude
stty -g > before
sh -c 'echo \$\$ > pid; exec "\$0" $redirections' '$recall'
code=\$?
stty -g > after
echo \$code > status.part && mv status.part status
exec sleep 600
EOF
  pane new-session -d -x 80 -y 25 "sh '$work/run.sh'"
}

screen() { pane capture-pane -p; }
screen_line() { screen | sed -n "$(($1 + 1))p"; }
cursor() { pane display -p '#{cursor_x},#{cursor_y}'; }
history_size() { pane display -p '#{history_size}'; }
keys() { pane send-keys "$@"; }
type_text() { pane send-keys -l "$1"; }
game_pid() { cat "$work/pid"; }

fail() {
  echo "FAILED ($scenario): $*"
  echo "---- screen ----"
  screen | cat -A || true
  echo "---- cursor $(cursor 2>/dev/null || echo '?') ----"
  exit 1
}

# Polls until the command succeeds; fails after the timeout.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + timeout_seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.05
  done
}

screen_has() { screen | grep -qE -- "$1"; }
line_is() { [[ "$(screen_line "$1")" == "$2" ]]; }
line_matches() { [[ "$(screen_line "$1")" =~ $2 ]]; }
cursor_is() { [[ "$(cursor)" == "$1" ]]; }
game_ended() { [[ -f "$work/status" ]]; }
game_running() { kill -0 "$(game_pid)" 2>/dev/null; }

# The game has the terminal: no echo, no line editing.
terminal_in_game_mode() { stty -a <"$(pane display -p '#{pane_tty}')" | grep -q -- '-icanon'; }

expect_line() {
  wait_until "line $1 to read '$2'" line_is "$1" "$2"
}

expect_cursor() {
  wait_until "the cursor at $1" cursor_is "$1"
}

# After the game's end: its exit status, and the terminal's settings as they were found.
expect_end() {
  local status=$1
  wait_until "the game to end" game_ended
  [[ "$(cat "$work/status")" == "$status" ]] || fail "exit status $(cat "$work/status"), not $status"
  cmp -s "$work/before" "$work/after" ||
    fail "terminal settings changed: $(cat "$work/before") became $(cat "$work/after")"
}

first_lines=(
  "Enter the numbers shown without including the braces or thecommas."
  "Press enter after each number."
)
any_key_line="Press any key to clear the screen and start entering the numbers."
prompt="Type a number."
complaint="A number is expected - try again"
list_form='^\{([1-9][0-9]?|100)(,([1-9][0-9]?|100))*\}$'

await_list() {
  wait_until "the invitation to press a key" screen_has "^$any_key_line\$"
}

# The numbers of the list last shown, one per line.
shown_numbers() { screen | grep -E "$list_form" | tail -n 1 | tr -d '{}' | tr ',' '\n'; }

last_prompt_line_is() { [[ "$(screen | grep "^$prompt" | tail -n 1)" == "$1" ]]; }

# Answers with each of the numbers given, waiting for each echo before Enter.
answer() {
  local number
  for number in "$@"; do
    type_text "$number"
    wait_until "the echo of $number" last_prompt_line_is "$prompt$number"
    keys Enter
  done
}

clear_and_wait_for_prompt() {
  keys x
  expect_line 0 "$prompt"
  expect_cursor "14,0"
}

a_wrong_number() { echo $(($1 % 100 + 1)); }

# ---- Scenarios -------------------------------------------------------------------------------

scenario_first_screen() {
  start_game
  await_list
  expect_line 0 "${first_lines[0]}"
  expect_line 1 "${first_lines[1]}"
  line_matches 2 '^\{([1-9][0-9]?|100)\}$' || fail "line 2 is no list of one number"
  expect_line 3 "$any_key_line"
  [[ -z "$(screen | sed -n '5,$p' | tr -d '\n')" ]] || fail "more than the four lines"
  expect_cursor "0,4"
}

scenario_cleared_screen() {
  # A full scrollback first: the game starts on the last line and scrolls.
  start_game 'seq 1 60'
  await_list
  expect_line 20 "${first_lines[0]}"
  expect_line 23 "$any_key_line"
  expect_cursor "0,24"
  (($(history_size) > 0)) || fail "no scrollback to clear"
  clear_and_wait_for_prompt
  [[ -z "$(screen | sed -n '2,$p' | tr -d '\n')" ]] || fail "more than the prompt after the clear"
  [[ "$(history_size)" == 0 ]] || fail "the scrollback still holds $(history_size) lines"
  ! pane capture-pane -p -S - | grep -qE '^(60|\{.*\})$' || fail "earlier lines can be scrolled back"
}

scenario_line_editing() {
  start_game
  await_list
  clear_and_wait_for_prompt
  type_text 12
  expect_line 0 "${prompt}12"
  expect_cursor "16,0"
  keys BSpace
  expect_line 0 "${prompt}1"
  expect_cursor "15,0"
  keys Left
  expect_line 0 "$prompt"
  expect_cursor "14,0"
  keys BSpace Left Tab F1 Up Home Delete
  keys C-z
  expect_line 0 "${prompt}→"
  expect_cursor "15,0"
  keys BSpace
  expect_line 0 "$prompt"
  expect_cursor "14,0"
  # The line stops at column 78: 64 characters after the prompt.
  type_text "$(printf '7%.0s' {1..70})"
  expect_line 0 "$prompt$(printf '7%.0s' {1..64})"
  expect_cursor "78,0"
  keys BSpace
  expect_cursor "77,0"
  type_text 8
  expect_line 0 "$prompt$(printf '7%.0s' {1..63})8"
  keys Enter
  expect_line 1 "You did not get all of the numbers."
  expect_end 0
}

scenario_complaint() {
  start_game
  await_list
  local shown
  shown=$(shown_numbers)
  clear_and_wait_for_prompt
  type_text abc
  keys Enter
  expect_line 1 "$complaint"
  expect_line 2 "$prompt"
  expect_cursor "14,2"
  type_text '{1}'
  keys Enter
  expect_line 3 "$complaint"
  expect_line 4 "$prompt"
  answer "$(a_wrong_number "$shown")"
  expect_line 5 "You did not get all of the numbers."
  expect_end 0
}

scenario_two_rounds() {
  start_game
  await_list
  local round numbers
  for round in 1 2; do
    mapfile -t numbers < <(shown_numbers)
    ((${#numbers[@]} == round)) || fail "round $round shows ${#numbers[@]} numbers"
    clear_and_wait_for_prompt
    answer "${numbers[@]}"
    expect_line "$round" "You got all of the numbers correct."
    expect_line "$((round + 1))" "I will now give you more numbers."
    wait_until "the list of round $((round + 1))" line_matches "$((round + 2))" "$list_form"
    expect_line "$((round + 3))" "$any_key_line"
  done
  mapfile -t numbers < <(shown_numbers)
  ((${#numbers[@]} == 3)) || fail "round 3 shows ${#numbers[@]} numbers"
  clear_and_wait_for_prompt
  answer "${numbers[0]}" "${numbers[1]}" "$(a_wrong_number "${numbers[2]}")"
  expect_line 3 "You did not get all of the numbers."
  expect_end 0
}

scenario_wrong_answer() {
  start_game
  await_list
  local shown
  shown=$(shown_numbers)
  clear_and_wait_for_prompt
  answer "$(a_wrong_number "$shown")"
  expect_line 1 "You did not get all of the numbers."
  expect_line 2 "I will now quit."
  expect_end 0
  [[ -z "$(screen | sed -n '4,$p' | tr -d '\n')" ]] || fail "more after the closing lines"
  expect_cursor "0,3"
}

scenario_ctrl_c_during_wait() {
  start_game
  await_list
  keys C-c
  expect_line 0 "$prompt"
  game_running || fail "Ctrl+C ended the game"
  # The line editor takes Ctrl+C as a character it does not use.
  keys C-c
  type_text 0
  expect_line 0 "${prompt}0"
  game_running || fail "Ctrl+C in the line editor ended the game"
  keys Enter
  expect_end 0
}

# A signal sent to the game while it waits for a key, with the terminal set for the read.
ended_by_signal() {
  local signal=$1 number=$2
  start_game
  await_list
  wait_until "the game's terminal settings" terminal_in_game_mode
  kill "-$signal" "$(game_pid)"
  expect_end $((128 + number))
}

scenario_sigterm() { ended_by_signal TERM 15; }
scenario_sighup() { ended_by_signal HUP 1; }
scenario_sigint() { ended_by_signal INT 2; }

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
  (cd "$work" && timeout 10 setsid -w "$recall" </dev/null >out.txt 2>err.txt) || status=$?
  [[ $status == 0 ]] || fail "exit status $status"
  grep -qx "$prompt" "$work/out.txt" || fail "no prompt in the output: $(cat -A "$work/out.txt")"
  tail -n 2 "$work/out.txt" | cmp -s - <(printf '%s\n' "You did not get all of the numbers." \
    "I will now quit.") || fail "the output ends: $(tail -n 2 "$work/out.txt")"
  [[ ! -s "$work/err.txt" ]] || fail "error output: $(cat "$work/err.txt")"
}

declare -F "scenario_$scenario" >/dev/null || { echo "no scenario $scenario"; exit 2; }
"scenario_$scenario"
echo "passed: $scenario"
