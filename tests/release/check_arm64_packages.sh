#!/usr/bin/env bash
# Checks the arm64 packages that `make dist` makes beside the amd64 ones, each from the outside:
# - the linux-aarch64 tarball: the install tree under one top directory, as the x86-64 one is
#   checked, its game an aarch64 program, static and stripped, playing a round under qemu-user;
# - the arm64 Debian package: the amd64 package's files with the same owners and modes, the same
#   control fields but its architecture (and installed size), lintian with no error or warning,
#   and its game, taken out, an aarch64 program, dynamic and stripped, playing a round under
#   qemu-user with the cross libraries;
# - SHA256SUMS: both listed, with their checksums.
#
# Usage: check_arm64_packages.sh <dist directory> <arm64 build tree>
set -euo pipefail
here=$(dirname "$0")
source "$here/common.sh"

dist=$1
arm64=$2
version=$(version_name "$arm64")
[[ -n "$version" ]] || fail "no version name in $arm64"
# The emulator every aarch64 program of the build is started through, found as the build finds it.
emulator=$("$here/../../scripts/aarch64-emulator.sh") || fail "no aarch64 emulator to play the games"

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-arm64-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

elf_aarch64() { readelf -h "$1" | grep -qE '^ *Machine: +AArch64$'; }

name=recall-$version-linux-aarch64
tarball=$dist/$name.tar.gz
[[ -f "$tarball" ]] || fail "no $tarball"
mkdir "$work/tgz"
tar -xzf "$tarball" -C "$work/tgz"
[[ "$(ls "$work/tgz")" == "$name" ]] || fail "the tarball's top directory is not $name"
elf_aarch64 "$work/tgz/$name/bin/recall" || fail "the tarball's game is not an aarch64 program"
RECALL_RUNNER=$emulator "$here/check_install.sh" "$work/tgz/$name" "$arm64"
if tar -tvzf "$tarball" | grep -v '^[-d][rwx-]\{9\} root/root '; then
  fail "entries of the tarball not owned by root"
fi
echo "tarball checked: $tarball"

deb=$dist/recall_${version}-1_arm64.deb
amd64_deb=$dist/recall_${version}-1_amd64.deb
[[ -f "$deb" ]] || fail "no $deb"
[[ -f "$amd64_deb" ]] || fail "no $amd64_deb to compare the arm64 package with"
# Sizes and times aside: type, mode, owner and path of every entry.
entries() { dpkg-deb --contents "$1" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort; }
diff <(entries "$amd64_deb") <(entries "$deb") >"$work/entries" ||
  fail "the arm64 package's entries differ from the amd64 package's:
$(cat "$work/entries")"
fields() { dpkg-deb --field "$1" | grep -vE '^(Architecture|Installed-Size):'; }
diff <(fields "$amd64_deb") <(fields "$deb") >"$work/fields" ||
  fail "the arm64 package's control fields differ from the amd64 package's:
$(cat "$work/fields")"
[[ "$(dpkg-deb --field "$deb" Architecture)" == arm64 ]] ||
  fail "the package's architecture is $(dpkg-deb --field "$deb" Architecture)"
echo "control: as the amd64 package's, architecture arm64, depends on" \
  "$(dpkg-deb --field "$deb" Depends)"

lintian_status=0
lintian --display-info --tag-display-limit 0 --fail-on error,warning "$deb" \
  >"$work/lintian" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" | sed 's/^/lintian: /' || true
[[ $lintian_status == 0 ]] || fail "lintian found errors or warnings (status $lintian_status)"

dpkg-deb --extract "$deb" "$work/deb"
game=$work/deb/usr/games/recall
elf_aarch64 "$game" || fail "the packaged game is not an aarch64 program"
elf_stripped "$game" || fail "the packaged game is not stripped"
! elf_static "$game" || fail "the packaged game is linked statically"
RECALL_RUNNER="$emulator -L /usr/aarch64-linux-gnu" "$here/play_round.sh" "$game"
echo "Debian package checked: $deb"

# Matched as names, not patterns: a snapshot's name has a "+" in it.
(cd "$dist" && awk -v tarball="$name.tar.gz" -v deb="$(basename "$deb")" \
  '{ file = $2; sub(/^\.\//, "", file) } file == tarball || file == deb' SHA256SUMS |
  sha256sum --check --strict) >"$work/sums" || fail "the checksums do not match:
$(cat "$work/sums")"
(($(wc -l <"$work/sums") == 2)) || fail "SHA256SUMS does not list both arm64 packages"
