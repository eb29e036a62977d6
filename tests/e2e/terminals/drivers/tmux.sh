# shellcheck shell=bash
# tmux: a server of its own on a private socket, with one detached window. Every script that
# plays in a tmux terminal goes through these functions (play.sh, posix_e2e.sh, the failure
# reports' pane.sh, the README's transcript, the Windows game on a terminal's console, and
# scripts/wine-run.sh), so there is one way to start, size, type into, read and stop it. The
# script that sources this sets `work`, a scratch directory of its own, first.

: "${work:?}"
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/setup.sh installs it)"; exit 77; }

tmux_socket=$work/tmux.sock
tmux_server_pid=
printf '%s\n' 'set -g status off' 'set -g history-limit 2000' >"$work/tmux.conf"
on_tmux() { tmux -S "$tmux_socket" -f "$work/tmux.conf" "$@"; }

# The server's pid comes back in the answer to the command that started it, so it is known even
# when COMMAND ends at once and the server with it.
term_start() {
  tmux_server_pid=$(on_tmux new-session -d -P -F '#{pid}' -x "$1" -y "$2" "$3")
}

# The server is stopped by its pid, as kill-server would (tmux takes SIGTERM for it), and is
# waited for, so that a server started next on the same socket never meets it. It is not this
# shell's child: once it is a zombie it is gone for us.
term_stop() {
  local pid=$tmux_server_pid tries
  tmux_server_pid=
  [[ -n $pid ]] || return 0
  tmux_server_alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((tries = 0; tries < 200; tries++)); do
    tmux_server_alive "$pid" || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}
tmux_server_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ $stat == "$1 (tmux"*") "[^Z]* ]]
}

term_text() { on_tmux send-keys -l -- "$1"; }
# The key names are tmux's own.
term_key() { on_tmux send-keys "$1"; }
# The bytes come as one string of hex digits; tmux takes each byte as a word of its own.
term_bytes() {
  local bytes=() i
  for ((i = 0; i < ${#1}; i += 2)); do bytes+=("${1:i:2}"); done
  on_tmux send-keys -H "${bytes[@]}"
}
term_resize() { on_tmux resize-window -x "$1" -y "$2"; }
term_rows() { on_tmux capture-pane -p; }
term_history() {
  local size
  size=$(on_tmux display -p '#{history_size}')
  ((size == 0)) || on_tmux capture-pane -p -S "-$size" -E -1
}
term_cursor() { on_tmux display -p '#{cursor_x},#{cursor_y}'; }
term_keeps_history() { return 1; }
term_keeps_low_bytes_only() { return 1; }
