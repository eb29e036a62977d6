#!/usr/bin/env bash
# Runs a Windows program under Wine inside a terminal of its own (a detached tmux session on a
# private socket, driven as the tests drive every tmux terminal: tests/e2e/terminals/drivers/
# tmux.sh), so that it has a console: Wine makes the terminal the console of a program
# of the console subsystem (one of the graphical subsystem starts in none, as on Windows; Wine
# 8.0 still gave it the terminal's). CTest uses this as the emulator of the cross build.
#
#   wine-run.sh program.exe [arguments...]
#
# The program's standard output and error go to files and are shown here when it has ended;
# standard input is the terminal. The exit status is the program's.
#
# finish is called only as the EXIT trap, which the linter takes for never.
# shellcheck disable=SC2317,SC2329
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
"$recall_root/scripts/wine-prefix.sh"

timeout_seconds=${RECALL_WINE_TIMEOUT:-600}
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/recall-wine.XXXXXX")

finish() {
  # A driver that found tmux missing ended the script before it defined term_stop.
  if declare -F term_stop >/dev/null; then term_stop || true; fi
  [[ -f "$run_dir/out" ]] && tr -d '\r' <"$run_dir/out"
  [[ -s "$run_dir/err" ]] && tr -d '\r' <"$run_dir/err" >&2
  rm -rf "$run_dir"
}
trap finish EXIT
trap 'exit 143' HUP INT TERM

work=$run_dir
# shellcheck source=../tests/e2e/terminals/drivers/tmux.sh
source "$recall_root/tests/e2e/terminals/drivers/tmux.sh"

command=$(printf '%q ' "$wine" "$@")
term_start 80 25 "cd $(printf %q "$PWD") || exit; $command >$(printf %q "$run_dir/out") 2>$(printf %q "$run_dir/err"); echo \$? >$(printf %q "$run_dir/status")"

deadline=$((SECONDS + timeout_seconds))
until [[ -s "$run_dir/status" ]]; do
  if ((SECONDS >= deadline)); then
    echo "wine-run: $1 did not end within ${timeout_seconds}s" >&2
    exit 124
  fi
  sleep 0.1
done
status=$(<"$run_dir/status")
exit "$status"
