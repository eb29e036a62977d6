#!/usr/bin/env bash
# Fails when the given code holds a fused multiply-add (aarch64's fmadd, fmsub, fnmadd, fnmsub,
# fmla and fmls; x86-64's vfmadd family), naming the function and the instruction. One rounding
# where the source has two gives other bits on some inputs than on a processor without it.
#
# Usage: no_fused_multiply_add.sh <objdump for the target (GNU or LLVM)> <archive or object>...
set -euo pipefail
objdump=$1
shift

"$objdump" --disassemble --demangle --no-show-raw-insn "$@" | awk -F '\t' '
  /^[0-9a-f]+ <.*>:$/ { function_name = $0; sub(/^[0-9a-f]+ /, "", function_name); sub(/:$/, "", function_name); next }
  /^ *[0-9a-f]+: *\t/ {
    ++instructions
    split($2, words, " ")
    if (words[1] ~ /^(v?fn?m(add|sub)[0-9a-z]*|fml[as])$/) {
      print "fused multiply-add in " function_name ": " $2 " " $3
      ++fused
    }
  }
  END {
    if (instructions == 0) { print "no instructions disassembled"; exit 1 }
    printf "%d instructions, %d of them fused multiply-adds\n", instructions, fused
    exit fused > 0
  }'
