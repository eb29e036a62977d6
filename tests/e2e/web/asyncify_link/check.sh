#!/usr/bin/env bash
# The link of a program with functions left out of Asyncify (src/platform/web/asyncify_link.js),
# run with this Emscripten on a small program: an entry that leaves a function out links; a name
# not in the program, a function Asyncify would not have instrumented, and a pattern that
# matches none of those fail the link and name the entry.
# Usage: check.sh NODE ASYNCIFY_LINK_JS EMXX PROGRAM_CPP WORK_DIRECTORY
set -uo pipefail
node=$1 launcher=$2 emxx=$3 program=$4 work=$5
mkdir -p "$work"
"$emxx" -O0 -c "$program" -o "$work/program.o" || { echo "FAILED: the program did not compile"; exit 1; }

failures=0
link() {
  local list=$1
  rm -f "$work/program.js" "$work/program.wasm"
  "$node" "$launcher" "$emxx" -O0 -sASYNCIFY "$work/program.o" "-sASYNCIFY_REMOVE=$list" \
    -o "$work/program.js" >"$work/link.log" 2>&1
}

links() {
  local list=$1
  if ! link "$list"; then
    echo "FAILED: the link with $list failed; it said:"; cat "$work/link.log"; failures=$((failures + 1))
  elif [[ ! -s $work/program.wasm ]]; then
    echo "FAILED: the link with $list wrote no program"; failures=$((failures + 1))
  fi
}

refuses() {
  local list=$1 entry=$2
  if link "$list"; then
    echo "FAILED: the link with $list succeeded; it said:"; cat "$work/link.log"; failures=$((failures + 1))
  elif ! grep -qF "'$entry' in ASYNCIFY_REMOVE leaves nothing out" "$work/link.log"; then
    echo "FAILED: the link with $list failed without naming '$entry'; it said:"
    cat "$work/link.log"; failures=$((failures + 1))
  elif [[ -e $work/program.wasm || -e $work/program.js ]]; then
    echo "FAILED: the link with $list failed but left its program behind"; failures=$((failures + 1))
  fi
}

links "['format_through_pointer']"
links "['format_*']"
refuses "['format_through_pointer','no_such_function']" no_such_function
refuses "['add_one']" add_one
refuses "['format_through_pointer','nothing_*']" 'nothing_*'

[[ $failures -eq 0 ]] && echo "the link refuses every entry that leaves nothing out"
exit $((failures > 0))
