# shellcheck shell=bash
# xterm.js in headless mode (xtermjs/host.js under node), over a terminal from pty_relay.py. The
# emulator writes its whole state to a file after every change; keys and resizes go to it as
# lines on its standard input.

# What play.sh sets before it sources a driver.
: "${here:?}" "${work:?}" "${relay:?}"
xtermjs_modules=${RECALL_XTERMJS_MODULES:-$here/../../../build/xtermjs/node_modules}
[[ -d $xtermjs_modules/@xterm/headless ]] ||
  { echo "@xterm/headless is not in $xtermjs_modules (scripts/setup.sh installs it)"; exit 77; }
command -v node >/dev/null || { echo "node is not installed (scripts/setup.sh installs it)"; exit 77; }
# shellcheck source=keys.sh
source "$here/drivers/keys.sh"

state_file=$work/xtermjs.state
# shellcheck source=state_file.sh
source "$here/drivers/state_file.sh"
xtermjs_pid=

term_start() {
  rm -f "$work/xtermjs.input" "$state_file"
  mkfifo "$work/xtermjs.input"
  # This script holds the only writer: should it be killed outright, the emulator reads the end
  # of its input and ends, and its terminal with it. (A copy of the writer in it would keep it.)
  exec {xtermjs_input}<>"$work/xtermjs.input"
  node "$here/xtermjs/host.js" "$xtermjs_modules" "$state_file" "$1" "$2" "$relay" \
    -- sh -c "$3" <"$work/xtermjs.input" {xtermjs_input}>&- 2>"$work/xtermjs.err" &
  xtermjs_pid=$!
  wait_until "xterm.js to start" test -s "$state_file"
}

term_stop() {
  [[ -n $xtermjs_pid ]] || return 0
  kill "$xtermjs_pid" 2>/dev/null || true
  wait "$xtermjs_pid" 2>/dev/null || true
  xtermjs_pid=
  exec {xtermjs_input}>&-
}

term_text() { echo "keys $(text_hex "$1")" >&"$xtermjs_input"; }
term_key() {
  local hex
  hex=$(key_hex "$1") || exit 1
  echo "keys $hex" >&"$xtermjs_input"
}
term_bytes() { echo "keys $1" >&"$xtermjs_input"; }
term_resize() {
  echo "resize $1 $2" >&"$xtermjs_input"
  wait_until "xterm.js at $1x$2" state_size_is "$1" "$2"
}

term_keeps_history() { return 1; }
term_keeps_low_bytes_only() { return 1; }
