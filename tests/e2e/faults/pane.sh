# shellcheck shell=bash
# Sourced by the fault tests: runs one program in a terminal of its own and looks at what it
# left behind. Each test has a private tmux server (../terminals/drivers/tmux.sh) on a socket in
# its own scratch directory, so tests run side by side and need no terminal of their own (CI has
# none).
#
# What use_program sets (run_program, run_program_output_redirected, the report files' bytes)
# is for the fault scripts that source this, each using what it needs.
# shellcheck disable=SC2034

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/recall-faults.XXXXXX")
# The script and its arguments but the program's path, which is the build's.
test_name="$(basename "$0" .sh)${2:+ ${*:2}}"
# shellcheck source=../shared.sh
source "$here/../shared.sh"

cleanup() {
  # A driver that found tmux missing ended the script before it defined term_stop.
  if declare -F term_stop >/dev/null; then term_stop || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Under Wine the program's error output, and with it Wine's own messages, go to a file: in the
# terminal they would be on the screen the test reads.
describe_failure() {
  if [[ -n ${tmux_server_pid:-} ]]; then
    echo "--- the terminal shows (cursor at $(term_cursor 2>/dev/null || echo '?')):"
    term_rows || true
  fi
  if [[ -s $work/status ]]; then
    echo "--- the program ended with status $(cat "$work/status")"
  elif [[ -s $work/pid && ${windows:-false} == false ]]; then
    echo "--- the program's process: $(describe_process)"
  fi
  if [[ ${windows:-false} == true && -e $work/wine.err ]]; then
    show_file_tail "the program's error output, with Wine's messages" "$work/wine.err"
  fi
}

# shellcheck source=../terminals/drivers/tmux.sh
source "$here/../terminals/drivers/tmux.sh"

# start_in_pane DIRECTORY COMMAND: runs the shell command COMMAND in DIRECTORY, in a terminal of
# 80 x 25. The command should `exec` the program under test, so that its process id is the one
# recorded. Afterwards $work holds: tty, pid, status (once it has ended), stty.before,
# stty.after. The command goes by a file: the terminal's shell would have to parse it again.
start_in_pane() {
  printf '%s' "$2" >"$work/command"
  term_start 80 25 "bash '$here/in_pane.sh' '$work' '$1'"
  wait_until "the program to start" started
}

started() { [[ -s $work/pid ]]; }
ended() { [[ -s $work/status ]]; }
program_pid() { cat "$work/pid"; }

# The terminal's text, without the blank lines below the last written one.
screen_text() { rows_written; }
pane_tty() { cat "$work/tty"; }

screen_shows() { screen_text | grep -qxF -- "$1"; }

# The game has taken the terminal over: its settings no longer edit lines.
terminal_taken() {
  stty -F "$(pane_tty)" -a 2>/dev/null | grep -q -- '-icanon'
}

# Also a check that the program is still waiting: it has not ended and its process is there.
still_running() { ! ended && kill -0 "$(program_pid)" 2>/dev/null; }

# The program is asleep waiting for input: in a read(2) of its terminal, or in a poll(2) with no
# time limit (the game waits for a key so, beside the descriptor a continue wakes it through,
# and reads only once the key is there). Only a key (or a signal) can end that wait. Seen in
# /proc/PID/syscall, which names the call a sleeping process is in and its arguments (a running
# one shows "running"); a read's descriptor must lead to the pane's terminal, directly or as
# /dev/tty. The calls' numbers are the system headers'.
read_call_number=
poll_call_number=
ppoll_call_number=
blocked_reading_terminal() {
  if [[ -z $read_call_number ]]; then
    local numbers
    numbers=$(printf '#include <sys/syscall.h>\nSYS_read SYS_poll SYS_ppoll\n' | cpp -P - | tail -n 1)
    read -r read_call_number poll_call_number ppoll_call_number <<<"$numbers"
  fi
  local pid call first _second third target
  pid=$(program_pid)
  read -r call first _second third _ 2>/dev/null <"/proc/$pid/syscall" || return 1
  # With no time limit: poll's is -1, ppoll's a null pointer.
  [[ $call == "$poll_call_number" && ($third == 0xffffffff || $third == 0xffffffffffffffff) ]] &&
    return 0
  [[ $call == "$ppoll_call_number" && $third == 0x0 ]] && return 0
  [[ $call == "$read_call_number" && $first == 0x* ]] || return 1
  target=$(readlink "/proc/$pid/fd/$((first))" 2>/dev/null) || return 1
  [[ $target == /dev/tty || $target == "$(pane_tty)" ]]
}

# What the program's process is doing, for a failure: its state and the call it is in.
describe_process() {
  local pid
  pid=$(program_pid)
  echo "state $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || echo gone)," \
    "in the call $(cat "/proc/$pid/syscall" 2>/dev/null || echo "(unknown)")"
}

expect_status() {
  wait_until "the program to end" ended
  local status
  status=$(cat "$work/status")
  [[ $status == "$1" ]] || fail "exit status $status, expected $1"
}

# expect_screen LINE...: the terminal shows exactly these lines, and nothing below them. The
# program's last lines can reach the terminal after its end has been recorded, so they are
# waited for.
screen_text_is() { [[ "$(screen_text)" == "$1" ]]; }
expect_screen() {
  local expected
  expected=$(printf '%s\n' "$@")
  poll_until screen_text_is "$expected" || fail "the terminal differs from what was expected:
$(diff <(echo "$expected") <(screen_text) || true)"
}

# expect_file_bytes FILE TEXT: FILE holds exactly the bytes of TEXT (printf escapes).
expect_file_bytes() {
  [[ -f $1 ]] || fail "$1 was not written"
  local expected="$work/expected.bytes"
  # shellcheck disable=SC2059  # TEXT is a printf format on purpose
  printf "$2" >"$expected"
  cmp -s "$expected" "$1" || fail "$1 holds other bytes:
$(od -c "$1" | head -20)"
}

# expect_file_ends FILE TEXT: the last bytes of FILE are those of TEXT (printf escapes).
expect_file_ends() {
  local expected="$work/expected.end"
  # shellcheck disable=SC2059  # TEXT is a printf format on purpose
  printf "$2" >"$expected"
  tail -c "$(wc -c <"$expected")" "$1" | cmp -s "$expected" - ||
    fail "$1 ends in other bytes: $(tail -c 16 "$1" | od -c)"
}

expect_no_file() { [[ ! -e $1 ]] || fail "$1 exists and should not"; }

expect_terminal_settings_restored() {
  [[ -s $work/stty.after ]] || fail "the terminal's settings were not recorded afterwards"
  # Under Wine the terminal is put back by Wine's console host, which leaves a moment after the
  # program has ended, sometimes only after the settings were recorded: then they have to come
  # back by themselves.
  if [[ $windows == true ]] && ! cmp -s "$work/stty.before" "$work/stty.after"; then
    wait_until "the terminal's settings as before" terminal_settings_as_before
    return 0
  fi
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "the terminal's settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
}

terminal_settings_as_before() {
  [[ "$(stty -F "$(pane_tty)" -g 2>/dev/null)" == "$(cat "$work/stty.before")" ]]
}

# use_program PROGRAM: sets how the tests run PROGRAM ($run_program, shell words, and
# $run_program_output_redirected for a command that sends its standard output to a file), and the line
# end of its text files and redirected output ($eol, printf escapes), with the report files'
# expected bytes. A Windows build (.exe) runs under Wine, in the Wine prefix of the test run.
use_program() {
  if [[ $1 == *.exe ]]; then
    windows=true
    use_wine
    # What use_wine has from scripts/wine-env.sh.
    : "${recall_root:?}" "${wine:?}"
    "$recall_root/scripts/wine-prefix.sh"
    run_program="$(printf %q "$wine") $(printf %q "$1") 2>>$(printf %q "$work/wine.err")"
    # With its standard output a file, Wine draws the terminal's console on its standard error,
    # which must then stay the terminal, and its messages off, or they would be on the screen.
    # So must be the Wayland client library's: with no display, the desktop process that the
    # first program of a prefix starts tries a Wayland driver where Wine has one, and the library
    # says on that standard error that it finds no Wayland session. The driver is kept out.
    run_program_output_redirected="env WINEDEBUG=-all WINEDLLOVERRIDES=$(printf %q "$WINEDLLOVERRIDES;winewayland.drv=d") $(printf %q "$wine") $(printf %q "$1")"
    eol='\r\n'
  else
    windows=false
    run_program=$(printf %q "$1")
    run_program_output_redirected=$run_program
    eol='\n'
  fi
  machine_report="Fatal run-time error:${eol}A machine-level exception occurred during execution of your program${eol}"
  memory_report="Fatal run-time error:${eol}Your program has run out of memory.${eol}One moment please...${eol}"
}
