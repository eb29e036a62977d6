#!/usr/bin/env bash
# Checks a tree installed by `make install`: exactly the game, its manual page and its documents
# where GNUInstallDirs puts them under the prefix, the game stripped and playing, the documents
# as they are in the sources, the README for players, and the manual page of this version.
#
# Usage: check_install.sh <the prefix as installed> <the build tree the game came from>
set -euo pipefail
here=$(dirname "$0")
source "$here/common.sh"
sources=$(realpath "$here/../..")

root=$1
build=$2
version=$(version_name "$build")
[[ -n "$version" ]] || fail "no version name in $build"

expect_files "$root" bin/recall share/man/man6/recall.6 \
  share/doc/recall/README share/doc/recall/LICENSE share/doc/recall/CHANGELOG.md

game=$root/bin/recall
[[ -x "$game" ]] || fail "$game is not executable"
elf_stripped "$game" || fail "$game is not stripped"
elf_static "$game" || fail "$game is not linked statically, as the Linux game is"
built=$(size_of "$build/recall")
installed=$(size_of "$game")
((installed < built)) ||
  fail "the installed game ($installed bytes) is no smaller than the built one ($built bytes)"
echo "the game: $built bytes as built, $installed bytes installed and stripped"

check_player_readme "$root/share/doc/recall/README" "$root" "$version"
for document in LICENSE CHANGELOG.md; do
  cmp -s "$sources/$document" "$root/share/doc/recall/$document" || fail "$document differs"
done
check_changelog_names "$root/share/doc/recall/CHANGELOG.md" "$version"
grep -q "^\.TH RECALL 6 [0-9-]* \"recall $version\"" "$root/share/man/man6/recall.6" ||
  fail "the manual page is not of version $version"

"$here/play_round.sh" "$game"
echo "installed tree checked: $root"
