#!/usr/bin/env bash
# Runs the game's checks on another Debian release, as a new player following the README would:
# a fresh root file system of that release (mmdebstrap, from the same Debian registry this
# machine uses), a clone of this tree's HEAD in it, and `make` of the named targets there, first
# as root (which installs what the targets need) and then as a user in a clone of the user's
# own. The mounts the tests need are made in mount and process namespaces of its own, so that
# they go with it however it ends, and with them every process the run started; the root file
# system is removed at the end, unless --keep.
#
#   scripts/check-on-debian.sh [--keep] [--dir DIR] RELEASE [TARGET...]
#
# RELEASE is a Debian suite or code name (bookworm, trixie, sid, stable, ...); the targets are
# `check` when none is named. Each run's output is in DIR (by default a new directory under
# /var/tmp), as root.log and user.log; the last lines of a failing one are shown. Needs root and
# mmdebstrap; downloads some 900 packages for `check`.
#
# cleanup is called only as the EXIT trap, which the linter takes for never.
# shellcheck disable=SC2317,SC2329
set -euo pipefail

usage() {
  echo "usage: $0 [--keep] [--dir DIR] RELEASE [TARGET...]" >&2
  exit 2
}
keep=false
dir=
while [[ $# -gt 0 ]]; do
  case $1 in
    --keep) keep=true; shift ;;
    --dir) [[ $# -ge 2 ]] || usage; dir=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ $# -ge 1 ]] || usage
release=$1
shift
targets=("${@:-check}")

[[ $(id -u) -eq 0 ]] || { echo "$0: run it as root (it makes a root file system and mounts)" >&2; exit 1; }
command -v mmdebstrap >/dev/null ||
  { echo "$0: mmdebstrap is missing; as root, run: apt-get install mmdebstrap" >&2; exit 1; }

source_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
commit=$(git -C "$source_tree" rev-parse --short HEAD)
dir=${dir:-$(mktemp -d "${TMPDIR:-/var/tmp}/recall-$release.XXXXXX")}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rootfs=$dir/root
[[ ! -e $rootfs ]] || { echo "$0: $rootfs is there already" >&2; exit 1; }

# The registry this machine's apt uses, or Debian's own when it names none.
registry() {
  local uri
  uri=$(sed -n "s|^URIs: *\([^ ]*/$1\)/*\$|\1|p" /etc/apt/sources.list.d/*.sources 2>/dev/null |
    head -n 1)
  echo "${uri:-http://deb.debian.org/$1}"
}
mirror=$(registry debian)
# A released system takes its updates and security fixes too, as a player's has them. The
# development release's Release file is signed again every few hours; a mirror that is a
# snapshot of it keeps one whose validity has run out, which apt would refuse.
suites=("$mirror")
apt_options=()
case $release in
  sid | unstable) apt_options=(--aptopt='Acquire::Check-Valid-Until "false"') ;;
  experimental) ;;
  *) suites+=("deb $mirror $release-updates main" "deb $(registry debian-security) $release-security main") ;;
esac

# What a Debian system has before anyone follows the README: the README's commands take make,
# and the checks' own clone of the sources takes git; a user to play as needs passwd's useradd,
# and the switch of root below mount's umount (both of priority required: on every Debian).
include=ca-certificates,git,make,passwd,mount

log() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*"; }

cleanup() {
  if ! $keep && [[ -d $rootfs ]]; then
    rm -rf --one-file-system "$rootfs"
  fi
}
trap cleanup EXIT

started=$SECONDS
log "making a $release root file system in $rootfs from $mirror"
mmdebstrap --quiet --variant=apt --include="$include" "${apt_options[@]}" \
  "$release" "$rootfs" "${suites[@]}" >"$dir/mmdebstrap.log" 2>&1 ||
  { tail -n 20 "$dir/mmdebstrap.log"; exit 1; }
# The new system's own os-release, which exists only once it is made.
# shellcheck source=/dev/null
log "made in $((SECONDS - started)) s: $(. "$rootfs/etc/os-release" && echo "$PRETTY_NAME")"

# What only this machine needs to reach the npm registry: certificates of its own beside the
# system's, and npm's settings that name them. A Debian elsewhere has neither, nor needs them.
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$rootfs/usr/local/share/ca-certificates/"
  chroot "$rootfs" update-ca-certificates >/dev/null 2>&1
fi
[[ ! -f /etc/npmrc ]] || cp /etc/npmrc "$rootfs/etc/npmrc"
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"

chroot "$rootfs" useradd --create-home --shell /bin/bash player
git clone --quiet "$source_tree" "$rootfs/root/recall"
git clone --quiet "$source_tree" "$rootfs/home/player/recall"
chroot "$rootfs" chown -R player: /home/player/recall
log "cloned $commit into /root/recall and /home/player/recall"

# One run of make inside the root file system, in mount and process namespaces of its own:
# /proc, /sys and /dev (with /dev/pts and /dev/shm) as the browser, Wine and the terminals need
# them, and no process left behind (all of the namespace's end with its first one, the shell
# here, which also reaps what is orphaned in it). The root file system becomes the namespace's
# root (pivot_root) rather than a chroot: the kernel lets no chrooted process make a user
# namespace, which Chromium's sandbox needs when run as a user.
run_make() {
  local who=$1 tree=$2 home=/root
  shift 2
  [[ $who == root ]] || home=/home/$who
  # shellcheck disable=SC2016 # the script is expanded by the shell inside, from its arguments
  unshare --mount --propagation private --pid --fork -- bash -c '
    set -e
    rootfs=$1 who=$2 home=$3 tree=$4
    shift 4
    mount --bind "$rootfs" "$rootfs"
    mount -t proc proc "$rootfs/proc"
    mount --rbind /sys "$rootfs/sys"
    mount --rbind /dev "$rootfs/dev"
    cd "$rootfs"
    mkdir -p .host
    pivot_root . .host
    cd /
    umount --lazy /.host
    rmdir /.host
    user=()
    [[ $who == root ]] || user=(runuser -u "$who" --)
    "${user[@]}" env -i HOME="$home" LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      make -C "$tree" "$@" </dev/null
  ' run_make "$rootfs" "$who" "$home" "$tree" "$@"
}

status=0
for who in root player; do
  tree=/root/recall
  [[ $who == root ]] || tree=/home/player/recall
  started=$SECONDS
  log "make ${targets[*]} as $who"
  if run_make "$who" "$tree" "${targets[@]}" >"$dir/${who/player/user}.log" 2>&1; then
    log "passed as $who in $((SECONDS - started)) s"
  else
    log "FAILED as $who after $((SECONDS - started)) s; the end of $dir/${who/player/user}.log:"
    tail -n 40 "$dir/${who/player/user}.log"
    status=1
    break
  fi
done
$keep && log "the root file system is kept in $rootfs"
exit $status
