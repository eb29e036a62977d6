# shellcheck shell=bash
# The screen as a file that an emulator of ours rewrites (by rename) after every change:
# "cursor X,Y", "size W H", "history N", the N rows that can be scrolled back to, then the rows
# of the screen. The drivers that read it set `state_file`.
: "${state_file:?}"

state_history_rows() {
  local state n
  state=$(cat "$state_file")
  n=${state#*history }
  n=${n%%$'\n'*}
  echo "$n"
}

term_rows() { tail -n "+$((4 + $(state_history_rows)))" "$state_file"; }
term_history() {
  local n
  n=$(state_history_rows)
  ((n == 0)) || sed -n "4,$((3 + n))p" "$state_file"
}
term_cursor() { sed -n '1s/^cursor //p' "$state_file"; }
state_size_is() { grep -qx "size $1 $2" "$state_file"; }
