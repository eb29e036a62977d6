# shellcheck shell=bash
# The console that was there before the program: a tmux terminal, which Wine makes the console
# of a program of the console subsystem started in it, driven as every tmux terminal of the
# tests is (../terminals/drivers/tmux.sh). Sourced by windows_e2e.sh, after it has set $work,
# $program and $scenario, and has called use_wine. What it sets at the top (own_console, the
# keys) is for windows_e2e.sh.
# shellcheck disable=SC2034
: "${program:?}" "${scenario:?}" "${wine:?}"

own_console=false

# A program of the graphical subsystem starts in no console, as on Windows (Wine 8.0 still
# gave it the terminal's): the test would see a blank screen and wait for nothing. The PE
# header's subsystem field says which it is.
subsystem=$("$(dirname "${BASH_SOURCE[0]}")/../../../scripts/console-subsystem-copy.sh" --subsystem \
  "$program")
if [[ $scenario != no_terminal && $subsystem != 3 ]]; then
  echo "$program is not of the console subsystem: in a terminal it would find no console" >&2
  exit 2
fi
# shellcheck source=../terminals/drivers/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../terminals/drivers/tmux.sh"
terminal_columns=${terminal_columns:-80}
# Keys this console can send as Windows would. Wine's terminal console gives the keypad's Enter
# no ENHANCED_KEY flag, so it is no different from Enter here.
erase_keys=(BSpace Left)
line_end_keys=(Enter)

finish_console() { term_stop || true; }

# Starts the program in the terminal, as a program started there: `start_program ARGUMENTS...`.
# The shell stays after the program has ended, so that the screen stays as the program left it;
# the exit status goes to the file "status". The terminal keeps Ctrl+Z for itself unless its
# signals are off: `terminal_signals=off start_program` turns them off first.
start_program() {
  local prelude=""
  [[ ${terminal_signals:-on} == off ]] && prelude="stty -isig; "
  in_terminal "$prelude$(printf '%q ' "$wine" "$program" "$@")"
}

# Starts the program from a command prompt in the terminal: `start_from_prompt TEXT`, where TEXT
# is what is typed after the program's name (redirections, arguments). Wine's terminal console
# takes its keys from the standard input that Wine itself was started with; redirected there,
# the console would have no keyboard. Behind the prompt the console keeps the terminal, and the
# program finds the redirected handles the prompt gives it, as on Windows.
start_from_prompt() {
  in_terminal "$(printf '%q ' "$wine" cmd /c "Z:$program $1")"
}

# in_terminal COMMAND: COMMAND, which ends in Wine's command line, run in the terminal. Wine's
# standard error (the program's, and Wine's own messages) goes to a file, off the screen.
in_terminal() {
  term_start "$terminal_columns" 25 \
    "cd $(printf %q "$work") || exit; $1 2>>wine.err; echo \$? >status; exec sleep 3600"
}

# The screen's 25 lines, without the blanks at the end of each line and of the screen.
screen() { rows_written; }
cursor() { term_cursor; }

# keys KEY...: each a name (Enter, BSpace, Left, Space, Escape, C-z) or a text typed as it is.
keys() {
  local key
  for key in "$@"; do
    case "$key" in
      Enter | BSpace | Left | Space | Escape | C-z) term_key "$key" ;;
      *) term_text "$key" ;;
    esac
  done
}

has_ended() { [[ -s status ]]; }

expect_exit_status() {
  wait_until "the program to end" has_ended
  [[ "$(<status)" == "$1" ]] || fail "exit status $(<status), expected $1"
}

# The terminal stays when the program has gone, as it should.
expect_console_closed() { :; }
screenshot() { :; }
show_console() {
  screen
  echo "--- cursor $(cursor 2>/dev/null || echo '?'); $(if has_ended; then echo "ended with status $(<status)"; else echo "not ended"; fi)"
  show_file_tail "the program's error output, with Wine's messages" "$work/wine.err"
}
