#!/usr/bin/env bash
# The name a build goes by (cmake/release-name.cmake), which every package, the manual page and
# recall.exe carry:
# - from changelogs and versions made up for each case: a dated first entry is a release of
#   exactly the project's version; "Unreleased" first is a snapshot of the newest release below
#   it, named with its commit; every disagreement between the two fails, saying what it is;
# - this build tree: the name it was configured with is the one its sources and commit give;
# - a clone's history (one made up, and this one where git has it): a dated first entry is
#   the commit that dated it, since a later commit would make other bytes under its name;
# - the tarball of `git archive`, with no git in it, goes by the same name as the clone.
#
# Usage: release_name_test.sh <build tree>
set -euo pipefail
here=$(dirname "$0")
source "$here/common.sh"
sources=$(realpath "$here/../..")
build=$1
module=$sources/cmake/release-name.cmake

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-release-name.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- Made-up changelogs ----------------------------------------------------------------------

commit=0123456789abcdef0123456789abcdef01234567
commit_time=1798879271 # 2027-01-02 08:41:11 UTC

# name_of_file CHANGELOG VERSION [COMMIT COMMIT_TIME]: what the module prints ("name date
# epoch"), or "fails: <its message>".
name_of_file() {
  local output
  if output=$(cmake -DCHANGELOG="$1" -DVERSION="$2" -DCOMMIT="${3:-}" -DCOMMIT_TIME="${4:-}" \
    -P "$module" 2>"$work/errors"); then
    echo "$output"
  else
    echo "fails: $(tr -s ' \n' ' ' <"$work/errors")"
  fi
}

# The same of a changelog's entries given as text (printf's %b escapes).
name_of() {
  printf '# Changelog\n\n%b' "$1" >"$work/CHANGELOG.md"
  shift
  name_of_file "$work/CHANGELOG.md" "$@"
}

failures=0
expect() {
  local case=$1 actual=$2 expected=$3
  # shellcheck disable=SC2053 # what is expected may be a pattern
  if [[ "$actual" == $expected ]]; then
    echo "ok: $case: $actual"
  else
    echo "FAILED: $case: got '$actual', expected '$expected'"
    failures=$((failures + 1))
  fi
}

released='## 1.1.0 - 2026-12-25\n\n- Something.\n\n## 1.0.0 - 2026-12-24\n\n- First.\n'
unreleased="## Unreleased\n\n- Something new.\n\n$released"

expect "a dated first entry of the project's version is its release" \
  "$(name_of "$released" 1.1.0 "$commit" "$commit_time")" "1.1.0 2026-12-25 1798156800"
expect "a dated first entry of another version than the project's" \
  "$(name_of "$released" 1.2.0 "$commit" "$commit_time")" \
  "fails: *first entry is the release of 1.1.0, but project() sets 1.2.0*"
expect "a release that names an older entry than the first" \
  "$(name_of "$released" 1.0.0)" "fails: *first entry is the release of 1.1.0, but project() sets 1.0.0*"
expect "an undated first entry is a snapshot named with its commit's time and hash" \
  "$(name_of "$unreleased" 1.1.0 "$commit" "$commit_time")" \
  "1.1.0+git20270102.084111.0123456789ab 2027-01-02 1798879271"
expect "an undated first entry with the next version set already" \
  "$(name_of "$unreleased" 1.2.0 "$commit" "$commit_time")" \
  "fails: *project() sets 1.2.0, but the newest release in * is 1.1.0*"
expect "a snapshot whose commit is unknown" \
  "$(name_of "$unreleased" 1.1.0)" "1.1.0+unknown 2026-12-25 1798156800"
expect "a commit that is no full hash" \
  "$(name_of "$unreleased" 1.1.0 0123456 "$commit_time")" "fails: *40 hexadecimal digits*"
expect "an Unreleased entry below a release" \
  "$(name_of "## 1.1.0 - 2026-12-25\n\n## Unreleased\n\n## 1.0.0 - 2026-12-24\n" 1.1.0)" \
  "fails: *\"## Unreleased\" is neither*"
expect "a first entry that is neither" \
  "$(name_of "## 1.2.0 (coming)\n\n$released" 1.1.0)" "fails: *\"## 1.2.0 (coming)\" is neither*"
expect "two entries of one version" \
  "$(name_of "## 1.1.0 - 2026-12-26\n\n$released" 1.1.0)" "fails: *two entries of 1.1.0*"
expect "no release at all" "$(name_of "## Unreleased\n\n- Soon.\n" 1.1.0)" \
  "fails: *no release under*"

# ---- A release's commit ----------------------------------------------------------------------

# Whether the HEAD of a clone whose changelog begins with a dated entry is the commit that
# dated it (the last that touched that heading): "HEAD", or the hash of the release's commit
# that HEAD has gone past. Past it, a commit makes other bytes under the release's name, and
# must open an "## Unreleased" entry above it.
release_commit() {
  local clone=$1 first dated
  first=$(git -C "$clone" show HEAD:CHANGELOG.md | grep -m 1 '^## ')
  dated=$(git -C "$clone" log -1 --format=%H -G"^$first\$" -- CHANGELOG.md)
  if [[ $dated == "$(git -C "$clone" rev-parse HEAD)" ]]; then
    echo HEAD
  else
    echo "past ${dated:-no commit}"
  fi
}

# A history made up for it: changes, the release, then one more change.
history=$work/history
git init -q "$history"
commit_as_tester() {
  git -C "$history" add -A
  git -C "$history" -c user.name=tester -c user.email=tester@example.org commit -q -m "$1"
}
printf '# Changelog\n\n## Unreleased\n\n- New.\n\n## 1.0.0 - 2026-12-24\n' >"$history/CHANGELOG.md"
commit_as_tester "work after 1.0.0"
sed -i 's/^## Unreleased$/## 1.1.0 - 2026-12-25/' "$history/CHANGELOG.md"
commit_as_tester "release 1.1.0"
release=$(git -C "$history" rev-parse HEAD)
expect "the release's own commit" "$(release_commit "$history")" "HEAD"
echo "a fix" >"$history/fix.txt"
commit_as_tester "a change after the release, its entry still dated"
expect "a commit past the release, its entry still dated" "$(release_commit "$history")" \
  "past $release"
printf '# Changelog\n\n## Unreleased\n\n- A fix.\n\n## 1.1.0 - 2026-12-25\n\n- New.\n\n## 1.0.0 - 2026-12-24\n' \
  >"$history/CHANGELOG.md"
commit_as_tester "changelog opened again"
sed -i 's/^## Unreleased$/## 1.1.1 - 2026-12-26/' "$history/CHANGELOG.md"
commit_as_tester "release 1.1.1"
expect "the next release's own commit" "$(release_commit "$history")" "HEAD"

# ---- This build tree and this clone --------------------------------------------------------

name=$(version_name "$build")
version=$(project_version "$build")
[[ -n "$name" && -n "$version" ]] || fail "no version name in $build"
first=$(grep -m 1 '^## ' "$sources/CHANGELOG.md")
in_git=false
if git -C "$sources" rev-parse --show-toplevel >/dev/null 2>&1 &&
  [[ "$(realpath "$(git -C "$sources" rev-parse --show-toplevel)")" == "$sources" ]]; then
  in_git=true
fi

if [[ $first == "## Unreleased" ]]; then
  if $in_git; then
    # shellcheck disable=SC2046 # the hash and the time, two words
    expected=$(name_of_file "$sources/CHANGELOG.md" "$version" \
      $(git -C "$sources" log -1 --format='%H %ct'))
    expect "this build tree, of this clone's HEAD (configured since the last commit?)" "$name" \
      "${expected%% *}"
  else
    expect "this build tree, a snapshot" "$name" "$version+*"
  fi
else
  expect "this build tree, a release" "$name" "$version"
  if $in_git; then
    expect "this clone's HEAD is the commit that dated $version's entry" \
      "$(release_commit "$sources")" "HEAD"
  fi
fi

if $in_git && git -C "$sources" cat-file -e HEAD:cmake/source-commit 2>/dev/null; then
  # The tarball of HEAD's commit, configured as a packager would, with no git in it to ask.
  mkdir -p "$work/tarball/build"
  git -C "$sources" archive HEAD | tar -x -C "$work/tarball"
  git -C "$sources" show HEAD:CHANGELOG.md >"$work/head-changelog"
  # shellcheck disable=SC2046 # the hash and the time, two words
  from_clone=$(name_of_file "$work/head-changelog" "$(git -C "$sources" show HEAD:CMakeLists.txt |
    sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p')" $(git -C "$sources" log -1 --format='%H %ct'))
  cmake -S "$work/tarball" -B "$work/tarball/build" -G Ninja -DRECALL_TESTS=OFF \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the tarball does not configure"; }
  expect "the tarball of HEAD goes by the name the clone gives HEAD" \
    "$(version_name "$work/tarball/build")" "${from_clone%% *}"
fi

((failures == 0)) || fail "$failures cases"
