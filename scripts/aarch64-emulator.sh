#!/usr/bin/env bash
# Prints the path of a user-mode emulator of 64-bit ARM Linux programs on this machine: the one
# command that the arm64 build's tests, the toolchain file and the package checks start every
# aarch64 program through. Debian's qemu has shipped it as qemu-aarch64-static (qemu-user-static)
# and as qemu-aarch64 (qemu-user, once it was built statically itself), and a machine may have
# either, or both, or a name that is something else. So each candidate is asked to run a static
# aarch64 program, started through it and not by the kernel (no binfmt_misc handler is
# assumed), and the first that runs it as aarch64 Linux does is the one.
#
# Usage: aarch64-emulator.sh [CANDIDATE...]   (names or paths; qemu-aarch64-static and
#                                               qemu-aarch64 when none is given)
# Exit status 1, saying what each candidate did, when none will do.
set -euo pipefail

(($#)) || set -- qemu-aarch64-static qemu-aarch64

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-aarch64-emulator.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A whole static aarch64 Linux program: one loaded segment of the ELF header, its program
# header and three instructions, `mov x0, #42; mov x8, #93; svc #0`, that is exit(42) by
# aarch64's own number for exit (93; on x86-64 that number is another call). Only something
# that runs aarch64 code on Linux's aarch64 system calls ends it with status 42.
program_hex=7f454c460201010000000000000000000200b700010000007800400000000000
program_hex+='4000000000000000000000000000000000000000400038000100000000000000'
program_hex+='0100000005000000000000000000000000004000000000000000400000000000'
program_hex+='840000000000000084000000000000000000010000000000'
program_hex+='400580d2a80b80d2010000d4'
program=
for ((i = 0; i < ${#program_hex}; i += 2)); do program+="\\x${program_hex:i:2}"; done
printf '%b' "$program" >"$work/exit42"
chmod +x "$work/exit42"

tried=()
for candidate in "$@"; do
  path=$(command -v "$candidate") || { tried+=("$candidate: not found"); continue; }
  status=0
  timeout 10 "$path" "$work/exit42" </dev/null >"$work/output" 2>&1 || status=$?
  if ((status == 42)); then
    echo "$path"
    exit 0
  fi
  said=$(head -c 200 "$work/output" | tr '\n' ' ')
  tried+=("$path: ran a static aarch64 program with exit status $status, not 42${said:+ ($said)}")
done
{
  echo "no user-mode aarch64 emulator here (Debian's qemu-user or qemu-user-static has one):"
  printf '  %s\n' "${tried[@]}"
} >&2
exit 1
