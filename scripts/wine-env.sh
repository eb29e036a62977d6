# Sourced by the Wine scripts: where Wine is and which prefix the tests share.
# WINEPREFIX may be set by the caller; by default it lives in the Windows build tree.
# What it sets unexported (recall_root, wine, wineserver, display_prefix, display_state) is
# for the scripts that source it: scripts/wine-*.sh and tests/e2e/shared.sh.
# shellcheck shell=bash disable=SC2034
recall_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Wine's loader and server are wherever the installed packages put them, which is not the same
# from one Debian release to the next (/usr/lib/wine/wine64 beside a wineserver wrapper; later
# /usr/lib/x86_64-linux-gnu/wine/wine beside wineserver itself), so they are looked up in the
# packages' file lists first, and on the PATH for a Wine that is no Debian package. The 64-bit
# loader is the one: the programs under test are 64-bit.
find_wine_loader() {
  local package file
  if command -v dpkg-query >/dev/null 2>&1; then
    for package in wine64 wine; do
      while IFS= read -r file; do
        [[ -f $file && -x $file ]] && { echo "$file"; return 0; }
      done < <(dpkg-query -L "$package" 2>/dev/null | grep -E '/wine/wine(64)?$' | sort -r)
    done
  fi
  for file in wine64 wine; do
    command -v "$file" && return 0
  done
  return 1
}

find_wineserver() {
  local beside
  for beside in wineserver wineserver64; do
    [[ -x ${1%/*}/$beside ]] && { echo "${1%/*}/$beside"; return 0; }
  done
  command -v wineserver
}

RECALL_WINE_LOADER=$(find_wine_loader) || { echo "no Wine is installed (the wine64 package has it)" >&2; return 1; }
export RECALL_WINE_LOADER
wineserver=$(find_wineserver "$RECALL_WINE_LOADER") ||
  { echo "no wineserver beside $RECALL_WINE_LOADER or on the PATH" >&2; return 1; }
# Every Wine process of the tests is started through this, for the reason it gives.
wine=$recall_root/scripts/wine-loader.sh

export WINEPREFIX=${WINEPREFIX:-$recall_root/build/windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop integration and no prompt to install Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}

# The tests in a console window of the program's own run under a virtual display, in a prefix of
# their own: a prefix's desktop keeps the display of the first Wine process started in it.
display_prefix=$recall_root/build/windows/wine-prefix-display
display_state=$recall_root/build/windows/wine-display
