#!/usr/bin/env bash
# Says plainly which Debian packages in a directory cannot be installed on the oldest Debian
# release the game supports: dpkg-shlibdeps gives the package the versions of the C and C++
# libraries that the release it was built on has, so a package made on a newer release asks for
# a newer libstdc++6 than the oldest one has, and apt there refuses it. Packages meant for every
# supported release are made on the oldest.
#
# Usage: oldest-release.sh <directory>
#   Prints nothing when every package installs there; otherwise, on standard error, a line for
#   each dependency it cannot meet. It fails only when a package cannot be read.
set -euo pipefail

oldest="Debian 12 (bookworm)"
# The versions that release was published with: a system kept up to date there has these or
# later, so a dependency these meet is met on every installation of it.
declare -A oldest_version=(
  [libc6]=2.36-9
  [libgcc-s1]=12.2.0-14
  [libstdc++6]=12.2.0-14
)

directory=$1
# "name (>= version)"; an entry with alternatives or with no version asks for no newer library.
versioned='^ *([^ |(]+) *\(>= *([^)]+)\) *$'
unmet=()
for package in "$directory"/*.deb; do
  [[ -e $package ]] || continue
  depends=$(dpkg-deb -f "$package" Depends)
  IFS=',' read -ra entries <<<"$depends"
  for entry in "${entries[@]}"; do
    [[ $entry =~ $versioned ]] || continue
    name=${BASH_REMATCH[1]} wanted=${BASH_REMATCH[2]}
    have=${oldest_version[$name]:-}
    if [[ -z $have ]]; then
      unmet+=("$(basename "$package") depends on $name, which is not known to be on $oldest")
    elif ! dpkg --compare-versions "$have" ge "$wanted"; then
      unmet+=("$(basename "$package") needs $name (>= $wanted); $oldest has $have")
    fi
  done
done

((${#unmet[@]} == 0)) && exit 0
{
  echo "These packages do not install on $oldest, the oldest release the game supports:"
  printf '  %s\n' "${unmet[@]}"
  echo "They install on the release they were made on and later ones. Make the packages on"
  echo "$oldest for every supported release."
} >&2
