# Helpers for the checks of installed trees and packages. Sourced, not run.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The version set in the top-level project(), as a configured build tree records it.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# Whether an ELF file has lost its symbol table and its debugging sections.
elf_stripped() {
  ! readelf -S -W "$1" | grep -qE ' \.(symtab|debug_[a-z_]+) '
}

# Whether an ELF program asks for no dynamic loader.
elf_static() {
  ! readelf -l -W "$1" | grep -q 'INTERP'
}

# The regular files under a directory, as paths relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

expect_files() {
  local root=$1
  shift
  local expected actual
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(files_under "$root")
  [[ "$actual" == "$expected" ]] || fail "the files under $root are:
$actual
not:
$expected"
}

size_of() { stat -c %s "$1"; }
