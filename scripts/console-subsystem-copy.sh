#!/usr/bin/env bash
# console-subsystem-copy.sh PROGRAM.exe COPY.exe
#
# COPY becomes PROGRAM with one field changed: the PE header's subsystem, from the graphical
# subsystem (2) to the console subsystem (3). Everything else, its code above all, stays byte for
# byte the same; the header's checksum too, which Windows checks only for drivers and the like.
#
# Why: a program of the graphical subsystem never starts in a console, on Windows or on a Wine
# that does as Windows does, so a test cannot show it a console that was there before it. A
# program of the console subsystem started from a console (a command prompt, or a terminal under
# Wine) starts in that console, as Windows documents, and then finds the console request refused:
# the copy is the shipped program in the one situation that needs a console first.
set -euo pipefail
#
# console-subsystem-copy.sh --subsystem PROGRAM.exe   prints PROGRAM's subsystem (2, 3, ...)
usage() { echo "usage: $0 PROGRAM.exe COPY.exe | $0 --subsystem PROGRAM.exe" >&2; exit 2; }
(($# == 2)) || usage
only_tell=false
[[ $1 != --subsystem ]] || only_tell=true
if $only_tell; then program=$2; else program=$1 copy=$2; fi

# The little-endian unsigned number of COUNT bytes at OFFSET of FILE.
number_at() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' \n'; }
refuse() { echo "$0: $program: $*" >&2; exit 1; }

[[ "$(head -c 2 "$program")" == MZ ]] || refuse "no MZ header"
pe_header=$(number_at "$program" 60 4)
[[ "$(od -An -c -j"$pe_header" -N4 "$program" | tr -d ' ')" == 'PE\0\0' ]] || refuse "no PE header"
# The optional header follows the 4-byte signature and the 20-byte file header; the subsystem
# lies at the same place in it for 32-bit and 64-bit images.
subsystem_offset=$((pe_header + 4 + 20 + 68))
subsystem=$(number_at "$program" "$subsystem_offset" 2)
if $only_tell; then
  echo "$subsystem"
  exit 0
fi
((subsystem == 2)) || refuse "subsystem $subsystem, not the graphical subsystem (2)"

part="$copy.part.$$"
trap 'rm -f "$part"' EXIT
cp "$program" "$part"
printf '\003\000' | dd of="$part" bs=1 seek="$subsystem_offset" conv=notrunc status=none
# The one byte that differs, at the subsystem's place (cmp counts from 1), from 2 to 3.
differences=$(cmp -l "$program" "$part" || true)
[[ "$differences" =~ ^\ *$((subsystem_offset + 1))\ +2\ +3$ ]] ||
  refuse "the copy differs in other bytes than the subsystem's: $differences"
mv "$part" "$copy"
