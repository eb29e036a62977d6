#!/usr/bin/env bash
exec env WINEDEBUG=-all /usr/lib/wine/wine64 "$@"
