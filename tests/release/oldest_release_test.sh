#!/usr/bin/env bash
# scripts/oldest-release.sh against small packages whose dependencies are made up: which of them
# it says cannot install on the oldest supported release.
set -euo pipefail
here=$(dirname "$0")
source "$here/common.sh"
script=$(realpath "$here/../../scripts/oldest-release.sh")

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-oldest-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each case: a name, the Depends field, and the part of the report it must give (empty: none).
cases=(
  "as made on Debian 12|libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)|"
  "the oldest release's own version|libstdc++6 (>= 12.2.0-14)|"
  "as made on Debian 13|libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 13)|needs libstdc++6 (>= 13); Debian 12 (bookworm) has 12.2.0-14"
  "a newer C library|libc6 (>= 2.38)|needs libc6 (>= 2.38)"
  "a library it knows nothing of|libfoo1 (>= 1.0)|depends on libfoo1, which is not known"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name depends expected <<<"$entry"
  dir=$work/case && rm -rf "$dir" && mkdir -p "$dir/pkg/DEBIAN"
  printf '%s\n' "Package: probe" "Version: 1.0" "Architecture: all" "Maintainer: t <t@t>" \
    "Depends: $depends" "Description: probe" >"$dir/pkg/DEBIAN/control"
  dpkg-deb -Zgzip --root-owner-group --build "$dir/pkg" "$dir/probe_1.0_all.deb" >/dev/null
  report=$("$script" "$dir" 2>&1) && status=0 || status=$?
  if [[ -z $expected ]]; then
    [[ -z $report && $status == 0 ]] && continue
  else
    [[ $report == *"$expected"* && $status == 0 ]] && continue
  fi
  echo "$name: Depends: $depends; status $status, report:"
  echo "${report:-(none)}"
  failures=$((failures + 1))
done
((failures == 0)) || fail "$failures of ${#cases[@]} cases"
echo "${#cases[@]} cases"
