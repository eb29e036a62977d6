#!/usr/bin/env bash
# Plays the README's transcript of a game again, in a real terminal (a detached 80x25 tmux pane
# running a shell), and fails when a line of the README differs from what the game writes.
#
# The transcript is the first fenced block after the line `<!-- transcript -->`. A line
# `[a key: the screen is cleared]` parts it into screens: each is compared, line for line, with
# the whole pane at the moment the game waits for the next key (the last one: when the shell's
# prompt is back). The numbers are the game's own, drawn afresh: each list in the README stands
# for the list the game shows at that point, and each answer typed in the README
# (`Type a number.37`) is typed as it stands for the shown number at its place, the real number
# when the README's answer is right and a wrong one when it is wrong. A typed line that is not
# digits (such as `abc`) is typed as it is and answers nothing. Everything else must be the same
# text exactly.
#
# Usage: readme_transcript.sh <the recall program> <README.md>
set -euo pipefail

game=$(realpath "$1")
readme=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/recall-transcript.XXXXXX")
cleanup() {
  # A driver that found tmux missing ended the script before it defined term_stop.
  if declare -F term_stop >/dev/null; then term_stop || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

test_name="the README's transcript"
describe_failure() {
  echo "---- the pane ----"
  screen | cat -A
}
# shellcheck source=../e2e/shared.sh
source "$here/../e2e/shared.sh"
# shellcheck source=../e2e/terminals/drivers/tmux.sh
source "$here/../e2e/terminals/drivers/tmux.sh"

# ---- The README's screens ------------------------------------------------------------------

clear_marker='[a key: the screen is cleared]'
list_form='^\{([0-9]+)(,[0-9]+)*\}$'
prompt='Type a number.'

awk '
  /^<!-- transcript -->$/ { armed = 1; next }
  armed && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }
' "$readme" >"$work/transcript"
[[ -s "$work/transcript" ]] || fail "no transcript in $readme"

screens=0
current=$work/screen.0
: >"$current"
while IFS= read -r line; do
  if [[ "$line" == "$clear_marker" ]]; then
    screens=$((screens + 1))
    current=$work/screen.$screens
    : >"$current"
  else
    printf '%s\n' "$line" >>"$current"
  fi
done <"$work/transcript"
screens=$((screens + 1))
((screens >= 2)) || fail "the transcript shows no key press"

# ---- The game in a pane ----------------------------------------------------------------------

# The pane's lines without trailing blanks, and without the empty lines below the last text.
screen() { rows_written; }

last_line_is() { [[ "$(screen | tail -n 1)" == "$1" ]]; }
screen_is_complete() {
  local shown
  shown=$(screen)
  [[ "$(head -n 1 <<<"$shown")" == "$first" && "$(tail -n 1 <<<"$shown")" == "$last" ]]
}

# A shell of its own with the game on its PATH, so that the command typed is `recall`.
mkdir "$work/bin"
ln -s "$game" "$work/bin/recall"
term_start 80 25 \
  "cd '$work' && exec env -i PATH='$work/bin:/usr/bin:/bin' HOME='$work' PS1='$ ' sh -i"
wait_until "the shell's prompt" last_line_is '$'

first_line=$(head -n 1 "$work/screen.0")
[[ "$first_line" == '$ recall' ]] ||
  fail "the transcript does not begin with the command: $first_line"
term_text recall
term_key Enter

real_list=()
readme_list=()
for ((index = 0; index < screens; index++)); do
  readme_screen=$work/screen.$index
  expected=$work/expected.$index
  : >"$expected"
  position=0
  while IFS= read -r line; do
    if [[ "$line" == "$prompt"* && $index -gt 0 ]]; then
      typed=${line#"$prompt"}
      if [[ "$typed" =~ ^[0-9]+$ ]]; then
        ((position < ${#readme_list[@]})) || fail "the README answers more numbers than it shows"
        if [[ "$typed" == "${readme_list[position]}" ]]; then
          typed=${real_list[position]}
        elif [[ "$typed" == "${real_list[position]}" ]]; then
          typed=$((typed == 100 ? 1 : typed + 1))
        fi
        position=$((position + 1))
      fi
      term_text "$typed"
      term_key Enter
      line=$prompt$typed
    fi
    printf '%s\n' "$line" >>"$expected"
  done <"$readme_screen"

  # The screen is complete when its last line is there; after a key press, only once the clear
  # has happened too, which the first line tells.
  if ((index < screens - 1)); then
    last='Press any key to clear the screen and start entering the numbers.'
  else
    last='$'
  fi
  first=$(head -n 1 "$expected")
  wait_until "screen $((index + 1)) to begin '$first' and end '$last'" screen_is_complete
  screen >"$work/pane.$index"

  # The list the pane shows stands where the README's list stands.
  readme_list_line=$(grep -E "$list_form" "$readme_screen" | tail -n 1 || true)
  real_list_line=$(grep -E "$list_form" "$work/pane.$index" | tail -n 1 || true)
  if [[ -n "$readme_list_line" && -n "$real_list_line" ]]; then
    sed -i "s/^${readme_list_line}\$/${real_list_line}/" "$expected"
    IFS=, read -r -a readme_list <<<"${readme_list_line//[\{\}]/}"
    IFS=, read -r -a real_list <<<"${real_list_line//[\{\}]/}"
  fi
  if ! cmp -s "$expected" "$work/pane.$index"; then
    echo "FAILED: screen $((index + 1)) of the transcript is not what the game shows"
    diff -u --label README --label game "$expected" "$work/pane.$index" || true
    exit 1
  fi
  if ((index < screens - 1)); then term_key Space; fi
done
echo "the README's transcript of $screens screens is what the game shows"
