#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build in turn, sharing one budget of seconds among them.
#
#   scripts/fuzz.sh [build-dir]        (FUZZ_SECONDS, default 60, is the whole budget)
#
# Each target tests/fuzz/<name>_fuzz.cpp starts from its seeds in tests/fuzz/corpus/<name>/ and
# grows its corpus in <build-dir>/corpus/<name>/; the inputs that fail are kept in
# <build-dir>/artifacts/<name>/. Optional libFuzzer flags for a target, one or more a line, are
# in tests/fuzz/<name>_fuzz.options. Every target runs even when one fails; then the executions
# of each are printed, and the run fails if any target failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/fuzz}" && pwd) || exit 2
budget=${FUZZ_SECONDS:-60}

names=()
for source in "$root"/tests/fuzz/*_fuzz.cpp; do
  names+=("$(basename "$source" _fuzz.cpp)")
done
count=${#names[@]}
if (( count == 0 )); then
  echo "fuzz: no targets in tests/fuzz" >&2
  exit 2
fi

mkdir -p "$build/logs"
failed=()
summary=()
for index in "${!names[@]}"; do
  name=${names[$index]}
  # The remainder of the division goes to the first targets, a second each.
  seconds=$(( budget / count + (index < budget % count ? 1 : 0) ))
  (( seconds < 1 )) && seconds=1
  binary=$build/tests/fuzz/fuzz_$name
  corpus=$build/corpus/$name
  artifacts=$build/artifacts/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus" "$artifacts"
  options=()
  if [[ -f $root/tests/fuzz/${name}_fuzz.options ]]; then
    read -r -a options < <(grep -v '^[[:space:]]*#' "$root/tests/fuzz/${name}_fuzz.options" | tr '\n' ' ')
  fi

  echo "fuzz_$name: ${seconds} s"
  if [[ ! -x $binary ]]; then
    echo "fuzz_$name: $binary is not built" >&2
    failed+=("$name")
    summary+=("$(printf '%-24s %12s  %s' "fuzz_$name" "-" "not built")")
    continue
  fi
  "$binary" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts/" "${options[@]}" "$corpus" "$root/tests/fuzz/corpus/$name" \
    >"$log" 2>&1
  status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if (( status != 0 )); then
    tail -n 60 "$log" >&2
    failed+=("$name")
    verdict="FAILED (status $status, log $log)"
  else
    verdict="ok"
  fi
  summary+=("$(printf '%-24s %12s  %s' "fuzz_$name" "${executions:-?}" "$verdict")")
done

printf '%-24s %12s\n' "target" "executions"
printf '%s\n' "${summary[@]}"
if (( ${#failed[@]} > 0 )); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
