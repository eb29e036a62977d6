#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure beside a baseline measured in the same
# run, their ratio, and the target the ratio is held to. The benchmarks must be built first
# (make bench does both). Usage: bench/run.sh [build directory, by default build/bench]
set -euo pipefail

build=${1:-build/bench}
here=$(realpath "$(dirname "$0")")
programs=$build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in reader_bench screen_bench game_bench terminal_bench echo_bench one_line; do
  [[ -x $programs/$program ]] || { echo "$programs/$program is missing: build the bench preset" >&2; exit 1; }
done
[[ -x $build/recall ]] || { echo "$build/recall is missing: build the bench preset" >&2; exit 1; }

# Instructions executed from the process's first instruction (the dynamic loader's, for a
# dynamically linked program) to the entry of the function `stop`, counted by callgrind, which
# dumps the count there, in a directory of its own. Without a terminal the program runs with no
# controlling terminal (setsid), standard input from /dev/null and standard output to a file;
# on one, as a player starts it, on a pseudo-terminal of its own that answers the cursor
# request at once, ended once it has shown its first text.
first_text='Enter the numbers shown'
instructions_until() {
  local where=$1 program=$2 stop=$3 run
  run=$(mktemp -d "$work/run.XXXX")
  local counted=(valgrind --tool=callgrind --callgrind-out-file="$run/profile" --dump-before="$stop"
                 --log-file="$run/valgrind.log" "$program")
  if [[ $where == terminal ]]; then
    (cd "$run" && "$here/on_terminal.py" "$first_text" "${counted[@]}") || exit 1
  else
    (cd "$run" && setsid -w "${counted[@]}" </dev/null >"$run/stdout" 2>"$run/stderr") || true
  fi
  if [[ ! -f $run/profile.1 ]]; then
    echo "start-up: $program never reached $stop; see valgrind's log:" >&2
    cat "$run/valgrind.log" >&2
    exit 1
  fi
  awk '/^summary:/ { print $2 }' "$run/profile.1"
}

# One line of the table, as the benchmark programs print them.
startup_figure() {
  local name=$1 count=$2 baseline=$3 baseline_count=$4
  awk -v name="$name" -v count="$count" -v baseline="$baseline" -v base="$baseline_count" 'BEGIN {
    ratio = count / base
    printf "%s\t%d instructions\t%s\t%d instructions\t%.2f\t<= 2.00\t%s\n",
           name, count, baseline, base, ratio, (ratio <= 2 ? "yes" : "NO")
  }'
}

startup_figures() {
  # The game hands its first text, the first instruction line, to the standard output stream
  # (write_standard_output) when that is no terminal, and shows it on one with the screen's one
  # write (present_screen); the baseline hands its one line to write(2) in write_one_line.
  local game baseline game_count baseline_count
  game=$(realpath "$build/recall")
  baseline=$(realpath "$programs/one_line")
  game_count=$(instructions_until none "$game" 'recall::write_standard_output*')
  baseline_count=$(instructions_until none "$baseline" '*write_one_line*')
  startup_figure "start-up: instructions to the first instruction text, no terminal, $build/recall" \
    "$game_count" "a static program writing one line" "$baseline_count"
  game_count=$(instructions_until terminal "$game" 'recall::platform::present_screen*')
  baseline_count=$(instructions_until terminal "$baseline" '*write_one_line*')
  startup_figure "start-up: the same on a terminal, its cursor request answered" \
    "$game_count" "the same program on a terminal" "$baseline_count"
}

rows=$work/rows
for program in reader_bench screen_bench game_bench terminal_bench echo_bench; do
  echo "running $program" >&2
  "$programs/$program" >>"$rows"
done
echo "counting start-up instructions under callgrind" >&2
startup_figures >>"$rows"
echo "timing the page in Chromium" >&2 && node "$(dirname "$0")/web_bench.js" build/web build/web-npm/node_modules >>"$rows"

# The table, with its columns padded to their widest entry.
awk -F '\t' '
  BEGIN {
    split("Figure|Measured|Baseline|Baseline measured|Ratio|Target|Met", header, "|")
    columns = 7
    for (c = 1; c <= columns; c++) { cell[0, c] = header[c]; width[c] = length(header[c]) }
  }
  {
    rows++
    for (c = 1; c <= columns; c++) {
      cell[rows, c] = $c
      if (length($c) > width[c]) width[c] = length($c)
    }
  }
  function line(r,    c, text) {
    text = "|"
    for (c = 1; c <= columns; c++) text = text sprintf(" %-*s |", width[c], cell[r, c])
    print text
  }
  END {
    line(0)
    rule = "|"
    for (c = 1; c <= columns; c++) { dashes = sprintf("%*s", width[c] + 2, ""); gsub(/ /, "-", dashes); rule = rule dashes "|" }
    print rule
    for (r = 1; r <= rows; r++) line(r)
  }' "$rows"
