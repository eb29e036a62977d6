#!/usr/bin/env bash
# The Wine loader as the tests start it: with the address space laid out the same in every run.
# Debian 12's loader is linked at a fixed address just below the page Wine must map at 0x7ffe0000
# for every Windows process, and the kernel puts the C heap at a random place up to 1 GiB above
# the loader: by where it can land and how large it is then, about one start in 2,000 puts it on
# that page, and the process dies before its first instruction ("failed to map the shared user
# data: c0000018"), as in one CI run. Without randomisation the heap follows the loader at once.
# Debian 13's and sid's loaders are position-independent; there the setting only makes the runs
# alike.
#
#   wine-loader.sh program.exe [arguments...]
#
# RECALL_WINE_LOADER, set by wine-env.sh, is the loader's path.
exec setarch --addr-no-randomize "${RECALL_WINE_LOADER:?the loader is found by wine-env.sh}" "$@"
