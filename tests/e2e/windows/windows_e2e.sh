#!/usr/bin/env bash
# recall.exe end to end under Wine. The program runs in a tmux terminal of 80 x 25 cells, which
# Wine makes its console; the test types with send-keys and reads the screen with capture-pane.
#
#   windows_e2e.sh SCENARIO PROGRAM.exe
#
# Scenarios of the game: first_screen, rounds, ctrl_z, redirected_output, redirected_input,
# no_terminal. Of the failure reports (PROGRAM is the fault stand-in): stack_overflow,
# access_violation, memory_exhausted, memory_exhausted_on_console.
set -euo pipefail

scenario=$1
program=$2
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"
"$recall_root/scripts/wine-prefix.sh"
[[ "$program" != *[[:space:]]* ]] || { echo "the program's path must hold no blank" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-e2e.XXXXXX")
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 143' HUP INT TERM
cd "$work"

readonly instructions_line="Enter the numbers shown without including the braces or thecommas."
readonly enter_line="Press enter after each number."
readonly key_line="Press any key to clear the screen and start entering the numbers."
readonly prompt="Type a number."
readonly complaint="A number is expected - try again"
readonly correct_lines=$'You got all of the numbers correct.\nI will now give you more numbers.'
readonly closing_lines=$'You did not get all of the numbers.\nI will now quit.'
readonly fatal_text="Fatal run-time error:"
readonly exception_message="A machine-level exception occurred during execution of your program"

# ---- The terminal ------------------------------------------------------------------------------

# Starts the program in the terminal, as a program started there: `start ARGUMENTS...`. The
# shell stays after the program has ended, so that the screen stays as the program left it;
# the exit status goes to the file "status".
start() {
  in_terminal "$(printf '%q ' "$wine" "$program" "$@")"
}

# Starts the program from a command prompt in the terminal: `start_from_prompt TEXT`, where TEXT
# is what is typed after the program's name (redirections, arguments). Wine's terminal console
# takes its keys from the standard input that Wine itself was started with; redirected there,
# the console would have no keyboard. Behind the prompt the console keeps the terminal, and the
# program finds the redirected handles the prompt gives it, as on Windows.
start_from_prompt() {
  in_terminal "$(printf '%q ' "$wine" cmd /c "Z:$program $1")"
}

in_terminal() {
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
    "$1; echo \$? >status; exec sleep 3600"
}

# The screen's 25 lines, without the blanks at the end of each line and of the screen.
screen() { tmux -S "$socket" capture-pane -p | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
cursor() { tmux -S "$socket" display -p '#{cursor_x},#{cursor_y}'; }
keys() { tmux -S "$socket" send-keys "$@"; }

fail() {
  echo "FAIL ($scenario): $*" >&2
  echo "--- screen:" >&2
  screen >&2 || true
  exit 1
}

# Polls `command...` every tenth of a second, for at most a minute.
wait_until() {
  local what=$1
  shift
  for ((tries = 0; tries < 600; tries++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

screen_ends_with() { [[ "$(screen)" == *"$1" ]]; }
screen_is() { [[ "$(screen)" == "$1" ]]; }
has_ended() { [[ -s status ]]; }

expect_screen() {
  local expected=$1 actual
  actual=$(screen)
  [[ "$actual" == "$expected" ]] ||
    fail "screen differs; expected:"$'\n'"$expected"$'\n'"--- diff:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
}

expect_cursor() { [[ "$(cursor)" == "$1" ]] || fail "cursor at $(cursor), expected $1"; }

expect_exit_status() {
  wait_until "the program to end" has_ended
  [[ "$(<status)" == "$1" ]] || fail "exit status $(<status), expected $1"
}

# Sets `numbers` to the numbers of the last list shown; fails unless each is a whole number
# from 1 to 100.
read_shown_numbers() {
  local list
  list=$(screen | grep -E '^\{[0-9,]+\}$' | tail -n 1) || fail "no list on the screen"
  IFS=, read -r -a numbers <<<"${list:1:${#list}-2}"
  for number in "${numbers[@]}"; do
    [[ "$number" =~ ^([1-9][0-9]?|100)$ ]] || fail "list $list holds $number"
  done
}

# The number of the one-number list in a file of the game's texts.
list_in_file() {
  local number
  number=$(sed -n '3s/^{\([0-9]*\)}\r$/\1/p' "$1")
  [[ "$number" =~ ^([1-9][0-9]?|100)$ ]] || fail "no one-number list in $1: $(show_line_ends "$1")"
  echo "$number"
}

# The bytes of a file with each CR LF shown as "\r\n", so that line ends can be compared.
show_line_ends() { od -An -c "$1" | tr -s ' ' | tr -d '\n'; }

expect_crlf_file() {
  local file=$1 expected=$2
  local expected_file="$work/expected"
  printf '%s' "$expected" | sed -e 's/$/\r/' >"$expected_file"
  cmp -s "$file" "$expected_file" ||
    fail "$file differs: got [$(show_line_ends "$file")], expected [$(show_line_ends "$expected_file")]"
}

# ---- The game ----------------------------------------------------------------------------------

first_screen() {
  start
  wait_until "the first list" screen_ends_with "$key_line"
  read_shown_numbers
  expect_screen "$instructions_line"$'\n'"$enter_line"$'\n'"{${numbers[0]}}"$'\n'"$key_line"
  expect_cursor "0,4"
  has_ended && fail "the program ended before a key was pressed"
  keys x
  wait_until "the cleared screen" screen_is "$prompt"
  expect_cursor "14,0"
}

# Plays `rounds` correct rounds, typing back what the screen shows, then a round whose first
# answer is off by one, and checks every screen on the way.
rounds() {
  local rounds=3 round position expected
  start
  for ((round = 1; round <= rounds + 1; round++)); do
    wait_until "list $round" screen_ends_with "$key_line"
    read_shown_numbers
    ((${#numbers[@]} == round)) || fail "round $round shows ${#numbers[@]} numbers"
    keys Space
    wait_until "the clearing of round $round" screen_is "$prompt"
    local answers=("${numbers[@]}")
    ((round > rounds)) && answers[0]=$((numbers[0] % 100 + 1))
    expected=""
    for ((position = 0; position < round; position++)); do
      local answer=${answers[position]}
      expected+="$prompt$answer"$'\n'
      # A mistyped digit first, erased with Backspace: what counts is the line as it ends.
      keys 9 BSpace "$answer" Enter
      if ((position + 1 < round)); then
        wait_until "the answer $answer" screen_is "$expected$prompt"
      fi
    done
    if ((round <= rounds)); then
      wait_until "the judgement of round $round" screen_ends_with "$key_line"
      [[ "$(screen)" == "$expected$correct_lines"$'\n{'* ]] || fail "round $round ends wrongly"
    fi
  done
  expect_exit_status 0
  expect_screen "$expected$closing_lines"
}

# Ctrl+Z ends the input of a line early: one typed line "a Ctrl+Z b" answers both numbers of
# round two. The terminal keeps Ctrl+Z for itself unless its signals are off, so they are. Wine
# draws no glyph for the code 26 that is echoed (Windows shows an arrow), so the line is matched
# with anything or nothing between the two numbers.
ctrl_z() {
  in_terminal "stty -isig; $(printf '%q ' "$wine" "$program")"
  wait_until "list 1" screen_ends_with "$key_line"
  read_shown_numbers
  keys x
  wait_until "the clearing" screen_is "$prompt"
  keys "${numbers[0]}" Enter
  wait_until "list 2" screen_ends_with "$key_line"
  read_shown_numbers
  local first=${numbers[0]} second=${numbers[1]}
  keys Space
  wait_until "the clearing of round 2" screen_is "$prompt"
  keys "$first" C-z "$second" Enter
  wait_until "the judgement of round 2" screen_ends_with "$key_line"
  local typed
  typed=$(screen | head -n 1)
  [[ "$typed" == "$prompt$first"*"$second" && ${#typed} -le $((${#prompt} + ${#first} + ${#second} + 1)) ]] ||
    fail "the typed line shows as \"$typed\""
  [[ "$(screen)" == "$typed"$'\n'"$prompt"$'\n'"$correct_lines"$'\n{'* ]] || fail "round 2 ends wrongly"
}

# Standard output to a file: the texts go there with CR LF line ends, while the console still
# opens, is cleared at the key (the line the prompt left on it goes) and echoes what is typed.
redirected_output() {
  in_terminal "$(printf '%q ' "$wine" cmd /c "echo left-over & Z:$program >out.txt")"
  wait_until "the prompt's line" screen_is "left-over"
  keys x
  wait_until "the clearing" screen_is ""
  keys 0 Enter
  expect_exit_status 0
  expect_screen "0"
  local number
  number=$(list_in_file out.txt)
  expect_crlf_file out.txt "$instructions_line"$'\n'"$enter_line"$'\n'"{$number}"$'\n'"$key_line"$'\n'"$prompt"$'\n'"$closing_lines"$'\n'
}

# Standard input from a file with CR LF line ends: its lines are the answers, while the key is
# still awaited on the console.
redirected_input() {
  printf 'abc\r\n0\r\n' >in.txt
  start_from_prompt "<in.txt"
  wait_until "the first list" screen_ends_with "$key_line"
  has_ended && fail "the program ended before a key was pressed"
  keys x
  expect_exit_status 0
  expect_screen "$prompt"$'\n'"$complaint"$'\n'"$prompt"$'\n'"$closing_lines"
}

# As in CI: no terminal at all, both standard streams redirected. Wine then makes a console
# that cannot be used and replaces the standard handles with its own; the game still reads its
# answers from the file and writes its texts to the file.
no_terminal() {
  printf '0\n' >in.txt
  local status=0
  timeout 120 "$wine" "$program" <in.txt >out.txt 2>/dev/null || status=$?
  [[ $status == 0 ]] || fail "exit status $status, expected 0"
  local number
  number=$(list_in_file out.txt)
  expect_crlf_file out.txt "$instructions_line"$'\n'"$enter_line"$'\n'"{$number}"$'\n'"$key_line"$'\n'"$prompt"$'\n'"$closing_lines"$'\n'
}

# ---- The failure reports -----------------------------------------------------------------------

report_screen() { echo $'\n'"$fatal_text"$'\n'"$1"; }

# A machine-level exception in a console that was there before the program (the terminal):
# the report on the screen and in qx.err, no pause, exit status 1.
expect_exception_report() {
  start "$1"
  expect_exit_status 1
  expect_screen "$(report_screen "$exception_message")"
  expect_crlf_file qx.err "$fatal_text"$'\n'"$exception_message"$'\n'
  [[ ! -e qx_crash.err ]] || fail "a second report was written"
}

stack_overflow() { expect_exception_report stack; }
access_violation() { expect_exception_report access; }

# Memory exhausted: the report, then the pause for a key, which any character ends without
# being shown. The line for standard output reaches a redirected one, and never the screen.
memory_exhausted() {
  start_from_prompt "memory >out.txt"
  expect_memory_report
  grep -qE '^couldn.t alloc [0-9]+ bytes'$'\r''$' out.txt || fail "out.txt: $(show_line_ends out.txt)"
}

memory_exhausted_on_console() {
  start memory
  expect_memory_report
}

expect_memory_report() {
  local message=$'Your program has run out of memory.\nOne moment please...'
  wait_until "the pause" screen_ends_with "Press Enter..."
  has_ended && fail "the program did not wait for a key"
  keys q
  expect_exit_status 1
  expect_screen "$(report_screen "$message")"$'\n\n\n\n'"Press Enter..."
  expect_crlf_file qx.err "$fatal_text"$'\n'"$message"$'\n'
}

case "$scenario" in
  first_screen | rounds | ctrl_z | redirected_output | redirected_input | no_terminal) "$scenario" ;;
  stack_overflow | access_violation | memory_exhausted | memory_exhausted_on_console) "$scenario" ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
echo "PASS ($scenario)"
