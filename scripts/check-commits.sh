#!/usr/bin/env bash
# Lists the commits after BASE (a commit, tag or branch) that break the rules of
# docs/contributing.md that a tool can see: a subject longer than 72 characters, and a merge that
# holds a change of its own (its tree is not the plain merge of its parents'). Exit status 1 when it lists
# any.
#
#   scripts/check-commits.sh BASE [HEAD]
set -euo pipefail
base=${1:?usage: check-commits.sh BASE [HEAD]}
head=${2:-HEAD}
found=0
while IFS= read -r commit; do
  subject=$(git log -1 --format=%s "$commit")
  if ((${#subject} > 72)); then
    echo "$(git rev-parse --short "$commit"): subject of ${#subject} characters: $subject"
    found=1
  fi
  # A merge of two parents whose tree is not what merging them gives by itself (conflicts
  # included) holds a change of its own.
  read -r -a parents <<<"$(git rev-list --parents -n 1 "$commit")"
  if ((${#parents[@]} == 3)); then
    merged=$(git merge-tree --write-tree "${parents[1]}" "${parents[2]}" 2>/dev/null | head -n 1) || true
    if [[ $merged != "$(git rev-parse "$commit^{tree}")" ]]; then
      echo "$(git rev-parse --short "$commit"): a merge that is not the plain merge of its parents"
      found=1
    fi
  fi
done < <(git rev-list "$base..$head")
exit "$found"
