#!/usr/bin/env bash
# recall.exe end to end under Wine, on two kinds of console. Each scenario is described once;
# where the two consoles differ (a pause that only a console of the program's own shows, keys
# only one can send), the scenario says so.
#
#   windows_e2e.sh CONSOLE SCENARIO PROGRAM.exe [DRIVER.exe [OBJECT...]]
#
# CONSOLE is "terminal" (a tmux terminal of 80 x 25 cells, which Wine makes the console of a
# program of the console subsystem started in it: a console that was there before the program;
# PROGRAM is then its copy of the console subsystem, but with no terminal at all) or "window" (a
# console window that the program opens for itself under a virtual display, read and typed into
# by DRIVER.exe).
#
# Scenarios of the game, on both: ctrl_z. Only in the terminal: redirected_output,
# redirected_input, no_terminal, backspace_at_40_columns. Only in a window: new_console,
# line_keys, buffer_scroll, buffer_shrink, game_exception (OBJECTS: the number entry's object
# files, to find a page of its code in the program). The first screen, the rounds, the line
# editor, Escape, the complaint and the closing lines are the scenarios that every console
# plays, described once in ../terminals/scenarios.sh and played on both by play.sh (its
# wine_terminal and wine_window drivers).
# Of the failure reports, PROGRAM being the fault stand-in, on both: stack_overflow,
# access_violation, memory_exhausted_on_console; only in the terminal: memory_exhausted; only in
# a window: second_failure (PROGRAM being the fault helper).
set -euo pipefail

console=$1
scenario=$2
program=$3
driver=${4:-}
shift $(($# < 4 ? $# : 4))
objects=("$@")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
test_name="$scenario in a $console"
# shellcheck source=../shared.sh
source "$here/../shared.sh"
use_wine
# What use_wine has from scripts/wine-env.sh.
: "${recall_root:?}"
[[ "$program" != *[[:space:]]* ]] || { echo "the program's path must hold no blank" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-e2e.XXXXXX")
# shellcheck disable=SC2317,SC2329 # called by the EXIT trap
finish_console() { :; } # until a console's own is sourced
trap 'status=$?; finish_console; rm -rf "$work"; exit $status' EXIT
trap 'exit 143' HUP INT TERM
cd "$work"

case "$console" in
  terminal)
    "$recall_root/scripts/wine-prefix.sh"
    [[ $scenario == backspace_at_40_columns ]] && terminal_columns=40
    source "$here/console_terminal.sh"
    ;;
  window) source "$here/console_window.sh" ;;
  *) echo "unknown console $console" >&2; exit 2 ;;
esac

readonly instructions_line=${first_lines[0]}
readonly enter_line=${first_lines[1]}
readonly key_line=$any_key_line
readonly correct_lines=$'You got all of the numbers correct.\nI will now give you more numbers.'
readonly closing_lines=$'You did not get all of the numbers.\nI will now quit.'
readonly fatal_text="Fatal run-time error:"
readonly exception_message="A machine-level exception occurred during execution of your program"
readonly memory_message=$'Your program has run out of memory.\nOne moment please...'
readonly pause_text="Press Enter..."

# What the console showed, the program's own error output and Wine's last messages, from the
# console's script.
describe_failure() {
  echo "--- the console:"
  show_console
}

screen_ends_with() { [[ "$(screen)" == *"$1" ]]; }
screen_is() { [[ "$(screen)" == "$1" ]]; }

# The screen is the one expected: waited for, since in a terminal the program's last lines can
# reach the screen after its end has been seen.
expect_screen() {
  local expected=$1
  poll_until screen_is "$expected" ||
    fail "screen differs; expected:"$'\n'"$expected"$'\n'"--- diff:"$'\n'"$(diff <(echo "$expected") <(screen))"
}

expect_cursor() { [[ "$(cursor)" == "$1" ]] || fail "cursor at $(cursor), expected $1"; }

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

# A number that is not $1: the wrong answer that ends a game.
wrong() { echo $(($1 % 100 + 1)); }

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
  [[ -f "$file" ]] || fail "$file was not written"
  printf '%s' "$expected" | sed -e 's/$/\r/' >"$expected_file"
  cmp -s "$file" "$expected_file" ||
    fail "$file differs: got [$(show_line_ends "$file")], expected [$(show_line_ends "$expected_file")]"
}

# The game's normal end: the closing lines, exit status 0, and a console window of its own
# closing with it.
expect_closing() {
  local above=$1
  expect_exit_status 0
  expect_screen "$above$closing_lines"
  expect_console_closed
}

# Round 2, from its list to the game's end: a key clears it, the first answer is wrong and the
# second right, each ended by the key $1 (Enter unless one is given).
lose_round_two() {
  local enter=${1:-Enter} wrong_answer
  read_shown_numbers
  keys Space
  wait_until "the clearing of round 2" screen_is "$prompt"
  wrong_answer=$(wrong "${numbers[0]}")
  keys "$wrong_answer" "$enter"
  wait_until "the second prompt" screen_is "$prompt$wrong_answer"$'\n'"$prompt"
  keys "${numbers[1]}" "$enter"
  expect_closing "$prompt$wrong_answer"$'\n'"$prompt${numbers[1]}"$'\n'
}

# ---- The game ----------------------------------------------------------------------------------

# The first screen exactly, at the top; a key clears it; the answer is typed back. In a window
# of its own the game's console is new: a buffer far taller than its window, the window at the
# top, and after the key the whole buffer is blank, all its rows in the attribute in use.
new_console() {
  start_program
  wait_until "the first list" screen_ends_with "$key_line"
  read_shown_numbers
  expect_screen "$instructions_line"$'\n'"$enter_line"$'\n'"{${numbers[0]}}"$'\n'"$key_line"
  expect_cursor "0,4"
  has_ended && fail "the program ended before a key was pressed"
  if $own_console; then
    expect_new_console
    screenshot first-screen
  fi
  keys x
  wait_until "the cleared screen" screen_is "$prompt"
  expect_cursor "14,0"
  $own_console && expect_whole_buffer_blank "the first key"
  keys "${numbers[0]}"
  wait_until "the typed answer" screen_is "$prompt${numbers[0]}"
  screenshot answer-typed
  keys Enter
  wait_until "the judgement" screen_ends_with "$key_line"
  lose_round_two
}

# What only a console of the game's own shows at start. Wine's new console has the attribute
# 0x0F, where Windows has 0x07, and leaves the cells it has not written in 0x07: the game writes
# in whatever attribute it finds, so only the sameness is checked.
expect_new_console() {
  read_console
  ((buffer_width == 80)) || fail "the buffer is $buffer_width columns wide"
  ((window_top == 0 && window_bottom < buffer_height - 1)) ||
    fail "window rows $window_top-$window_bottom of $buffer_height: not a buffer taller than its window at its top"
  start_attribute=$attribute
  read_attributes
  local y length
  for ((y = 0; y < 4; y++)); do
    length=${#rows[y]}
    [[ "${attribute_runs[y]}" == "$(printf '%02x' "$start_attribute")*$length"* ]] ||
      fail "row $y is written in attributes ${attribute_runs[y]}, not $(printf '%02x' "$start_attribute")"
  done
  [[ -n "$(x_window)" ]] || fail "the display shows no console window named after the game"
}

# After a clear: every row of the buffer blank but the prompt's, every cell in the attribute
# the game started with, the window back at the top.
expect_whole_buffer_blank() {
  local after=$1 y
  read_console
  [[ "${rows[0]}" == "$prompt" ]] || fail "after $after row 0 holds \"${rows[0]}\""
  for ((y = 1; y < buffer_height; y++)); do
    [[ -z "${rows[y]}" ]] || fail "after $after row $y still holds \"${rows[y]}\""
  done
  ((window_top == 0)) || fail "after $after the window starts at row $window_top, not at the top"
  ((attribute == start_attribute)) || fail "the attribute changed from $start_attribute to $attribute"
  read_attributes
  local whole_row
  whole_row="$(printf '%02x' "$start_attribute")*$buffer_width"
  for ((y = 0; y < buffer_height; y++)); do
    [[ "${attribute_runs[y]}" == "$whole_row" ]] ||
      fail "after $after row $y has the attributes ${attribute_runs[y]}, not $whole_row"
  done
}

# Ctrl+Z ends the input of a line early: one typed line "a Ctrl+Z b" answers both numbers of
# round two. In the terminal Wine draws no glyph for the code 26 that is echoed (Windows shows
# an arrow), so the line is matched with anything or nothing between the two numbers; a console
# window holds the byte 26 itself.
ctrl_z() {
  terminal_signals=off start_program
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
  typed=$(screen)
  typed=${typed%%$'\n'*}
  if $own_console; then
    [[ "$typed" == "$prompt$first\\x1a$second" ]] || fail "the typed line shows as \"$typed\""
  else
    [[ "$typed" == "$prompt$first"*"$second" && ${#typed} -le $((${#prompt} + ${#first} + ${#second} + 1)) ]] ||
      fail "the typed line shows as \"$typed\""
  fi
  [[ "$(screen)" == "$typed"$'\n'"$prompt"$'\n'"$correct_lines"$'\n{'* ]] || fail "round 2 ends wrongly"
}

# Keys as only a Windows console gives them: Ctrl+C is the character 3, a key for the key wait
# and nothing for the line editor; Escape is the character 27 and echoed as such; a record with
# a repeat count types its character that many times, and a Backspace with one erases as many;
# a Left whose record says Ctrl while no Ctrl is held on the keyboard is a plain Left, since the
# game asks the keyboard, not the record (records typed into a console change no key state); the
# keypad's Enter ends a line.
line_keys() {
  start_program
  wait_until "the first list" screen_ends_with "$key_line"
  read_shown_numbers
  keys C-c
  wait_until "the clearing" screen_is "$prompt"
  keys Escape 4
  wait_until "the echo" screen_is "$prompt"$'\\x1b4'
  keys C-c Enter
  wait_until "the complaint" screen_is "$prompt"$'\\x1b4\n'"$complaint"$'\n'"$prompt"
  drive key 55 8 55 0 3   # 7, held down for three characters
  wait_until "the held key" screen_ends_with "$prompt"777
  expect_cursor "17,2"
  drive key 8 14 8 0 2    # Backspace, held for two
  wait_until "the erasing" screen_ends_with "$prompt"7
  expect_cursor "15,2"
  drive key 37 75 0 108 1 # Left, with ENHANCED_KEY and LEFT_CTRL_PRESSED
  wait_until "the erasing by Left" screen_ends_with "$complaint"$'\n'"$prompt"
  expect_cursor "14,2"
  keys "${numbers[0]}" KPEnter
  wait_until "list 2" screen_ends_with "$key_line"
  [[ "$(screen)" == "$prompt"$'\\x1b4\n'"$complaint"$'\n'"$prompt${numbers[0]}"$'\n'"$correct_lines"$'\n'* ]] ||
    fail "round 1 ends wrongly"
  lose_round_two KPEnter
}

# Answers that draw complaints fill the buffer's 150 rows and more: the window follows the
# cursor down, the whole buffer scrolls at its last row, and the key of the next round clears
# it all and brings the window back to the top. The wrong answers are numbered (x1, x2, ...),
# so that every row of the buffer tells which line it holds.
buffer_scroll() {
  start_program
  wait_until "the first list" screen_ends_with "$key_line"
  read_shown_numbers
  local shown=${numbers[0]}
  read_console
  start_attribute=$attribute
  keys x
  wait_until "the clearing" screen_is "$prompt"
  # Each wrong answer takes two rows: the typed line and the complaint.
  type_wrong_answers 1 15
  drive wait-cursor "$driver_wait_ms" 14 30
  read_console
  ((window_bottom == 30 && window_top == 30 - (window_bottom - window_top))) ||
    fail "with the cursor on row 30 the window shows rows $window_top-$window_bottom"
  [[ "${rows[28]}" == "${prompt}x15" && "${rows[29]}" == "$complaint" && "${rows[30]}" == "$prompt" ]] ||
    fail "rows 28 to 30 differ"
  local complaints=80 last=$((buffer_height - 1))
  type_wrong_answers 16 $complaints
  drive wait-text "$driver_wait_ms" "${prompt}x$complaints"
  wait_until "the last prompt on the last row" last_prompt_on_row "$last" "$complaints"
  read_console
  ((window_bottom == last)) || fail "the window shows rows $window_top-$window_bottom, not the last"
  # The lines written: for each answer its line and the complaint, then the last prompt. Those
  # beyond the buffer's height have scrolled off its top.
  local y line lost=$((2 * complaints + 1 - buffer_height))
  for ((y = 0; y < last; y++)); do
    line=$((y + lost))
    local expected="${prompt}x$((line / 2 + 1))"
    ((line % 2 == 1)) && expected=$complaint
    [[ "${rows[y]}" == "$expected" ]] || fail "after scrolling, row $y holds \"${rows[y]}\", not \"$expected\""
  done
  keys "$shown" Enter
  wait_until "list 2" screen_ends_with "$key_line"
  read_console
  ((cursor_y == last && window_bottom == last)) || fail "round 2's list is not at the bottom"
  read_shown_numbers
  keys Space
  drive wait-gone "$driver_wait_ms" "$complaint"
  wait_until "the clearing of round 2" screen_is "$prompt"
  expect_whole_buffer_blank "a full buffer's clearing"
  keys "$(wrong "${numbers[0]}")" Enter "${numbers[1]}" Enter
  expect_closing "$prompt$(wrong "${numbers[0]}")"$'\n'"$prompt${numbers[1]}"$'\n'
}

# The player makes the console's buffer shorter than the row being typed, as its properties
# let them: Wine keeps the top rows, drops the typed one and puts the cursor, in its column, on
# the last row kept, an earlier complaint. Six Backspaces then take the six typed characters
# out of the line and leave every cell of the complaint as it was; the answer typed next is the
# whole line. The buffer is given its size back before it, so that the judgement can be seen.
buffer_shrink() {
  start_program
  wait_until "the first list" screen_ends_with "$key_line"
  read_shown_numbers
  local shown=${numbers[0]}
  read_console
  local width=$buffer_width height=$buffer_height window_rows=$((window_bottom - window_top + 1))
  keys x
  wait_until "the clearing" screen_is "$prompt"
  keys x1 Enter
  wait_until "the complaint" screen_is "${prompt}x1"$'\n'"$complaint"$'\n'"$prompt"
  keys 123456
  wait_until "the typed line" screen_ends_with "$complaint"$'\n'"${prompt}123456"
  drive window-size "$width" 2
  drive buffer-size "$width" 2
  read_console
  ((buffer_height == 2 && cursor_x == 20 && cursor_y == 1)) ||
    fail "after the shrink: buffer ${buffer_width}x$buffer_height, cursor ($cursor_x, $cursor_y); expected the cursor moved onto the complaint's row, at (20, 1)"
  keys BSpace BSpace BSpace BSpace BSpace BSpace
  try_drive wait-input-taken "$driver_wait_ms" || fail "the game did not read the Backspaces: $reply"
  read_console
  [[ "${rows[0]}" == "${prompt}x1" && "${rows[1]}" == "$complaint" ]] ||
    fail "the Backspaces changed rows the line editor did not echo"
  ((cursor_x == 20 && cursor_y == 1)) || fail "the Backspaces moved the cursor to ($cursor_x, $cursor_y)"
  screenshot after-backspaces
  drive buffer-size "$width" "$height"
  drive window-size "$width" "$window_rows"
  keys "$shown" Enter
  wait_until "the judgement" screen_ends_with "$key_line"
  [[ "$(screen)" == "${prompt}x1"$'\n'"${complaint:0:20}$shown"*$'\n'"$correct_lines"$'\n{'* ]] ||
    fail "the answer after the Backspaces was not the whole line"
  lose_round_two
}

# type_wrong_answers FIRST LAST: the answers xFIRST to xLAST, typed ahead: the game takes them
# in order while it writes.
type_wrong_answers() {
  local i
  for ((i = $1; i <= $2; i++)); do keys "x$i" Enter; done
}

# The prompt after the answer x$2 stands on row $1, the cursor after it.
last_prompt_on_row() {
  read_console && ((cursor_x == 14 && cursor_y == $1)) && [[ "${rows[$1]}" == "$prompt" &&
    "${rows[$1 - 2]}" == "${prompt}x$2" ]]
}

cursor_is() { [[ "$(cursor)" == "$1,$2" ]]; }

# repeat_keys COUNT KEY...: the keys COUNT times over.
repeat_keys() {
  local count=$1 i
  shift
  for ((i = 0; i < count; i++)); do keys "$@"; done
}

# Backspace on a console narrower than the line limit: a line typed past the 40th column wraps
# onto the next row, and Backspace erases back across the wrap, on the row above, with the
# cursor where the erased character was; at the top of the screen, and at its bottom, where the
# wrap scrolls the screen.
backspace_at_40_columns() {
  start_program
  # The key line is wrapped at 40 columns too.
  wait_until "the first list" screen_ends_with "${key_line:40}"
  read_shown_numbers
  keys x
  wait_until "the clearing" screen_is "$prompt"
  # Letters, so that the line draws a complaint: 14 + 30 is past column 40.
  local letters=abcdefghijklmnopqrstuvwxyzabcd
  keys "$letters"
  wait_until "the wrapped line" screen_is "$prompt${letters:0:26}"$'\n'"${letters:26:4}"
  expect_cursor "4,1"
  keys BSpace BSpace BSpace BSpace BSpace BSpace
  wait_until "the erasing across the wrap" screen_is "$prompt${letters:0:24}"
  expect_cursor "38,0"
  keys Enter
  wait_until "the complaint" screen_ends_with "$complaint"$'\n'"$prompt"
  # Wrong answers down to the last row of 25, where the wrapped line scrolls the screen.
  repeat_keys 11 x Enter
  wait_until "the prompt on the last row" cursor_is 14 24
  keys "$letters"
  wait_until "the wrapped line at the bottom" screen_ends_with "$prompt${letters:0:26}"$'\n'"${letters:26:4}"
  expect_cursor "4,24"
  keys BSpace BSpace BSpace BSpace BSpace BSpace
  wait_until "the erasing across the scrolled wrap" screen_ends_with "$prompt${letters:0:24}"
  expect_cursor "38,23"
  repeat_keys 24 BSpace
  wait_until "the erasing of the whole line" screen_ends_with "$complaint"$'\n'"$prompt"
  keys "${numbers[0]}" Enter
  wait_until "the judgement" screen_ends_with "${key_line:40}"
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
  timeout "$wait_seconds" "$wine" "$program" <in.txt >out.txt 2>wine.err || status=$?
  [[ $status == 0 ]] || fail "exit status $status, expected 0"
  local number
  number=$(list_in_file out.txt)
  expect_crlf_file out.txt "$instructions_line"$'\n'"$enter_line"$'\n'"{$number}"$'\n'"$key_line"$'\n'"$prompt"$'\n'"$closing_lines"$'\n'
}

# ---- The failure reports -----------------------------------------------------------------------

report_screen() { echo $'\n'"$fatal_text"$'\n'"$1"; }

# The pause after a report: "Press Enter..." below it, and the program still waiting a second
# after it appeared, with the screen as it was; a key (a letter unless one is given) ends it
# without being shown. Here waiting is what is checked, so time is measured, from the moment
# the pause was seen.
expect_pause_ended_by_a_key() {
  local shown=$1$'\n\n\n\n'"$pause_text" key=${2:-q} seen
  wait_until "the report and the pause:"$'\n'"$shown" screen_is "$shown"
  seen=$(date +%s%N)
  sleep 1
  has_ended && fail "the program did not wait for a key"
  [[ "$(screen)" == "$shown" ]] || fail "the screen changed during the pause"
  (($(date +%s%N) - seen >= 1000000000)) || fail "less than a second was waited"
  screenshot failure-pause
  keys "$key"
  expect_exit_status 1
  expect_screen "$shown"
}

# A machine-level exception: the report on the screen and in qx.err, with CR LF. In a console
# that was there before the program (the terminal) no pause follows; in a console of its own the
# program pauses until a key.
expect_exception_report() {
  start_program "$1"
  if $own_console; then
    expect_pause_ended_by_a_key "$(report_screen "$exception_message")"
    expect_console_closed
  else
    expect_exit_status 1
    expect_screen "$(report_screen "$exception_message")"
  fi
  expect_crlf_file qx.err "$fatal_text"$'\n'"$exception_message"$'\n'
  [[ ! -e qx_crash.err ]] || fail "a second report was written"
}

stack_overflow() { expect_exception_report stack; }
access_violation() { expect_exception_report access; }

# Memory exhausted: the report, then the pause for a key, on any console. The line for
# standard output reaches a redirected one, and never the screen.
memory_exhausted() {
  start_from_prompt "memory >out.txt"
  expect_memory_report
  grep -qE '^couldn.t alloc [0-9]+ bytes'$'\r''$' out.txt || fail "out.txt: $(show_line_ends out.txt)"
}

# In a console window Ctrl+C ends the pause, read as a character like any other; a terminal
# would take it for a signal.
memory_exhausted_on_console() {
  start_program memory
  if $own_console; then expect_memory_report C-c; else expect_memory_report; fi
  expect_console_closed
}

expect_memory_report() {
  expect_pause_ended_by_a_key "$(report_screen "$memory_message")" "${1:-q}"
  expect_crlf_file qx.err "$fatal_text"$'\n'"$memory_message"$'\n'
}

# The shipped game itself meets a machine-level exception: while it waits for an answer, a page
# of its number reader's code is made inaccessible from outside, so the answer faults there. The
# page holds code of the number entry alone (checked against its object files), none of the
# report's, the pause's or the line editor's.
game_exception() {
  local rva
  rva=$(number_reader_page) || exit 1
  start_program
  wait_until "the first list" screen_ends_with "$key_line"
  read_shown_numbers
  keys x
  wait_until "the clearing" screen_is "$prompt"
  drive protect "$rva"
  keys "${numbers[0]}" Enter
  expect_pause_ended_by_a_key "$prompt${numbers[0]}"$'\n'"$(report_screen "$exception_message")"
  expect_console_closed
  expect_crlf_file qx.err "$fatal_text"$'\n'"$exception_message"$'\n'
}

# The relative address (hexadecimal) of the page of the program's code that holds the start of
# the reader of decimal numbers, after checking that every function in that page comes from
# the number entry's objects.
number_reader_page() {
  ((${#objects[@]} > 0)) || fail "the number entry's object files are needed"
  local nm=x86_64-w64-mingw32-nm image_base
  image_base=$(x86_64-w64-mingw32-objdump -p "$program" | awk '$1 == "ImageBase" { print $2 }')
  [[ -n "$image_base" ]] || fail "no image base in $program"
  "$nm" --defined-only "${objects[@]}" | awk '$2 ~ /^[tT]$/ && $3 !~ /^\./ { print $3 }' |
    sort -u >"$work/number_entry.symbols"
  "$nm" -n "$program" | awk '$2 ~ /^[tT]$/ && $3 !~ /^\./' >"$work/program.symbols"
  local start
  start=$(awk '$3 ~ /read_number_literal/ { print $1; exit }' "$work/program.symbols")
  [[ -n "$start" ]] || fail "no number reader in $program"
  awk -v start="$start" -v base="$image_base" -v page_size=4096 '
    function value(hex,   i, n) { n = 0; hex = tolower(hex)
      for (i = 1; i <= length(hex); i++) n = n * 16 + index("0123456789abcdef", substr(hex, i, 1)) - 1
      return n }
    FNR == NR { ours[$1] = 1; next }
    { address[++count] = value($1); name[count] = $3 }
    END {
      page = int(value(start) / page_size) * page_size
      for (i = 1; i <= count; i++) {
        ends = i < count ? address[i + 1] : address[i] + 1
        if (ends > page && address[i] < page + page_size && !(name[i] in ours)) {
          print "the page also holds " name[i] > "/dev/stderr"; failed = 1
        }
      }
      if (failed) exit 1
      printf "%x\n", page - value(base)
    }' "$work/number_entry.symbols" "$work/program.symbols" || fail "no page of the number reader alone"
}

# A second failure during the pause of the first: its own report on the screen and in
# qx_crash.err, qx.err as the first report left it. A machine-level exception in a console of
# the program's own pauses again.
second_failure() {
  start_program fault-in-pause
  local first_report
  first_report="Ready."$'\n'"$(report_screen "$memory_message")"$'\n\n\n\n'"$pause_text"
  wait_until "the first pause" screen_ends_with "$pause_text"
  expect_screen "$first_report"
  # The helper faults on its second thread while the first is blocked in the pause's read: only
  # then does the second report run alone. The pause's text comes before that read and its
  # mode, which on a busy machine can be a while later.
  try_drive wait-input-mode "$driver_wait_ms" 0 || fail "the first pause never read a key: $reply"
  # The helper then writes through a null pointer.
  touch fault-now
  expect_pause_ended_by_a_key "$first_report"$'\n'"$(report_screen "$exception_message")"
  expect_console_closed
  expect_crlf_file qx.err "$fatal_text"$'\n'"$memory_message"$'\n'
  expect_crlf_file qx_crash.err "$fatal_text"$'\n'"$exception_message"$'\n'
}

case "$console:$scenario" in
  *:ctrl_z | *:stack_overflow | *:access_violation) ;;
  window:new_console) ;;
  *:memory_exhausted_on_console) ;;
  terminal:redirected_output | terminal:redirected_input | terminal:no_terminal) ;;
  terminal:backspace_at_40_columns | terminal:memory_exhausted) ;;
  window:line_keys | window:buffer_scroll | window:buffer_shrink | window:game_exception | window:second_failure) ;;
  *) echo "no scenario $scenario in a $console" >&2; exit 2 ;;
esac
"$scenario"
echo "PASS ($scenario in a $console)"
