#!/usr/bin/env bash
# Plays one scenario of scenarios.sh in one terminal emulator.
#
# Usage: play.sh <emulator> <the recall program> <scenario>
#   emulator: tmux, screen, xtermjs (drivers/<emulator>.sh), or page: the game's own web page
#     (drivers/page.sh), whose "recall program" is the page's index.html, or wine_terminal: the
#     Windows game under Wine in tmux (drivers/wine_terminal.sh), whose "recall program" is the
#     game's copy of the console subsystem
#   RECALL_RUNNER, when set, is the command the game is started through (an emulator of its CPU)
#
# Every emulator runs on private sockets and directories under one scratch directory, started
# and stopped by this script, so that runs go side by side and need no terminal of their own.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
emulator=$1
recall=$(realpath "$2")
scenario=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-terminals.XXXXXX")
relay="$here/pty_relay.py"
test_name="$emulator, $scenario"

# shellcheck source=../shared.sh
source "$here/../shared.sh"
# shellcheck source=scenarios.sh
source "$here/scenarios.sh"

cleanup() {
  # The game's wrapper first, or it would record the game's end while the files go.
  local process
  for process in "$work/wrapper" "$work/pid" "$work/listener" "$work/probe"; do
    if [[ -s $process ]]; then kill -KILL "$(cat "$process")" 2>/dev/null || true; fi
  done
  # A driver that found its emulator missing ended the script before it defined term_stop.
  if declare -F term_stop >/dev/null; then term_stop || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- What every driver offers ----------------------------------------------------------------
#
#   term_start W H COMMAND   an emulator of W x H running the shell command COMMAND
#   term_stop                the emulator and everything it started are gone
#   term_text TEXT           TEXT typed, character by character
#   term_key NAME            a key typed: Enter BSpace Left Tab F1 Up Home DC C-z C-c Escape
#   term_bytes HEX           the bytes HEX typed, as they are
#   term_resize W H          the emulator's window takes a new size
#   term_rows                the rows on the screen, top to bottom, without trailing blanks
#   term_history             the rows that can be scrolled back to, oldest first
#   term_cursor              the cursor as X,Y, from 0,0 at the top left
#   term_keeps_low_bytes_only  0 when the rows it reads keep only the low byte of each character
#   term_keeps_history       0 when lines already in the scrollback cannot be erased by any
#                            sequence a program can send (printed as what the test cannot show)
# and, where the defaults below do not hold:
#   term_sends_modifiers_alone  0 when a modifier pressed alone reaches the game (a terminal
#                            sends nothing for it, so `press Shift` is nothing there)
#   term_shows_control_glyphs  1 when the game's glyph for a control code (the arrow of Ctrl+Z)
#                            never reaches the screen, nor moves the cursor there
#   term_describe            more of what a failure shows
#   term_done                what is still to be checked once the scenario is over
# A driver whose emulator is the game's console itself (the page) also replaces start_game,
# game_ended, game_status and expect_console_as_found: there is no process to start in it; so
# does one whose game is started another way (under Wine).
term_sends_modifiers_alone() { return 1; }
term_shows_control_glyphs() { return 0; }
term_describe() { :; }
term_done() { :; }

# ---- What a failure shows ---------------------------------------------------------------------

describe_failure() {
  echo "---- screen ----"
  term_rows 2>/dev/null | cat -A || true
  echo "---- cursor $(term_cursor 2>/dev/null || echo '?') ----"
  echo "---- last rows of the scrollback ----"
  term_history 2>/dev/null | tail -n 5 | cat -A || true
  if [[ -s $work/pid ]]; then
    echo "---- the game: $(awk '{ print "state " $3 }' "/proc/$(game_pid)/stat" 2>/dev/null ||
      echo ended) ----"
    stty -a -F "$(game_tty)" 2>/dev/null | sed -n '4,$p' || true
  fi
  if [[ -s $work/relay.log ]]; then
    echo "---- relay ----"
    cat "$work/relay.log"
  fi
  term_describe
}

# Says what this emulator cannot show: the scenario goes on without it.
cannot_show() { echo "not shown by $emulator: $*"; }

# ---- The game in the emulator ----------------------------------------------------------------

# start_game [--size WxH] [--prelude COMMAND] [--relay ARGUMENTS] [--shell]
# The game runs between two records of its terminal's settings, with its process id and exit
# status kept in the scratch directory; then the terminal stays open to be read. --prelude runs
# before it (output that fills the scrollback, say); --relay puts pty_relay.py between the
# emulator and the game; --shell starts an interactive shell with job control instead, at
# whose prompt `sh game.sh` plays the game.
start_game() {
  local size=80x25 prelude=: relay_arguments='' shell=false
  while (($#)); do
    case $1 in
      --size) size=$2 && shift 2 ;;
      --prelude) prelude=$2 && shift 2 ;;
      --relay) relay_arguments=$2 && shift 2 ;;
      --shell) shell=true && shift ;;
      *) fail "start_game: unknown option $1" ;;
    esac
  done
  # A shell with job control makes the game a job itself.
  local job="python3 '$relay' foreground --"
  $shell && job=''
  cat >"$work/game.sh" <<EOF
cd '$work'
echo \$\$ >wrapper
ulimit -c 0
$prelude
tty >tty.part && mv tty.part tty
stty -g >before
sh -c 'echo \$\$ >pid.part && mv pid.part pid; exec \$0 "\$@"' $job ${RECALL_RUNNER:-} '$recall'
code=\$?
stty -g >after
echo \$code >status.part && mv status.part status
EOF
  local command="sh '$work/game.sh'; exec sleep 600"
  if [[ -n $relay_arguments ]]; then
    command="python3 '$relay' relay --log '$work/relay.log' $relay_arguments -- sh '$work/game.sh'; exec sleep 600"
  fi
  if $shell; then
    command="cd '$work' && exec env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
  fi
  columns=${size%x*}
  lines=${size#*x}
  term_start "$columns" "$lines" "$command"
}

# A game in a new emulator, as start_game starts one by default; for scenarios that play more
# than one.
new_game() {
  term_stop || true
  rm -f "$work"/{pid,status,before,after,tty}
  start_game
}

game_pid() { cat "$work/pid"; }
game_tty() { cat "$work/tty"; }
game_started() { [[ -s $work/pid ]]; }
game_ended() { [[ -s $work/status ]]; }
game_running() { kill -0 "$(game_pid)" 2>/dev/null; }
game_stopped() { [[ $(awk '{ print $3 }' "/proc/$(game_pid)/stat" 2>/dev/null) == T ]]; }

terminal_settings() { stty -g -F "$(game_tty)"; }
# The game has the terminal: no echo, no line editing, and no suspend key (which tells its
# settings from those of a shell's line editor).
terminal_in_game_mode() {
  local settings
  settings=$(stty -a -F "$(game_tty)" 2>/dev/null) && grep -qw -- -icanon <<<"$settings" &&
    grep -qw -- -echo <<<"$settings" && grep -q 'susp = <undef>' <<<"$settings"
}
terminal_as_found() { [[ "$(terminal_settings)" == "$(cat "$work/before")" ]]; }

# ---- Reading the screen ----------------------------------------------------------------------

# What a driver that keeps only the low byte of each character reads for TEXT.
low_bytes() { perl -CI -pe 's/([^\x00-\x7f])/chr(ord($1) & 0xff)/ge' <<<"$1"; }

row() { term_rows | sed -n "$(($1 + 1))p"; }
screen_has() { term_rows | grep -qE -- "$1"; }
row_is() { [[ "$(row "$1")" == "$2" ]]; }
row_matches() { [[ "$(row "$1")" =~ $2 ]]; }
cursor_is() { [[ "$(term_cursor)" == "$1" ]]; }
blank_from() { [[ -z "$(term_rows | sed -n "$(($1 + 1)),\$p" | tr -d '\n')" ]]; }
relay_logged() { grep -q -- "$1" "$work/relay.log" 2>/dev/null; }

expect_row() { wait_until "row $1 to read '$2'" row_is "$1" "$2"; }
expect_cursor() { wait_until "the cursor at $1" cursor_is "$1"; }
expect_blank_from() { wait_until "nothing from row $1 down" blank_from "$1"; }

# screen_is LINE...: the screen shows exactly these rows from the top, and nothing below.
screen_is() {
  local expected actual
  expected=$(printf '%s\n' "$@")
  actual=$(term_rows | sed -n "1,$#p")
  [[ $actual == "$expected" ]] && blank_from $#
}

# expect_screen_ends_with LINE...: a full screen whose rows are the last rows of LINE...
expect_screen_ends_with() {
  local all=("$@")
  local shown=("${all[@]: -lines}")
  wait_until "the screen to show the last $lines lines written" screen_is "${shown[@]}"
}

# ---- Typing ----------------------------------------------------------------------------------

type_text() { term_text "$1"; }
press() {
  local key
  for key in "$@"; do
    if [[ $key == Shift || $key == Control ]] && ! term_sends_modifiers_alone; then continue; fi
    term_key "$key"
  done
}

# Waits for the game to read keys: after start-up, and after anything that may be in the way.
await_game_mode() { wait_until "the game's terminal settings" terminal_in_game_mode; }

# Resizes and waits until the game's terminal has the new size.
resize() {
  columns=$1
  lines=$2
  term_resize "$columns" "$lines"
  wait_until "the terminal to be ${columns}x$lines" terminal_sized "$columns" "$lines"
}
terminal_sized() { [[ "$(stty size -F "$(game_tty)")" == "$2 $1" ]]; }

# shellcheck source=drivers/tmux.sh
source "$here/drivers/$emulator.sh"

declare -F "scenario_$scenario" >/dev/null || { echo "no scenario $scenario"; exit 2; }
if [[ $emulator == page || $emulator == wine_terminal ]] &&
  [[ " ${console_scenarios[*]} " != *" $scenario "* ]]; then
  echo "$emulator plays only the scenarios of console_scenarios, not $scenario"
  exit 2
fi
"scenario_$scenario"
term_done
echo "passed: $scenario in $emulator"
