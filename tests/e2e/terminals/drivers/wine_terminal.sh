# shellcheck shell=bash
# The Windows game under Wine in a tmux terminal, which Wine makes the console of a program of
# the console subsystem started in it: a console that was there before the game, as a command
# prompt's is. The "recall program" is the game's copy of the console subsystem
# (scripts/console-subsystem-copy.sh); one of the graphical subsystem finds no console here.
# Typed, read, started and stopped as every tmux terminal is (tmux.sh); this driver gives the
# game's start and end in place of play.sh's, with Wine's messages kept off the screen.

# What play.sh sets before it sources a driver.
: "${here:?}" "${recall:?}"
# shellcheck source=tmux.sh
source "$here/drivers/tmux.sh"
use_wine
# What use_wine has from scripts/wine-env.sh.
: "${recall_root:?}" "${wine:?}"
"$recall_root/scripts/wine-prefix.sh"

subsystem=$("$recall_root/scripts/console-subsystem-copy.sh" --subsystem "$recall")
[[ $subsystem == 3 ]] ||
  { echo "$recall is not of the console subsystem: in a terminal it would find no console"; exit 2; }

# The game's exit status and the terminal's settings before and after it, as play.sh keeps them.
# The terminal's signals are off first, as a Windows console has none: Ctrl+Z and Ctrl+C are
# keys the game reads.
start_game() {
  (($# == 0)) || fail "the game under Wine is started with nothing before it and no options: $*"
  columns=80
  lines=25
  cat >"$work/game.sh" <<EOF
cd '$work'
stty -isig
tty >tty.part && mv tty.part tty
stty -g >before
sh -c 'echo \$\$ >pid.part && mv pid.part pid; exec "\$0" "\$@"' '$wine' '$recall' 2>>wine.err
code=\$?
stty -g >after
echo \$code >status.part && mv status.part status
EOF
  term_start "$columns" "$lines" "sh '$work/game.sh'; exec sleep 600"
}

# Wine's console host gives the terminal its settings back, a moment after the game has ended
# and sometimes only after they were recorded: then they have to come back by themselves.
expect_console_as_found() {
  cmp -s "$work/before" "$work/after" ||
    wait_until "the terminal's settings as before the game" terminal_as_found
}

term_describe() { show_file_tail "the game's error output, with Wine's messages" "$work/wine.err"; }
# Wine writes the game's control codes to the terminal as they are, which draws nothing for them.
term_shows_control_glyphs() { return 1; }
