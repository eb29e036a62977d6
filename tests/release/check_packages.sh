#!/usr/bin/env bash
# Checks the three packages that `make dist` makes, each from the outside, as the one who
# receives it would look at it:
# - the tarball: the install tree under one top directory, the game static, stripped, playing;
# - the Debian package: its file list, its control fields, lintian with no error or warning,
#   and the game taken out of it playing a round;
# - the Windows zip: exactly its three files, the texts with CR LF line ends, and recall.exe of
#   the graphical subsystem, stripped, the program the Windows build made, with its version
#   resource;
# - in every package, the README for players (check_player_readme in common.sh);
# - SHA256SUMS: the checksums of exactly these packages.
#
# Usage: check_packages.sh <dist directory> <native build tree> <Windows build tree>
set -euo pipefail
here=$(dirname "$0")
source "$here/common.sh"
sources=$(realpath "$here/../..")

dist=$1
native=$2
windows=$3
version=$(version_name "$native")
[[ -n "$version" ]] || fail "no version name in $native"
numbers=$(project_version "$native")

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- The tarball -----------------------------------------------------------------------------

check_tarball() {
  local name=recall-$version-linux-x86_64
  local tarball=$dist/$name.tar.gz
  [[ -f "$tarball" ]] || fail "no $tarball"
  mkdir "$work/tgz"
  tar -xzf "$tarball" -C "$work/tgz"
  [[ "$(ls "$work/tgz")" == "$name" ]] || fail "the tarball's top directory is not $name"
  "$here/check_install.sh" "$work/tgz/$name" "$native"
  # Owned by root, whoever made it.
  if tar -tvzf "$tarball" | grep -v '^[-d][rwx-]\{9\} root/root '; then
    fail "entries of the tarball not owned by root"
  fi
  echo "tarball checked: $tarball"
}

# ---- The Debian package ----------------------------------------------------------------------

control_field() { dpkg-deb --field "$deb" "$1"; }

expect_field() {
  local value
  value=$(control_field "$1")
  [[ "$value" == "$2" ]] || fail "control field $1 is '$value', not '$2'"
}

check_deb() {
  deb=$dist/recall_${version}-1_amd64.deb
  [[ -f "$deb" ]] || fail "no $deb"

  dpkg-deb --contents "$deb" >"$work/deb-contents"
  local paths
  paths=$(awk '$1 !~ /^d/ {print $6}' "$work/deb-contents" | LC_ALL=C sort)
  local expected
  expected=$(printf '%s\n' ./usr/games/recall ./usr/share/man/man6/recall.6.gz \
    ./usr/share/doc/recall/README ./usr/share/doc/recall/copyright \
    ./usr/share/doc/recall/changelog.gz ./usr/share/doc/recall/changelog.Debian.gz \
    ./usr/share/lintian/overrides/recall | LC_ALL=C sort)
  [[ "$paths" == "$expected" ]] || fail "the package holds:
$paths"
  grep -q '^-rwxr-xr-x root/root .* \./usr/games/recall$' "$work/deb-contents" ||
    fail "the game is not root's with mode 755"
  if awk '$1 !~ /^d/ && $6 != "./usr/games/recall"' "$work/deb-contents" |
    grep -v '^-rw-r--r-- root/root '; then
    fail "files not root's with mode 644"
  fi

  expect_field Package recall
  expect_field Version "$version-1"
  expect_field Architecture amd64
  expect_field Section games
  expect_field Priority optional
  [[ "$(control_field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] ||
    fail "the maintainer is no name and address: $(control_field Maintainer)"
  local description
  description=$(control_field Description)
  [[ "$(head -n 1 <<<"$description")" == "number-memory game for one player at a text console" ]] ||
    fail "the synopsis is $(head -n 1 <<<"$description")"
  (($(wc -l <<<"$description") > 3)) || fail "no long description"
  # The game is linked dynamically against exactly these; nothing else may be asked for.
  local depends
  depends=$(control_field Depends | tr ',' '\n' | sed -E 's/^ +//; s/ .*//' | LC_ALL=C sort)
  [[ "$depends" == "$(printf '%s\n' libc6 libgcc-s1 libstdc++6)" ]] ||
    fail "the package depends on: $(control_field Depends)"
  for field in Pre-Depends Recommends Suggests Conflicts Breaks; do
    [[ -z "$(control_field "$field")" ]] || fail "the package has a $field field"
  done
  echo "control: $(control_field Package) $(control_field Version)," \
    "depends on $(control_field Depends)"

  # Lintian, with every finding down to the informational ones listed; an error or a warning
  # fails the check.
  local lintian_status=0
  lintian --display-info --tag-display-limit 0 --fail-on error,warning "$deb" \
    >"$work/lintian" 2>&1 || lintian_status=$?
  grep -v '^running with root privileges' "$work/lintian" | sed 's/^/lintian: /' || true
  [[ $lintian_status == 0 ]] || fail "lintian found errors or warnings (status $lintian_status)"

  dpkg-deb --extract "$deb" "$work/deb"
  local game=$work/deb/usr/games/recall
  elf_stripped "$game" || fail "the packaged game is not stripped"
  ! elf_static "$game" || fail "the packaged game is linked statically"
  ! readelf -S -W "$game" | grep -q ' \.comment ' || fail "the packaged game keeps .comment"
  zcat "$work/deb/usr/share/man/man6/recall.6.gz" |
    grep -q "^\.TH RECALL 6 [0-9-]* \"recall $version\"" ||
    fail "the packaged manual page is not of version $version"
  zcat "$work/deb/usr/share/doc/recall/changelog.gz" >"$work/changelog"
  cmp -s "$work/changelog" "$sources/CHANGELOG.md" || fail "changelog.gz is not CHANGELOG.md"
  check_changelog_names "$work/changelog" "$version"
  # A snapshot's entry goes to no distribution.
  local distribution=unstable
  [[ $version != *+* ]] || distribution=UNRELEASED
  zcat "$work/deb/usr/share/doc/recall/changelog.Debian.gz" | head -n 1 |
    grep -qxF "recall ($version-1) $distribution; urgency=medium" ||
    fail "changelog.Debian.gz is not of $version-1 for $distribution"
  grep -qx 'License: Expat' "$work/deb/usr/share/doc/recall/copyright" ||
    fail "the copyright file names no licence"
  check_player_readme "$work/deb/usr/share/doc/recall/README" "$work/deb" "$version"
  "$here/play_round.sh" "$game"
  echo "Debian package checked: $deb"
}

# ---- The Windows zip -------------------------------------------------------------------------

# Whether every line of a file ends in CR LF, the last one included.
crlf_only() {
  [[ -s "$1" ]] && ! grep -q $'[^\r]$' "$1" && ! grep -q '^$' "$1" &&
    [[ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" == "0d0a" ]]
}

check_zip() {
  local zip=$dist/recall-$version-windows-x86_64.zip
  [[ -f "$zip" ]] || fail "no $zip"
  local names
  names=$(unzip -Z1 "$zip" | LC_ALL=C sort)
  [[ "$names" == "$(printf '%s\n' LICENSE.txt README.txt recall.exe)" ]] || fail "the zip holds:
$names"
  mkdir "$work/zip"
  unzip -q "$zip" -d "$work/zip"

  local text
  for text in README.txt LICENSE.txt; do
    crlf_only "$work/zip/$text" || fail "$text has a line that does not end in CR LF"
  done
  sed 's/\r$//' "$work/zip/LICENSE.txt" | cmp -s - "$sources/LICENSE" || fail "LICENSE.txt is not LICENSE"
  check_player_readme "$work/zip/README.txt" "$work/zip" "$version"

  local exe=$work/zip/recall.exe
  x86_64-w64-mingw32-objdump -p "$exe" >"$work/pe-headers"
  grep -qE '^Subsystem[[:space:]]+00000002' "$work/pe-headers" ||
    fail "recall.exe is not of the graphical subsystem: $(grep '^Subsystem' "$work/pe-headers")"
  # The version resource, as a file's properties show it: decompiled from the program's
  # resources, each string as the build should have written it.
  x86_64-w64-mingw32-windres -J coff -O rc -i "$exe" >"$work/resources.rc" ||
    fail "recall.exe has no resources to read"
  local copyright field expected
  copyright=$(grep -m 1 '^Copyright (c) ' "$sources/LICENSE")
  for field in "ProductName:recall" "ProductVersion:$version" "FileVersion:$version" \
    "FileDescription:recall, a number-memory game" "LegalCopyright:$copyright" \
    "OriginalFilename:recall.exe"; do
    expected="VALUE \"${field%%:*}\", \"${field#*:}\""
    grep -qF "$expected" "$work/resources.rc" ||
      fail "the version resource lacks $expected; it holds:
$(grep VALUE "$work/resources.rc")"
  done
  # Its numbers: the release's, and a fourth that is 1 for a snapshot after it, 0 for the release.
  local fourth=0
  [[ $version != *+* ]] || fourth=1
  grep -qE "^ FILEVERSION ${numbers//./, }, $fourth$" "$work/resources.rc" ||
    fail "the version resource's FILEVERSION is not $numbers.$fourth: $(grep FILEVERSION "$work/resources.rc")"
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -E ' \.debug_'; then
    fail "recall.exe keeps debugging sections"
  fi
  # The Windows build's recall.exe, stripped: the same bytes but for the two fields of the PE
  # header that stripping writes anew, its time stamp (4 bytes at offset 8 of the header) and
  # the image's checksum (4 bytes at offset 88).
  x86_64-w64-mingw32-strip -o "$work/stripped.exe" "$windows/recall.exe"
  local pe
  pe=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
  without_stamps() {
    head -c $((pe + 8)) "$1"
    tail -c +$((pe + 13)) "$1" | head -c 76
    tail -c +$((pe + 93)) "$1"
  }
  cmp -s <(without_stamps "$exe") <(without_stamps "$work/stripped.exe") ||
    fail "recall.exe is not the Windows build's program, stripped"
  echo "recall.exe: $(size_of "$windows/recall.exe") bytes as built, $(size_of "$exe") in the zip"
  echo "Windows zip checked: $zip"
}

check_tarball
check_deb
check_zip
(cd "$dist" && sha256sum --check --strict SHA256SUMS) || fail "the checksums do not match"
listed=$(awk '{print $2}' "$dist/SHA256SUMS" | LC_ALL=C sort)
[[ "$listed" == "$(cd "$dist" && printf '%s\n' recall* | LC_ALL=C sort)" ]] ||
  fail "SHA256SUMS does not list exactly the packages"
