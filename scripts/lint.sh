#!/usr/bin/env bash
# The project's style, kept by tools: every C++ source as .clang-format has it, and every shell
# script free of shellcheck's findings, sourced scripts followed. Run by `make check`; prints
# what differs and fails.
#
# The sources are written so that the clang-format of every supported Debian release (14 to
# 21) gives them as they are; where two releases' tools disagree, the code takes a form they
# agree on (`struct stat found = {};`, not `struct stat found {};`).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What is tracked when there is a repository, what is there otherwise (a source tarball).
tracked() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "$@"
  else
    local pattern
    for pattern in "$@"; do find . -path ./build -prune -o -type f -path "./$pattern" -print; done |
      sed 's#^\./##' | sort
  fi
}

status=0
mapfile -t sources < <(tracked '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint: C++ sources differ from .clang-format (clang-format -i FILE... puts them right)" >&2
  status=1
fi
mapfile -t scripts < <(tracked '*.sh' '.ci/run')
if ! shellcheck -x "${scripts[@]}"; then
  echo "lint: shellcheck found the above" >&2
  status=1
fi
exit "$status"
