# shellcheck shell=bash
# Sourced by the fault tests: runs one program in a terminal of its own and looks at what it
# left behind. Each test has a private tmux server on a socket in its own scratch directory, so
# tests run side by side and need no terminal of their own (CI has none).

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/recall-faults.XXXXXX")
socket="$work/tmux.sock"

# Waits are bounded by tries of this many seconds each: 10 s in all, 30 s under Wine.
poll_interval=0.05
poll_tries=200

# No status line: the program gets all 25 rows, as in a console window.
echo 'set -g status off' >"$work/tmux.conf"
on_tmux() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }

cleanup() {
  on_tmux kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -S $socket ]]; then
    echo "--- the terminal shows:" >&2
    on_tmux capture-pane -p >&2 || true
  fi
  exit 1
}

command -v tmux >/dev/null || fail "tmux is needed for these tests"

# start_in_pane DIRECTORY COMMAND: runs the shell command COMMAND in DIRECTORY, in a terminal of
# 80 x 25. The command should `exec` the program under test, so that its process id is the one
# recorded. Afterwards $work holds: pid, status (once it has ended), stty.before, stty.after.
start_in_pane() {
  on_tmux new-session -d -x 80 -y 25 -- bash "$here/in_pane.sh" "$work" "$1" "$2"
  wait_until started
}

started() { [[ -s $work/pid ]]; }
ended() { [[ -s $work/status ]]; }
program_pid() { cat "$work/pid"; }

# wait_until CHECK...: runs CHECK until it succeeds; fails the test when it never does.
wait_until() {
  local tries=0
  until "$@"; do
    ((++tries <= poll_tries)) || fail "gave up waiting for: $*"
    sleep "$poll_interval"
  done
}

# The terminal's text, without the blank lines below the last written one.
screen_text() {
  on_tmux capture-pane -p | awk '{ line[NR] = $0 } length($0) { last = NR }
    END { for (i = 1; i <= last; i++) print line[i] }'
}

screen_shows() { screen_text | grep -qxF -- "$1"; }

# The game has taken the terminal over: its settings no longer edit lines.
terminal_taken() {
  stty -F "$(on_tmux display-message -p '#{pane_tty}')" -a 2>/dev/null | grep -q -- '-icanon'
}

# Also a check that the program is still waiting: it has not ended and its process is there.
still_running() { ! ended && kill -0 "$(program_pid)" 2>/dev/null; }

expect_status() {
  wait_until ended
  local status
  status=$(cat "$work/status")
  [[ $status == "$1" ]] || fail "exit status $status, expected $1"
}

# expect_screen LINE...: the terminal shows exactly these lines, and nothing below them.
expect_screen() {
  local expected actual
  expected=$(printf '%s\n' "$@")
  actual=$(screen_text)
  [[ $actual == "$expected" ]] || fail "the terminal differs from what was expected:
$(diff <(echo "$expected") <(echo "$actual") || true)"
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
    wait_until terminal_settings_as_before
    return 0
  fi
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "the terminal's settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
}

terminal_settings_as_before() {
  [[ "$(stty -F "$(on_tmux display-message -p '#{pane_tty}')" -g 2>/dev/null)" == "$(cat "$work/stty.before")" ]]
}

# use_program PROGRAM: sets how the tests run PROGRAM ($run_program, shell words), and the line
# end of its text files and redirected output ($eol, printf escapes), with the report files'
# expected bytes. A Windows build (.exe) runs under Wine, in the Wine prefix of the test run.
use_program() {
  if [[ $1 == *.exe ]]; then
    windows=true
    # shellcheck source=../../../scripts/wine-env.sh
    source "$here/../../../scripts/wine-env.sh"
    "$recall_root/scripts/wine-prefix.sh"
    run_program="$(printf %q "$wine") $(printf %q "$1")"
    eol='\r\n'
    poll_tries=600
  else
    windows=false
    run_program=$(printf %q "$1")
    eol='\n'
  fi
  machine_report="Fatal run-time error:${eol}A machine-level exception occurred during execution of your program${eol}"
  memory_report="Fatal run-time error:${eol}Your program has run out of memory.${eol}One moment please...${eol}"
}
