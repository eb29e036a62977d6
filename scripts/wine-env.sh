# Sourced by the Wine scripts: where Wine is and which prefix the tests share.
# WINEPREFIX may be set by the caller; by default it lives in the Windows build tree.
recall_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=${WINEPREFIX:-$recall_root/build/windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop integration and no prompt to install Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}

# The tests in a console window of the program's own run under a virtual display, in a prefix of
# their own: a prefix's desktop keeps the display of the first Wine process started in it.
display_prefix=$recall_root/build/windows/wine-prefix-display
display_state=$recall_root/build/windows/wine-display
