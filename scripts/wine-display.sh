#!/usr/bin/env bash
# The virtual display for the tests of the game in a console window of its own, with the Wine
# prefix that runs under it:
#
#   wine-display.sh --start   start Xvfb on a free display and make the prefix afresh under it
#   wine-display.sh --stop    end the prefix's wineserver and that Xvfb
#   wine-display.sh --env     print DISPLAY=... and WINEPREFIX=... for a test to take over
#
# Xvfb is known by the process id it was started with, kept in the state directory; nothing
# else on the machine is touched.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# When the process began, in clock ticks after boot: with its pid, it names one process.
start_time() { awk '{ print $22 }' "/proc/$1/stat" 2>/dev/null || true; }

stop() {
  if [[ -d "$display_prefix" ]]; then
    WINEPREFIX=$display_prefix "$wineserver" -k 2>/dev/null || true
  fi
  if [[ -s "$display_state/xvfb.pid" ]]; then
    local pid
    pid=$(<"$display_state/xvfb.pid")
    # Only the Xvfb this script started: the pid may have been taken by another process since.
    if [[ "$(start_time "$pid")" == "$(cat "$display_state/xvfb.start" 2>/dev/null)" ]]; then
      kill "$pid" 2>/dev/null || true
      for ((tries = 0; tries < 50; tries++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
  fi
  rm -rf "$display_state"
}

start() {
  stop
  mkdir -p "$display_state"
  # A screen far larger than a console window: the window opens at the top left, clear of the
  # pointer at the centre (a pointer over it would queue a mouse record in the console's input).
  setsid Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp \
    5>"$display_state/display" </dev/null >/dev/null 2>"$display_state/xvfb.log" &
  echo $! >"$display_state/xvfb.pid"
  start_time $! >"$display_state/xvfb.start"
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s "$display_state/display" ]] && break
    sleep 0.1
  done
  [[ -s "$display_state/display" ]] || { echo "Xvfb did not start:" >&2; cat "$display_state/xvfb.log" >&2; exit 1; }
  DISPLAY=":$(tr -d '\n' <"$display_state/display")"
  export DISPLAY
  export WINEPREFIX=$display_prefix
  rm -rf "$display_prefix"
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w
  # One wineserver (and one desktop, on this display) for all the tests of the run.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  echo "display $DISPLAY, prefix $WINEPREFIX"
}

case "${1:-}" in
  --start) start ;;
  --stop) stop ;;
  --env)
    [[ -s "$display_state/display" ]] || { echo "no virtual display: run $0 --start" >&2; exit 1; }
    echo "DISPLAY=:$(tr -d '\n' <"$display_state/display")"
    echo "WINEPREFIX=$display_prefix"
    ;;
  *) echo "usage: $0 --start|--stop|--env" >&2; exit 2 ;;
esac
