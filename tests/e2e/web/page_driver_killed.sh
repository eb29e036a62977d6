#!/usr/bin/env bash
# The page driver's host and its browser end with the script that plays on the page, however
# that script ends: here it is killed outright in the middle of a scenario, so that no trap of
# its own can stop them.
#
# Usage: page_driver_killed.sh <the game's index.html>   (RECALL_WEB_MODULES: the npm packages)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
page=$(realpath "$1")
test_name="the page driver's script killed"
# shellcheck source=../shared.sh
source "$here/../shared.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/recall-page-killed.XXXXXX")
play_pid=
host_pid=
browser_pid=

# Gone, or a zombie that nobody has reaped yet: either way it runs no more.
process_gone() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ $state == Z ]]
}

describe_failure() {
  echo "---- still running ----"
  ps -o pid=,ppid=,args= -p "${host_pid:-0},${browser_pid:-0}" | cut -c1-160 || true
  show_file_tail "the scenario" "$scratch/play.log"
}

cleanup() {
  # What outlived the script: the host first, whose own stop closes its browser.
  if [[ -n $host_pid ]] && ! process_gone "$host_pid"; then kill -TERM "$host_pid" 2>/dev/null || true; fi
  if [[ -n $browser_pid ]] && ! poll_until process_gone "$browser_pid"; then
    kill -KILL "$browser_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

TMPDIR=$scratch bash "$here/../terminals/play.sh" page "$page" rounds_with_backspace \
  >"$scratch/play.log" 2>&1 &
play_pid=$!

host_started() { host_pid=$(pgrep -P "$play_pid" -f page_host.js); }
browser_started() { browser_pid=$(pgrep -P "$host_pid" | head -n 1); [[ -n $browser_pid ]]; }
first_screen_shown() { compgen -G "$scratch/recall-terminals.*/page.state" >/dev/null; }
wait_until "the page's host" host_started
wait_until "the page's browser" browser_started
wait_until "the page's first screen" first_screen_shown

! process_gone "$play_pid" || fail "the scenario ended before its script could be killed"
kill -KILL "$play_pid"
wait "$play_pid" 2>/dev/null || true

wait_until "the page's host to end with its script" process_gone "$host_pid"
wait_until "the page's browser to end with its host" process_gone "$browser_pid"
echo "passed: the page's host and browser ended with the script"
