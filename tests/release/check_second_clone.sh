#!/usr/bin/env bash
# Builds the packages a second time, in a copy of these sources at another path (as a second
# clone would be: every file written anew), later, under another time zone and umask, and, when
# run as root, as another user; then compares every file of its build/dist with the first
# build's, byte for byte: the file names, and each file's bytes. Whatever else `make dist`
# comes to make there (packages of another architecture) is compared too.
#
# As root it goes on in that copy, which is then another user's tree, as a player would: `make
# play` and `make install` as root, then each again as the tree's owner, who must still be able
# to build, play and install there.
#
# Usage: check_second_clone.sh <the first build's dist directory>
set -euo pipefail
here=$(dirname "$0")
source "$here/common.sh"
sources=$(realpath "$here/../..")
first=$(realpath "$1")
[[ -f "$first/SHA256SUMS" ]] || fail "no packages in $first"

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-second-clone.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
clone=$work/another/path/to/recall
mkdir -p "$clone"

# The files git knows and those it would add, without what the first build made.
(cd "$sources" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$sources" && xargs -0 cp --parents --no-dereference -t "$clone" --)
# Without git there, the commit the copy is of comes as in the tarball of `git archive`, which
# fills it in, so that a snapshot has the same name in both.
git -C "$sources" archive HEAD cmake/source-commit | tar -xO >"$clone/cmake/source-commit"

as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  owner=nobody
  chown -R "$owner:" "$work/another"
  as_owner=(runuser -u "$owner" --)
fi

started=$(date +%s)
"${as_owner[@]}" env -C "$clone" TZ=Pacific/Kiritimati HOME="$clone" \
  sh -c 'umask 027 && make --no-print-directory dist' >"$work/dist.log" 2>&1 ||
  { tail -n 30 "$work/dist.log"; fail "make dist failed in $clone"; }
echo "second build: $(($(date +%s) - started)) s, in $clone"
second=$clone/build/dist

names_first=$(cd "$first" && find . -type f | LC_ALL=C sort)
names_second=$(cd "$second" && find . -type f | LC_ALL=C sort)
[[ "$names_first" == "$names_second" ]] || fail "the two builds made different files:
$(diff <(echo "$names_first") <(echo "$names_second"))"
differing=0
while IFS= read -r name; do
  if cmp -s "$first/$name" "$second/$name"; then
    echo "same bytes: $(sha256sum "$first/$name" | cut -c 1-16) $name"
  else
    echo "DIFFERENT: $name ($(cmp "$first/$name" "$second/$name" 2>&1 | head -n 1))"
    differing=$((differing + 1))
  fi
done <<<"$names_first"
((differing == 0)) || fail "$differing files differ between the two builds"

# ---- A root install in another user's tree -----------------------------------------------

if [[ $(id -u) -ne 0 ]]; then
  echo "not root: the install by root in another user's tree is not tried"
  exit 0
fi
# The game plays one round from an input that has ended: it ends as a wrong round does.
play_as() {
  local who=$1
  shift
  "$@" make --no-print-directory -C "$clone" play </dev/null >"$work/play.log" 2>&1 ||
    { tail -n 30 "$work/play.log"; fail "make play as $who failed"; }
  grep -q 'I will now quit\.' "$work/play.log" ||
    { tail -n 30 "$work/play.log"; fail "make play as $who did not play the game to its end"; }
}
left_by_root() {
  local left
  left=$(find "$clone" -user 0 | sed -n 1,5p)
  [[ -z "$left" ]] || fail "root's $1 left files of its own in $owner's tree:
$left"
}
play_as root
left_by_root "make play"
play_as "$owner" "${as_owner[@]}"
echo "root's make play in $owner's tree, then $owner's: both played"

make --no-print-directory -C "$clone" install DESTDIR="$work/by-root" >"$work/root.log" 2>&1 ||
  { tail -n 30 "$work/root.log"; fail "make install as root failed"; }
left_by_root "make install"
mkdir "$work/by-owner"
chown "$owner:" "$work/by-owner"
"${as_owner[@]}" make --no-print-directory -C "$clone" install DESTDIR="$work/by-owner" \
  >"$work/owner.log" 2>&1 ||
  { tail -n 30 "$work/owner.log"; fail "make install as $owner failed after root's install"; }
"$here/check_install.sh" "$work/by-owner/usr/local" "$clone/build/native"
echo "root's install in $owner's tree, then $owner's: both installed"
