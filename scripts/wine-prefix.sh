#!/usr/bin/env bash
# Makes the Wine prefix that all Windows tests of a run share, once: `wine-prefix.sh` creates it
# when it is missing, `wine-prefix.sh --fresh` replaces it (what each `make check` does), and
# `wine-prefix.sh --stop` ends its wineserver (and so every Wine process of this prefix).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

case "${1:-}" in
  --stop)
    if [[ -d "$WINEPREFIX" ]]; then "$wineserver" -k 2>/dev/null || true; fi
    exit 0
    ;;
  --fresh)
    [[ -d "$WINEPREFIX" ]] && { "$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
    ;;
  "") ;;
  *) echo "usage: $0 [--fresh|--stop]" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$WINEPREFIX")"
# Tests run in parallel: the first to get here makes the prefix, the others wait for it.
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f "$WINEPREFIX/.recall-ready" ]]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 9>&-
  "$wineserver" -w 9>&-
  touch "$WINEPREFIX/.recall-ready"
fi
# Keep one wineserver for the whole run instead of one per test; it goes a minute after the
# last Wine process, or at --stop.
"$wineserver" -p60 >/dev/null 2>&1 9>&- || true
