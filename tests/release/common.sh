# shellcheck shell=bash
# Helpers for the checks of installed trees and packages. Sourced, not run.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The version set in the top-level project(), as a configured build tree records it.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# The name the build goes by: the release's version, or a snapshot's name with its commit.
version_name() {
  sed -n 's/^RECALL_VERSION_NAME:INTERNAL=//p' "$1/CMakeCache.txt"
}

# Checks that a changelog as shipped agrees with the name its package goes by: a release's
# name has its dated entry first, a snapshot's (a name with "+" in it) the Unreleased entry.
check_changelog_names() {
  local changelog=$1 name=$2 first
  first=$(grep -m 1 '^## ' "$changelog") || fail "$changelog has no entry"
  if [[ $name == *+* ]]; then
    [[ "$first" == "## Unreleased" ]] ||
      fail "$name is a snapshot's name, but the first entry of its changelog is '$first'"
  else
    [[ "$first" =~ ^"## $name - "[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
      fail "$name is a release's name, but the first entry of its changelog is '$first'"
  fi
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

# Checks a package's README for players: plain text of this version, nothing of the developers'
# README in it (Markdown, make targets, the docs/ folder), none of the source's package marks
# left, and every file it names there in the package: a path with a slash under the package's
# root (an absolute one as installed), a bare name beside the README.
check_player_readme() {
  local readme=$1 root=$2 version=$3
  [[ -f "$readme" ]] || fail "no README for players at $readme"
  local text
  text=$(tr -d '\r' <"$readme")
  [[ "$(head -n 1 <<<"$text")" == "recall $version ("*")" ]] ||
    fail "$readme is not of version $version: $(head -n 1 <<<"$text")"
  if grep -nE '```|\]\(|^#+ |make (play|check)|docs/|^\[[A-Z ]+\] ' <<<"$text"; then
    fail "$readme is not the players' plain text"
  fi
  local name path
  while IFS= read -r name; do
    case $name in
      /*) path=$root$name ;;
      */*) path=$root/$name ;;
      *) path=$(dirname "$readme")/$name ;;
    esac
    [[ -e "$path" ]] || fail "$readme names $name, which its package lacks"
  done < <(grep -oE '(/?[a-z0-9_.-]+/[a-z0-9_./-]*[a-z0-9]|\<(LICENSE|CHANGELOG)(\.[a-z]+)?\>|\<recall\.exe\>)' \
    <<<"$text" | LC_ALL=C sort -u)
}
