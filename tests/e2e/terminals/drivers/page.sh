# shellcheck shell=bash
# The game's page in headless Chromium (../web/page_host.js under node). The page is the game's
# console itself: there is no command to run in it, no terminal settings, no signals, and its
# console is 80 x 25 whatever the window. So this driver also gives the game's start and end as
# the page has them, in place of play.sh's: the game starts with the page, and the end is what
# the page says outside its console, with the new game it offers. It plays the scenarios that
# scenarios.sh lists in `console_scenarios`.

# What play.sh sets before it sources a driver.
: "${here:?}" "${work:?}" "${recall:?}"
command -v node >/dev/null || { echo "node is not installed (scripts/setup.sh installs it)"; exit 1; }
[[ -n ${RECALL_WEB_MODULES:-} && -d $RECALL_WEB_MODULES/puppeteer-core ]] ||
  { echo "puppeteer-core is not in RECALL_WEB_MODULES (scripts/setup.sh web installs it)"; exit 1; }
# shellcheck source=keys.sh
source "$here/drivers/keys.sh"

state_file=$work/page.state
# shellcheck source=state_file.sh
source "$here/drivers/state_file.sh"
page_host_pid=

term_start() {
  [[ "$1x$2" == 80x25 ]] || fail "the page's console is 80x25, not $1x$2"
  rm -f "$work/page.input" "$state_file"{,.end,.log}
  mkfifo "$work/page.input"
  # This script holds the only writer: should it be killed outright, the host reads the end of
  # its input and closes its browser. (A copy of the writer in the host would keep it waiting.)
  exec {page_input}<>"$work/page.input"
  node "$here/../web/page_host.js" "$recall" "$state_file" <"$work/page.input" {page_input}>&- \
    2>"$work/page.err" &
  page_host_pid=$!
  wait_until "the page" test -s "$state_file"
  state_size_is 80 25 || fail "the page's console is not 80x25"
}

term_stop() {
  [[ -n $page_host_pid ]] || return 0
  kill "$page_host_pid" 2>/dev/null || true
  wait "$page_host_pid" 2>/dev/null || true
  page_host_pid=
  exec {page_input}>&-
}

term_text() { echo "text $(text_hex "$1")" >&"$page_input"; }
term_key() { echo "key $1" >&"$page_input"; }
term_bytes() { fail "the page is typed keys, not the bytes $1"; }
term_resize() { fail "the page's console keeps its size"; }
term_keeps_history() { return 1; }
term_keeps_low_bytes_only() { return 1; }
term_sends_modifiers_alone() { return 0; }

term_describe() {
  show_file_tail "the page's log" "$state_file.log"
  show_file_tail "the page's host" "$work/page.err"
}

start_game() {
  (($# == 0)) || fail "the page starts its game with nothing before it and no options: $*"
  columns=80
  lines=25
  term_start "$columns" "$lines"
}

game_ended() { [[ -s $state_file.end ]]; }

# The exit status, from the page's own words.
game_status() {
  local said
  said=$(head -n 1 "$state_file.end")
  case $said in
    "The game has ended.") echo 0 ;;
    "The game has ended (exit status "*").") said=${said#*status }; echo "${said%).}" ;;
    *) echo "unknown: the page says '$said'" ;;
  esac
}

expect_console_as_found() {
  grep -qx "new game offered" "$state_file.end" || fail "the page offers no new game"
}
