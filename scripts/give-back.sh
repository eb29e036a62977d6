#!/usr/bin/env bash
# Gives what root made or rewrote under a directory back to the directory's owner, when root
# works in someone else's tree (`sudo make install`): otherwise the owner's next build or install
# cannot write the game, ninja's logs or the install manifest again. Does nothing for anyone
# else, or in a tree that is root's own.
#
# Usage: give-back.sh <directory>
set -euo pipefail

directory=$1
[[ $(id -u) -eq 0 && -d "$directory" ]] || exit 0
owner=$(stat -c %u:%g "$directory/..")
[[ "${owner%%:*}" != 0 ]] || exit 0
find "$directory" -user 0 -exec chown --no-dereference "$owner" {} +
