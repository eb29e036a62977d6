# shellcheck shell=bash
# The scenarios played in every terminal emulator, written once, in the verbs of play.sh. The
# game draws random numbers: the scenarios read each list from the screen and type it back. The
# game's texts, the wait for its first list and the check of its end are in ../shared.sh.
#
# Every function named scenario_* is a scenario; CMake makes one test of each for every emulator.
# Those of `console_scenarios` ask for no more than every console has, a screen of 80 x 25 and a
# keyboard, and the game's web page and the Windows game in a terminal play them too; the
# others start the game after a shell's output, on another size or through a relay, resize it,
# or signal it.
#
# Sourced by play.sh, after ../shared.sh: the game's texts are shared.sh's, `work` and the
# terminal's size (`columns`, `lines`, set as each game starts) play.sh's, and
# `console_scenarios` is read by play.sh and by CMake. The scenarios are called by name, and a
# scenario may replace a step of shared.sh's for its own game, which is then called from there.
# shellcheck disable=SC2034,SC2154,SC2317,SC2329
console_scenarios=(first_screen line_editing escape complaint rounds_with_backspace closing_lines
  scrolling_at_bottom_row cleared_after_scrolling)

all_correct=("You got all of the numbers correct." "I will now give you more numbers.")
closing=("You did not get all of the numbers." "I will now quit.")
list_form='^\{([1-9][0-9]?|100)(,([1-9][0-9]?|100))*\}$'

# ---- Steps that many scenarios share ---------------------------------------------------------

# The numbers of the list last shown, one per line.
shown_numbers() { term_rows | grep -E "$list_form" | tail -n 1 | tr -d '{}' | tr ',' '\n'; }

last_prompt_row_is() { [[ "$(term_rows | grep "^$prompt" | tail -n 1)" == "$1" ]]; }
expect_echo() { wait_until "the echo '$1'" last_prompt_row_is "$prompt$1"; }

# Answers with each of the numbers given, waiting for each echo before Enter.
answer() {
  local number
  for number in "$@"; do
    type_text "$number"
    expect_echo "$number"
    press Enter
  done
}

# answer_taking_back ERASER ENTER NUMBER...: each number typed with one digit too many, which
# the key ERASER takes back, and ended with the key ENTER.
answer_taking_back() {
  local eraser=$1 enter=$2 number
  shift 2
  for number in "$@"; do
    type_text "${number}9"
    expect_echo "${number}9"
    press "$eraser"
    expect_echo "$number"
    press "$enter"
  done
}

clear_and_wait_for_prompt() {
  press x
  expect_row 0 "$prompt"
  expect_cursor "14,0"
}

a_wrong_number() { echo $(($1 % 100 + 1)); }

# The lines the game has written since the screen was last cleared, as they should stand.
written=()

# Starts the game (with the options of start_game) and clears its first list away: `numbers`,
# which the caller declares, is that list, and `written` starts afresh.
start_answering() {
  start_game "$@"
  await_list
  mapfile -t numbers < <(shown_numbers)
  clear_and_wait_for_prompt
  written=()
}

# Types N refused lines in a row, without waiting between them.
complaints() {
  local i
  for ((i = 0; i < $1; i++)); do
    type_text a
    press Enter
    written+=("${prompt}a" "$complaint")
  done
}

# The first screen, wherever the terminal put it: its four lines one below the other, nothing
# else on the screen, and the cursor at the start of the row below them.
first_screen_in_one_piece() {
  local top
  top=$(first_screen_top head) && first_screen_at "$top" && blank_from $((top + 4)) &&
    [[ -z "$(term_rows | head -n "$top" | tr -d '\n')" ]]
}

# The row of the first screen's first line: its first on the screen (`head`) or its last (`tail`).
first_screen_top() {
  local top
  top=$(term_rows | grep -nxF -- "${first_lines[0]}" | "$1" -n 1 | cut -d: -f1)
  [[ -n $top ]] && echo $((top - 1))
}

# The four lines of the first screen one below the other from row TOP, the cursor below them.
first_screen_at() {
  local top=$1
  [[ "$(row "$top")" == "${first_lines[0]}" && "$(row $((top + 1)))" == "${first_lines[1]}" &&
    "$(row $((top + 3)))" == "$any_key_line" ]] &&
    row_matches $((top + 2)) "$list_form" && cursor_is "0,$((top + 4))"
}

# ---- The first screen, the clear, the line editor --------------------------------------------

scenario_first_screen() {
  start_game
  await_list
  expect_row 0 "${first_lines[0]}"
  expect_row 1 "${first_lines[1]}"
  row_matches 2 '^\{([1-9][0-9]?|100)\}$' || fail "row 2 is no list of one number"
  expect_row 3 "$any_key_line"
  blank_from 4 || fail "more than the four lines"
  expect_cursor "0,4"
  [[ -z "$(term_history)" ]] || fail "rows to scroll back to before the game has scrolled"
}

scenario_cleared_screen() {
  # A full scrollback first: the game starts on the last row and scrolls.
  start_game --prelude 'seq 1 60'
  await_list
  expect_row 20 "${first_lines[0]}"
  expect_row 23 "$any_key_line"
  expect_cursor "0,24"
  local history_before
  history_before=$(term_history)
  [[ -n $history_before ]] || fail "no scrollback to clear"
  clear_and_wait_for_prompt
  blank_from 1 || fail "more than the prompt after the clear"
  local history_after
  history_after=$(term_history)
  if term_keeps_history; then
    cannot_show "an empty scrollback after the clear: the $(wc -l <<<"$history_before") rows" \
      "in it before the clear (from before the game, and pushed in by its first lines) are" \
      "there for good"
    [[ $history_after == "$history_before" ]] ||
      fail "the clear added to the scrollback: $(diff <(echo "$history_before") <(echo "$history_after"))"
  else
    [[ -z $history_after ]] || fail "the scrollback still holds $(wc -l <<<"$history_after") rows"
  fi
  ! grep -qE "^(60|$list_form|$any_key_line)\$" <<<"$history_after" ||
    fail "what the screen showed before the clear can be scrolled back to"
}

scenario_line_editing() {
  start_game
  await_list
  clear_and_wait_for_prompt
  type_text 12
  expect_row 0 "${prompt}12"
  expect_cursor "16,0"
  press BSpace
  expect_row 0 "${prompt}1"
  expect_cursor "15,0"
  press Left
  expect_row 0 "$prompt"
  expect_cursor "14,0"
  # None of these has an effect at the start of the line.
  press BSpace Left Tab F1 Up Home DC Shift Control
  if term_shows_control_glyphs; then
    press C-z
    expect_row 0 "${prompt}$(glyph_as_read → 26)"
    expect_cursor "15,0"
    press BSpace
    expect_row 0 "$prompt"
    expect_cursor "14,0"
  else
    cannot_show "the glyph of Ctrl+Z and the Backspace that takes it back: it draws nothing" \
      "for the code, and Backspace then erases a column too far to the left"
  fi
  # The line stops at column 78: 64 characters after the prompt.
  type_text "$(printf '7%.0s' {1..70})"
  expect_row 0 "$prompt$(printf '7%.0s' {1..64})"
  expect_cursor "78,0"
  press BSpace
  expect_cursor "77,0"
  type_text 8
  expect_row 0 "$prompt$(printf '7%.0s' {1..63})8"
  press Enter
  expect_row 1 "${closing[0]}"
  expect_end 0
}

# GLYPH as the emulator's copy of the screen reads it, for the character code CODE.
glyph_as_read() {
  if ! term_shows_control_glyphs; then
    cannot_show "the glyph of code $2: it draws nothing for the code" >&2
  elif term_keeps_low_bytes_only; then
    cannot_show "the glyph of code $2 as it is: its copy of the screen keeps the low byte of" \
      "each character only" >&2
    low_bytes "$1"
  else
    echo "$1"
  fi
}

# The column that the cursor stands in after the glyph of a control code typed at COLUMN.
column_after_glyph() {
  if term_shows_control_glyphs; then echo $(($1 + 1)); else echo "$1"; fi
}

# Escape is a key like any other: it clears the list, and at the prompt it types code 27.
scenario_escape() {
  start_game
  await_list
  local shown
  shown=$(shown_numbers)
  press Escape
  expect_row 0 "$prompt"
  expect_cursor "14,0"
  press Escape
  expect_row 0 "${prompt}$(glyph_as_read ← 27)"
  expect_cursor "$(column_after_glyph 14),0"
  press Enter
  expect_row 1 "$complaint"
  answer "$(a_wrong_number "$shown")"
  expect_row 3 "${closing[0]}"
  expect_end 0
}

# Keys with no key code of their own: F13, the Menu key, keypad 5 as the Linux console sends it,
# Ctrl+Up as rxvt sends it, a sequence no key is known by, and a character code page 437 lacks.
# Each ends the wait for a key as any key does; the line editor types nothing for them and
# leaves the cursor where it stood.
unnamed_keys=(1b5b32357e 1b5b32397e 1b5b47 1b4f61 1b5b39397e e282ac)

# The list cleared away by the one unnamed key HEX.
clear_with_unnamed_key() {
  term_bytes "$1"
  expect_row 0 "$prompt"
  expect_cursor "14,0"
  blank_from 1 || fail "more than the prompt after the clear"
}

# answer_after_unnamed_keys ROW NUMBER: every unnamed key typed at the prompt on ROW, then
# NUMBER; the keys go first, so anything they typed or moved would show before the number.
answer_after_unnamed_keys() {
  local hex
  for hex in "${unnamed_keys[@]}"; do term_bytes "$hex"; done
  type_text "$2"
  expect_row "$1" "$prompt$2"
  expect_cursor "$((14 + ${#2})),$1"
  press Enter
}

scenario_unnamed_keys() {
  start_game
  await_list
  local numbers
  mapfile -t numbers < <(shown_numbers)
  clear_with_unnamed_key "${unnamed_keys[0]}"
  answer_after_unnamed_keys 0 "${numbers[0]}"
  expect_row 1 "${all_correct[0]}"
  wait_until "the list of round 2" row_matches 3 "$list_form"
  expect_row 4 "$any_key_line"
  mapfile -t numbers < <(shown_numbers)
  ((${#numbers[@]} == 2)) || fail "round 2 shows ${#numbers[@]} numbers"
  clear_with_unnamed_key "${unnamed_keys[-1]}"
  answer_after_unnamed_keys 0 "${numbers[0]}"
  answer_after_unnamed_keys 1 "$(a_wrong_number "${numbers[1]}")"
  expect_row 2 "${closing[0]}"
  expect_end 0
}

scenario_complaint() {
  start_game
  await_list
  local shown
  shown=$(shown_numbers)
  clear_and_wait_for_prompt
  type_text abc
  press Enter
  expect_row 1 "$complaint"
  expect_row 2 "$prompt"
  expect_cursor "14,2"
  type_text '{1}'
  press Enter
  expect_row 3 "$complaint"
  expect_row 4 "$prompt"
  answer "$(a_wrong_number "$shown")"
  expect_row 5 "${closing[0]}"
  expect_end 0
}

# ---- Rounds and the end ----------------------------------------------------------------------

# Three rounds, each number typed with a digit too many: taken back with Backspace and ended with
# Enter in the first and the last, with Left and keypad Enter in the second.
scenario_rounds_with_backspace() {
  start_game
  await_list
  local round numbers
  local -A eraser=([1]=BSpace [2]=Left) enter=([1]=Enter [2]=KPEnter)
  for round in 1 2; do
    mapfile -t numbers < <(shown_numbers)
    ((${#numbers[@]} == round)) || fail "round $round shows ${#numbers[@]} numbers"
    clear_and_wait_for_prompt
    answer_taking_back "${eraser[$round]}" "${enter[$round]}" "${numbers[@]}"
    expect_row "$round" "${all_correct[0]}"
    expect_row "$((round + 1))" "${all_correct[1]}"
    wait_until "the list of round $((round + 1))" row_matches "$((round + 2))" "$list_form"
    expect_row "$((round + 3))" "$any_key_line"
  done
  mapfile -t numbers < <(shown_numbers)
  ((${#numbers[@]} == 3)) || fail "round 3 shows ${#numbers[@]} numbers"
  clear_and_wait_for_prompt
  answer_taking_back BSpace Enter "${numbers[0]}" "${numbers[1]}" "$(a_wrong_number "${numbers[2]}")"
  expect_row 3 "${closing[0]}"
  expect_end 0
}

scenario_closing_lines() {
  start_game
  await_list
  local shown
  shown=$(shown_numbers)
  clear_and_wait_for_prompt
  answer "$(a_wrong_number "$shown")"
  expect_row 1 "${closing[0]}"
  expect_row 2 "${closing[1]}"
  expect_end 0
  blank_from 3 || fail "more after the closing lines"
  expect_cursor "0,3"
}

# A Left arrow whose last byte comes 300 ms after the others, as over a slow link: still one key,
# which erases, and not Escape and two characters. The pause is the input under test.
scenario_key_in_pieces() {
  start_game
  await_list
  local wrong
  wrong=$(a_wrong_number "$(shown_numbers)")
  clear_and_wait_for_prompt
  type_text "${wrong}5"
  expect_echo "${wrong}5"
  term_bytes 1b5b
  sleep 0.3
  term_bytes 44
  expect_echo "$wrong"
  expect_cursor "$((14 + ${#wrong})),0"
  press Enter
  expect_row 1 "${closing[0]}"
  expect_end 0
}

# ---- The screen's edges and size -------------------------------------------------------------

scenario_forty_columns() {
  start_game --size 40x25
  wait_until "the invitation to press a key, over two rows" screen_has "^${any_key_line:40}\$"
  local first="${first_lines[0]}"
  expect_row 0 "${first:0:40}"
  expect_row 1 "${first:40}"
  expect_row 2 "${first_lines[1]}"
  row_matches 3 '^\{([1-9][0-9]?|100)\}$' || fail "row 3 is no list of one number"
  expect_row 4 "${any_key_line:0:40}"
  expect_row 5 "${any_key_line:40}"
  expect_cursor "0,6"
  local shown
  shown=$(shown_numbers)
  clear_and_wait_for_prompt
  # The typed line wraps after 26 characters; Backspace takes back the last one on the screen,
  # on the row above once the second row is empty, and the cursor stands where it stood.
  local a26 a25
  a26=$(printf 'a%.0s' {1..26})
  a25=${a26:1}
  type_text "${a26}aaaa"
  expect_row 0 "$prompt$a26"
  expect_row 1 aaaa
  expect_cursor "4,1"
  press BSpace
  expect_row 1 aaa
  expect_cursor "3,1"
  press BSpace BSpace BSpace
  expect_row 1 ""
  expect_cursor "0,1"
  press BSpace
  expect_row 0 "$prompt$a25"
  expect_cursor "39,0"
  type_text bc
  expect_row 0 "$prompt${a25}b"
  expect_row 1 c
  expect_cursor "1,1"
  press BSpace
  expect_row 1 ""
  expect_cursor "0,1"
  press Enter
  expect_row 2 "$complaint"
  expect_row 3 "$prompt"
  expect_cursor "14,3"
  # The line still stops at column 78 of the screen: 64 characters, over two rows.
  type_text "$(printf 'a%.0s' {1..70})"
  expect_row 3 "$prompt$a26"
  expect_row 4 "$(printf 'a%.0s' {1..38})"
  expect_cursor "38,4"
  press BSpace
  expect_row 4 "$(printf 'a%.0s' {1..37})"
  expect_cursor "37,4"
  press Enter
  expect_row 5 "$complaint"
  expect_row 6 "$prompt"
  answer "$(a_wrong_number "$shown")"
  expect_row 7 "${closing[0]}"
  expect_row 8 "${closing[1]}"
  expect_end 0
}

scenario_scrolling_at_bottom_row() {
  local numbers
  start_answering
  complaints 15
  expect_screen_ends_with "${written[@]}" "$prompt"
  expect_cursor "14,24"
  # As in a console, the rows scrolled off the top are gone: none can be scrolled back to.
  [[ -z "$(term_history)" ]] || fail "rows scrolled off the top are in the scrollback"
  local wrong
  wrong=$(a_wrong_number "${numbers[0]}")
  answer "$wrong"
  written+=("$prompt$wrong" "${closing[@]}" "")
  expect_screen_ends_with "${written[@]}"
  expect_cursor "0,24"
  expect_end 0
}

# The rows scrolled off the top, and those of the round before, are gone after the next clear:
# nothing to scroll back to, however long the game has gone on.
scenario_cleared_after_scrolling() {
  local numbers
  start_answering
  complaints 15
  expect_screen_ends_with "${written[@]}" "$prompt"
  answer "${numbers[0]}"
  written+=("$prompt${numbers[0]}" "${all_correct[@]}")
  await_list
  mapfile -t numbers < <(shown_numbers)
  expect_screen_ends_with "${written[@]}" "{${numbers[0]},${numbers[1]}}" "$any_key_line" ""
  clear_and_wait_for_prompt
  blank_from 1 || fail "more than the prompt after the clear"
  [[ -z "$(term_history)" ]] || fail "rows to scroll back to after the clear"
  answer "${numbers[0]}" "$(a_wrong_number "${numbers[1]}")"
  expect_row 3 "${closing[1]}"
  expect_end 0
}

# Erases a typed character right after a resize: the line editor must know the row it is on.
refused_line_with_backspace() {
  type_text ab
  expect_echo ab
  press BSpace
  expect_echo a
  press Enter
  written+=("${prompt}a" "$complaint")
}

# Answers round 1 with the numbers it showed (remembered from before the clear), then round 2
# wrongly, on the size the terminal has by then.
finish_after_resize() {
  local numbers=("$@") number wrong
  answer "${numbers[@]}"
  for number in "${numbers[@]}"; do written+=("$prompt$number"); done
  written+=("${all_correct[@]}")
  await_list
  mapfile -t numbers < <(shown_numbers)
  ((${#numbers[@]} == 2)) || fail "round 2 shows ${#numbers[@]} numbers"
  expect_screen_ends_with "${written[@]}" "{${numbers[0]},${numbers[1]}}" "$any_key_line" ""
  expect_cursor "0,$((lines - 1))"
  clear_and_wait_for_prompt
  wrong=$(a_wrong_number "${numbers[1]}")
  answer "${numbers[0]}" "$wrong"
  wait_until "the closing lines" screen_is "$prompt${numbers[0]}" "$prompt$wrong" "${closing[@]}"
  expect_cursor "0,4"
  expect_end 0
}

shrinking_mid_round() {
  local numbers
  start_answering "$@"
  complaints 6
  expect_row 12 "$prompt"
  resize 80 8
  refused_line_with_backspace
  complaints 4
  expect_screen_ends_with "${written[@]}" "$prompt"
  expect_cursor "14,7"
  finish_after_resize "${numbers[@]}"
}

scenario_shrinking_mid_round() { shrinking_mid_round; }

scenario_growing_mid_round() {
  local numbers
  start_answering
  complaints 15
  expect_screen_ends_with "${written[@]}" "$prompt"
  resize 120 40
  refused_line_with_backspace
  complaints 9
  # 51 rows written since the clear: the 40 of the grown screen are full, the last at its bottom.
  expect_screen_ends_with "${written[@]}" "$prompt"
  expect_cursor "14,39"
  finish_after_resize "${numbers[@]}"
}

# ---- A terminal that answers the cursor query late, or never ---------------------------------

# From the first list to the closing lines: a key clears the screen, a wrong answer ends it.
play_to_a_wrong_answer() {
  local shown
  shown=$(shown_numbers)
  clear_and_wait_for_prompt
  blank_from 1 || fail "more than the prompt after the clear"
  local wrong
  wrong=$(a_wrong_number "$shown")
  answer "$wrong"
  expect_row 0 "$prompt$wrong"
  expect_row 1 "${closing[0]}"
  expect_row 2 "${closing[1]}"
  expect_end 0
}

# Later than the game waits for it: the game has gone on without it.
scenario_cursor_report_late() {
  start_game --relay '--hold-reports 2300'
  await_list
  wait_until "the first screen in one piece" first_screen_in_one_piece
  wait_until "the game to read the late report" relay_logged 'read by the program'
  # Read as a key, the report would have cleared the list, and the x below would be typed.
  screen_has "^$any_key_line\$" || fail "the late report cleared the list"
  play_to_a_wrong_answer
}

# Over a slow link every answer comes 600 ms after its question, as it does 300 ms each way.
# The first screen still stands where the cursor was, below what the shell wrote, and after a
# resize the line editor still finds its row.
scenario_slow_link_first_screen() {
  start_game --prelude 'echo before the game' --relay '--hold-reports 600'
  await_list
  expect_row 0 "before the game"
  expect_row 1 "${first_lines[0]}"
  expect_row 2 "${first_lines[1]}"
  row_matches 3 "$list_form" || fail "row 3 is no list"
  expect_row 4 "$any_key_line"
  expect_cursor "0,5"
  relay_logged 'held' || fail "no report was held"
  play_to_a_wrong_answer
}

scenario_slow_link_shrinking_mid_round() { shrinking_mid_round --relay '--hold-reports 600'; }

scenario_cursor_report_malformed() {
  start_game --relay --malformed-reports
  await_list
  wait_until "the first screen in one piece" first_screen_in_one_piece
  wait_until "the game to read the report" relay_logged 'read by the program'
  play_to_a_wrong_answer
}

scenario_cursor_report_never() {
  start_game --relay --drop-reports
  await_list
  relay_logged dropped || fail "no cursor report came to drop"
  wait_until "the first screen in one piece" first_screen_in_one_piece
  play_to_a_wrong_answer
}

# The window shrinks and grows back while a line is typed near the bottom, and the terminal
# answers no cursor query: the terminal moves its rows each time (growing, it takes rows back
# from its scrollback), and the game, not knowing where they went, draws the line again on a
# row of its own at the bottom. No row it wrote before is written over, and the line as shown
# is the line it holds.
scenario_cursor_report_never_resized_mid_line() {
  local numbers
  start_answering --relay --drop-reports
  complaints 10
  expect_row 20 "$prompt"
  type_text a
  expect_echo a
  resize 80 12
  type_text b
  expect_echo ab
  resize 80 25
  type_text c
  expect_echo abc
  expect_cursor "$((${#prompt} + 3)),24"
  press BSpace
  expect_echo ab
  expect_cursor "$((${#prompt} + 2)),24"
  local line
  while IFS= read -r line; do
    [[ -z $line || $line == "$complaint" || $line == "$prompt"* ]] ||
      fail "a row the game did not write so: '$line'"
  done < <(term_rows)
  press Enter
  wait_until "the complaint above the bottom row" row_is 23 "$complaint"
  answer "$(a_wrong_number "${numbers[0]}")"
  wait_until "the closing lines" row_is 23 "${closing[1]}"
  expect_end 0
}

# ---- Signals and job control -----------------------------------------------------------------

# A signal sent to the game while it waits for a key, with the terminal set for the read: the
# game ends by that signal, its terminal's settings as it found them.
ended_by_signals() {
  local signal
  for signal in "$@"; do
    new_game
    await_list
    await_game_mode
    kill "-$signal" "$(game_pid)"
    expect_end $((128 + $(kill -l "$signal")))
  done
}

# host_signal_for_rtmin OFFSET: sets `host_signal` to the name of this machine's signal that
# the game receives as its own SIGRTMIN+OFFSET. Under an emulator of another processor that
# need not be this machine's SIGRTMIN+OFFSET: the emulator may keep real-time signals for
# itself and give the others to its program under other numbers, some of which the program's
# C library keeps (qemu 7.2 gives this machine's RTMIN+2 to its program as its SIGRTMIN+2,
# qemu 10 as signal 32, which the C library takes for its own). So a program started as the
# game is (signal_probe.cpp) is asked: it sends its own signal to a listener here, which says
# what came; then that signal is sent to it, and it must say that it received its own. Each
# end takes only the signal of the process it expects (the probe, or this shell: under an
# emulator the emulator's process is the probe's), so that no other signal on a busy machine
# is taken for it.
host_signal_for_rtmin() {
  local offset=$1 probe=${RECALL_SIGNAL_PROBE:-} listener listener_input sender number status=0
  local received rtmin shell
  [[ -x $probe ]] || fail "RECALL_SIGNAL_PROBE names no signal probe (CTest sets it to" \
    "tests/e2e/terminals/signal_probe of the build tree)"
  rm -f "$work/listener.in"
  mkfifo "$work/listener.in"
  exec {listener_input}<>"$work/listener.in"
  python3 -c 'import os, signal, sys
held = signal.valid_signals() - {signal.SIGKILL, signal.SIGSTOP}
signal.pthread_sigmask(signal.SIG_BLOCK, held)
print(os.getpid(), flush=True)
sender = int(sys.stdin.readline())
while (info := signal.sigwaitinfo(held)).si_pid != sender:
    pass
print(info.si_signo, flush=True)' <"$work/listener.in" >"$work/listener.out" &
  listener=$!
  echo "$listener" >"$work/listener"
  wait_until "the signal listener" file_has_lines 1 "$work/listener.out"
  ${RECALL_RUNNER:-} "$probe" send "$offset" "$listener" >"$work/probe.sent" &
  sender=$!
  echo "$sender" >&"$listener_input"
  exec {listener_input}>&-
  wait "$sender" || fail "the signal probe did not send its SIGRTMIN+$offset"
  wait_until "the probe's SIGRTMIN+$offset to reach the listener" \
    file_has_lines 2 "$work/listener.out"
  wait "$listener" || fail "the signal listener failed"
  number=$(sed -n 2p "$work/listener.out")

  shell=$BASHPID
  ${RECALL_RUNNER:-} "$probe" receive "$shell" >"$work/probe.received" &
  echo $! >"$work/probe"
  wait_until "the signal probe to hold its signals" file_has_lines 1 "$work/probe.received"
  kill "-$number" "$(cat "$work/probe")"
  wait_until "the signal probe to take signal $number" probe_done "$(cat "$work/probe")"
  wait "$(cat "$work/probe")" || status=$?
  read -r _ received _ rtmin < <(sed -n 2p "$work/probe.received") || true
  [[ $status == 0 && ${received:-} == $((${rtmin:-0} + offset)) ]] ||
    fail "the probe's SIGRTMIN+$offset ($(cat "$work/probe.sent")) came here as signal" \
      "$number, and the probe, sent that, ended with status $status after" \
      "'$(tr '\n' ' ' <"$work/probe.received")'"
  rm -f "$work/listener" "$work/probe"
  host_signal=$(kill -l "$number")
  echo "the game's SIGRTMIN+$offset is $host_signal ($number) here," \
    "$(cat "$work/probe.sent") in the game"
}
file_has_lines() { [[ -f $2 && $(wc -l <"$2") -ge $1 ]]; }
# The probe has said what it received, or has ended without saying it (killed by the signal).
probe_done() { file_has_lines 2 "$work/probe.received" || ! kill -0 "$1" 2>/dev/null; }

scenario_signals_of_the_terminal() { ended_by_signals TERM HUP INT; }
scenario_signals_that_end() {
  host_signal_for_rtmin 2
  ended_by_signals USR1 ALRM VTALRM XCPU SYS "$host_signal"
}

# A trap is a machine-level exception, as a breakpoint is on Windows: the failure report, with
# no pause in a terminal that was there before the game, and status 1.
scenario_trap_is_a_fault() {
  start_game
  await_list
  await_game_mode
  kill -TRAP "$(game_pid)"
  expect_end 1
  expect_row 5 "Fatal run-time error:"
  expect_row 6 "A machine-level exception occurred during execution of your program"
}

scenario_ctrl_c_during_wait() {
  start_game
  await_list
  press C-c
  expect_row 0 "$prompt"
  game_running || fail "Ctrl+C ended the game"
  # The line editor takes Ctrl+C as a character it does not use.
  press C-c
  type_text 0
  expect_row 0 "${prompt}0"
  game_running || fail "Ctrl+C in the line editor ended the game"
  press Enter
  expect_end 0
}

# Stopped from outside: the terminal as the game found it while it is stopped, the game's
# settings again once it goes on.
scenario_stopped_and_continued() {
  start_game
  await_list
  await_game_mode
  kill -TSTP "$(game_pid)"
  wait_until "the game to stop" game_stopped
  wait_until "the terminal's settings as found, while the game is stopped" terminal_as_found
  kill -CONT "$(game_pid)"
  await_game_mode
  play_to_a_wrong_answer
}

# The same through a shell with job control, whose job is the game's wrapper (game.sh) and the
# game: the job stopped, as the suspend key would stop it, and brought back with fg. FIRST says
# which of the two stops first: the game, or the wrapper, which the shell then reports stopped
# and takes the terminal back from a game that has not stopped yet (as in a pipeline).
stopped_job_brought_back() {
  local first=$1
  start_game --shell
  wait_until "the shell's prompt" screen_has '^\$ ?$'
  type_text "sh game.sh"
  press Enter
  await_list
  await_game_mode
  if [[ $first == game ]]; then
    kill -TSTP "$(game_pid)"
    wait_until "the game to stop" game_stopped
    wait_until "the terminal's settings as found, while the game is stopped" terminal_as_found
    kill -TSTP "$(cat "$work/wrapper")"
  else
    kill -TSTP "$(cat "$work/wrapper")"
  fi
  wait_until "the shell to report the stopped job" screen_has 'Stopped'
  wait_until "the shell's prompt" row_matches "$(($(term_cursor | cut -d, -f2)))" '^\$ ?$'
  if [[ $first == wrapper ]]; then
    # The shell has the terminal now, with settings of its own, which the game leaves alone.
    local shell_settings
    shell_settings=$(terminal_settings)
    kill -TSTP "$(game_pid)"
    wait_until "the game to stop" game_stopped
    [[ "$(terminal_settings)" == "$shell_settings" ]] ||
      fail "the game changed the shell's settings from the background"
  fi
  type_text fg
  press Enter
  await_game_mode
  ! game_stopped || fail "the game is still stopped after fg"
  play_to_a_wrong_answer
}

scenario_job_control_fg() { stopped_job_brought_back game; }
scenario_job_control_fg_game_stopped_last() { stopped_job_brought_back wrapper; }

# The four lines of the first screen one below the other, from the start of a row, wherever
# they are, with the cursor on the row after them.
first_screen_below_the_shell() {
  local top
  top=$(first_screen_top tail) && first_screen_at "$top"
}

# Started in the background, the game stops at its first touch of the terminal, stops again
# when `bg` continues it there, and starts whole when `fg` brings it to the foreground: no
# cursor answer reaches the shell, no first screen split by the shell's lines.
scenario_started_in_the_background() {
  start_game --shell
  wait_until "the shell's prompt" screen_has '^\$ ?$'
  type_text "sh game.sh &"
  press Enter
  wait_until "the game to start" game_started
  wait_until "the game to stop in the background" game_stopped
  # The shell reports a job's change of state before its next prompt.
  press Enter
  wait_until "the shell to report the stopped job" screen_has 'Stopped'
  type_text bg
  press Enter
  wait_until "the game to stop again in the background" game_stopped
  type_text fg
  press Enter
  wait_until "the first screen whole below the shell's lines" first_screen_below_the_shell
  ! screen_has '\[[0-9]+;[0-9]+R|[0-9]R[a-z]' || fail "a cursor answer reached the shell"
  # What the game found before it stopped were the settings of the shell's own line editor,
  # which had the terminal then; what it gives back are those it had at the continue that
  # brought it to the foreground, the shell's for a job: echo and line editing on.
  expect_console_as_found() {
    local flags
    flags=$(cut -d: -f4 "$work/after")
    (((0x$flags & 0xa) == 0xa)) || fail "the game gave back no echo or no line editing: $(cat "$work/after")"
  }
  play_to_a_wrong_answer
}

# Stopped in the middle of a line, with digits typed: the shell writes its report and its
# prompt, and after fg the game draws the prompt and the digits again on a row of their own,
# where Backspace erases and typing goes on.
scenario_job_control_fg_mid_line() {
  start_game --shell
  wait_until "the shell's prompt" screen_has '^\$ ?$'
  type_text "sh game.sh"
  press Enter
  await_list
  local shown wrong
  shown=$(shown_numbers)
  wrong=$(a_wrong_number "$shown")
  clear_and_wait_for_prompt
  type_text "${wrong}9"
  expect_echo "${wrong}9"
  kill -TSTP "$(game_pid)"
  wait_until "the game to stop" game_stopped
  kill -TSTP "$(cat "$work/wrapper")"
  wait_until "the shell to report the stopped job" screen_has 'Stopped'
  wait_until "the shell's prompt" row_matches "$(($(term_cursor | cut -d, -f2)))" '^\$ ?$'
  type_text fg
  press Enter
  await_game_mode
  local row
  # shellcheck disable=SC2016 # expanded by eval at each try
  wait_until "the line drawn again below the shell's" \
    eval '[[ "$(row "$(term_cursor | cut -d, -f2)")" == "$prompt${wrong}9" ]]'
  row=$(term_cursor | cut -d, -f2)
  ((row > 0)) || fail "the line was drawn again on the first row"
  expect_cursor "$((${#prompt} + ${#wrong} + 1)),$row"
  press BSpace
  expect_row "$row" "$prompt$wrong"
  expect_cursor "$((${#prompt} + ${#wrong})),$row"
  press Enter
  # shellcheck disable=SC2016 # expanded by eval at each try
  wait_until "the closing lines" eval '[[ "$(row $((row + 1)))" == "${closing[0]}" && "$(row $((row + 2)))" == "${closing[1]}" ]]'
  expect_end 0
}
