#!/usr/bin/env bash
# Runs a Windows program under Wine with no terminal and no standard input, on the virtual
# display of wine-display.sh: the console it asks for is a window of its own, as for a program
# started from the desktop.
#
#   wine-window-run.sh program.exe [arguments...]
#
# The program's standard output and error go to files and are shown here when it has ended.
# The exit status is the program's.
#
# finish is called only as the EXIT trap, which the linter takes for never.
# shellcheck disable=SC2317,SC2329
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
eval "$("$recall_root/scripts/wine-display.sh" --env | sed -e 's/^/export /')"

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/recall-wine-window.XXXXXX")
finish() {
  [[ -f "$run_dir/out" ]] && tr -d '\r' <"$run_dir/out"
  [[ -s "$run_dir/err" ]] && tr -d '\r' <"$run_dir/err" >&2
  rm -rf "$run_dir"
}
trap finish EXIT
trap 'exit 143' HUP INT TERM

status=0
(cd "$run_dir" && exec setsid -w "$wine" "$@" </dev/null >"$run_dir/out" 2>"$run_dir/err") || status=$?
exit "$status"
