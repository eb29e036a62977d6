# shellcheck shell=bash
# GNU screen: a session of its own (private SCREENDIR, no system or user rc), whose client is
# attached to a terminal of the right size given by pty_relay.py: a detached session would be
# 80x24, whatever is asked. Keys go in with `stuff`, the screen comes back by `hardcopy`.

# What play.sh sets before it sources a driver.
: "${here:?}" "${work:?}" "${relay:?}"
command -v screen >/dev/null || { echo "screen is not installed (scripts/setup.sh installs it)"; exit 77; }
# shellcheck source=keys.sh
source "$here/drivers/keys.sh"

screen_dir=$work/screens
mkdir -m 700 "$screen_dir"
# msgwait 0: while screen shows a message it holds the window's output and input back, the
# answer to a cursor query included.
printf '%s\n' 'startup_message off' 'deflogin off' 'msgwait 0' 'msgminwait 0' 'defutf8 on' \
  'defscrollback 2000' >"$work/screenrc"
# Each start has a session of another name, so that no command can reach the one before. A
# client that gets no answer from the server gives up: the test then fails, showing why.
screen_sessions=0
screen_session=
on_screen() {
  SCREENDIR=$screen_dir SYSSCREENRC=/dev/null timeout 10 screen -S "$screen_session" "$@"
}
screen_host_pid=

session_listed() {
  SCREENDIR=$screen_dir timeout 10 screen -ls 2>/dev/null | grep -q "\.$screen_session\s"
}

term_start() {
  [[ -n $screen_copy_form ]] || learn_copy_form
  start_session "$@"
}

start_session() {
  rm -f "$work/screen.control"
  mkfifo "$work/screen.control"
  exec {screen_control}<>"$work/screen.control"
  screen_session=recall$((++screen_sessions))
  SCREENDIR=$screen_dir SYSSCREENRC=/dev/null LANG=C.UTF-8 TERM=xterm \
    python3 "$relay" host --size "$1x$2" --control-fd 3 -- \
    screen -c "$work/screenrc" -S "$screen_session" sh -c "$3" \
    3<&"$screen_control" </dev/null >/dev/null 2>"$work/screen.err" &
  screen_host_pid=$!
  wait_until "the screen session" session_listed
}

term_stop() {
  [[ -n $screen_host_pid ]] || return 0
  on_screen -X quit 2>/dev/null || true
  kill "$screen_host_pid" 2>/dev/null || true
  wait "$screen_host_pid" 2>/dev/null || true
  screen_host_pid=
  local tries=0
  while session_listed && ((++tries < 500)); do sleep 0.02; done
}

# Bytes as octal escapes, which stuff takes as they are (^ and \ in a text would be commands).
stuff_hex() {
  local hex=$1 octal='' i
  for ((i = 0; i < ${#hex}; i += 2)); do octal+=$(printf '\\%03o' "0x${hex:i:2}"); done
  on_screen -X stuff "$octal"
}
term_text() { stuff_hex "$(text_hex "$1")"; }
term_key() {
  local hex
  hex=$(key_hex "$1") || exit 1
  stuff_hex "$hex"
}
term_bytes() { stuff_hex "$1"; }
term_resize() {
  echo "resize $1 $2" >&"$screen_control"
  wait_until "screen's window at $1x$2" screen_sized "$1" "$2"
}

# (X,Y)/(W,H)+history ..., counted from 1.
screen_info() { on_screen -Q info; }
screen_sized() { [[ "$(screen_info)" == *"/($1,$2)"* ]]; }

# hardcopy writes the file from the server, after `-X` has returned. A query sent after it is
# answered once the server has dealt with it, so the file is whole by then.
hardcopy() {
  local file="$work/hardcopy.$BASHPID" info height
  rm -f "$file"
  on_screen -X hardcopy "$@" "$file"
  info=$(screen_info)
  height=${info#*/(*,}
  height=${height%%)*}
  local tries=0
  until [[ -f $file ]]; do
    ((++tries < 200)) || { echo "no hardcopy from screen" >&2; return 1; }
    sleep 0.01
  done
  if [[ ${1:-} == -h ]]; then
    head -n "-$height" "$file"
  else
    cat "$file"
  fi
  rm -f "$file"
}
term_rows() { hardcopy; }
term_history() { hardcopy -h; }
term_cursor() {
  local info x y
  info=$(screen_info)
  x=${info#(}
  x=${x%%,*}
  y=${info#*,}
  y=${y%%)*}
  echo "$((x - 1)),$((y - 1))"
}
# How hardcopy writes a character beyond ASCII: screen 4.9 writes one byte a cell, the low
# byte of its character, and 5.0 the whole character in UTF-8. Learnt before the first session
# of a test, from a glyph of code page 437 that a session of the driver's own puts on its
# screen, U+2192 (e2 86 92, or 92 alone). The rows read are the file as it is, in either form.
screen_copy_form=
learn_copy_form() {
  start_session 20 3 "printf '\\342\\206\\222\\n'; exec sleep 600"
  wait_until "screen's copy of a glyph on its screen" first_row_copied
  local row copied
  row=$(hardcopy | head -n 1)
  copied=$(printf '%s' "$row" | od -An -tx1 | tr -d ' \n')
  term_stop
  case $copied in
    e28692) screen_copy_form=whole && echo "screen's hardcopy writes each character whole" ;;
    92) screen_copy_form=low-byte && echo "screen's hardcopy writes each character's low byte" ;;
    *) fail "screen's copy of U+2192 on its screen is neither that character nor its low" \
      "byte, but the bytes $copied" ;;
  esac
}
first_row_copied() { [[ -n "$(hardcopy | head -n 1)" ]]; }
term_keeps_low_bytes_only() { [[ $screen_copy_form == low-byte ]]; }
# screen copies rows into its scrollback that no sequence can take out again.
term_keeps_history() { return 0; }
