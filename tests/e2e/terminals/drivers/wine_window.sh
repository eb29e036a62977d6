# shellcheck shell=bash
# The Windows game under Wine in the console window it opens for itself, as when a player
# double-clicks recall.exe, under the virtual display of scripts/wine-display.sh: read and typed
# into by the tests' driver program (RECALL_CONSOLE_DRIVER, console_driver.exe), through the
# Windows tests' own hands on it (../../windows/console_window.sh). The screen is the console's
# window, its rows above the window what can be scrolled back to. The console is the game's: it
# starts and ends with it, so this driver gives the game's start and end in place of play.sh's.

# What play.sh sets before it sources a driver.
: "${here:?}" "${recall:?}"
use_wine
program=$recall
driver=${RECALL_CONSOLE_DRIVER:-}
# shellcheck source=../../windows/console_window.sh
source "$here/../windows/console_window.sh"

term_start() {
  [[ "$1x$2" == 80x25 ]] || fail "the game's own console is 80x25, not $1x$2"
  # shellcheck disable=SC2119 # the size is the console's, not the game's arguments: it has none
  start_program
}
term_stop() {
  # Killed and reaped here, so that the shell does not report the job it killed.
  if [[ -n $game_pid ]]; then
    kill -KILL "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
  fi
  finish_console
}

# The code page's glyphs for the bytes the driver shows as \xHH, as a terminal shows them.
cp437_low='☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼'
as_glyphs() {
  glyphs=$cp437_low perl -CSD -MEncode -pe '
    BEGIN { @low = split //, decode("UTF-8", $ENV{glyphs}) }
    s/\\x([0-9a-f]{2})/my $c = hex $1;
      $c >= 1 && $c < 32 ? $low[$c - 1] : $c == 0x7f ? "\x{2302}" : decode("cp437", chr $c)/ge'
}

window_rows() {
  local y
  for ((y = window_top; y <= window_bottom; y++)); do printf '%s\n' "${rows[y]}"; done
}
term_rows() { read_console && window_rows | as_glyphs; }
term_history() {
  read_console || return 1
  local y
  for ((y = 0; y < window_top; y++)); do printf '%s\n' "${rows[y]}"; done | as_glyphs
}
term_cursor() { read_console && echo "$cursor_x,$((cursor_y - window_top))"; }

term_text() { drive type "$1"; }
# The records a Windows console gives for each key: virtual key, scan code, character,
# control-key state (hexadecimal: 100 ENHANCED_KEY), repeat count.
term_key() {
  case $1 in
    Tab) drive key 9 15 9 0 1 ;;
    F1) drive key 112 59 0 0 1 ;;
    Up) drive key 38 72 0 100 1 ;;
    Home) drive key 36 71 0 100 1 ;;
    DC) drive key 46 83 0 100 1 ;;
    Shift) drive key 16 42 0 0 1 ;;
    Control) drive key 17 29 0 0 1 ;;
    Enter | KPEnter | BSpace | Left | Space | Escape | C-z | C-c) keys "$1" ;;
    ?) drive type "$1" ;;
    *) fail "no key records known for $1" ;;
  esac
}
term_bytes() { fail "a console window is typed key records, not the bytes $1"; }
term_resize() { fail "the game's own console keeps its size here"; }
term_keeps_history() { return 1; }
term_keeps_low_bytes_only() { return 1; }
term_sends_modifiers_alone() { return 0; }
term_describe() { show_console; }

start_game() {
  (($# == 0)) || fail "the game in its own console is started with nothing before it: $*"
  columns=80
  lines=25
  term_start "$columns" "$lines"
}

game_ended() { has_ended; }
game_status() {
  try_drive wait-exit 0 || { echo "not ended"; return 0; }
  echo "$reply"
}
# The console the game opened goes with it, once the driver has left it too: the scenario may
# still read what the game left on it, so that is checked when the scenario is over.
expect_console_as_found() { console_close_owed=true; }
console_close_owed=false
term_done() { if $console_close_owed; then expect_console_closed; fi; }
