# shellcheck shell=bash
# What the game in a terminal and the game with its streams redirected have in common: the texts
# it writes, the wait for its first list, and how its end is checked. The script that sources
# this defines `work` (where the game's exit status and the terminal's settings before and after
# it are recorded), `fail`, `wait_until`, `screen_has` and `game_ended`.

first_lines=(
  "Enter the numbers shown without including the braces or thecommas."
  "Press enter after each number."
)
any_key_line="Press any key to clear the screen and start entering the numbers."
prompt="Type a number."
complaint="A number is expected - try again"

await_list() { wait_until "the invitation to press a key" screen_has "^$any_key_line\$"; }

# After the game's end: its exit status, and the terminal's settings as they were found.
expect_end() {
  local status=$1
  wait_until "the game to end" game_ended
  [[ "$(cat "$work/status")" == "$status" ]] || fail "exit status $(cat "$work/status"), not $status"
  cmp -s "$work/before" "$work/after" ||
    fail "terminal settings changed: $(cat "$work/before") became $(cat "$work/after")"
}
