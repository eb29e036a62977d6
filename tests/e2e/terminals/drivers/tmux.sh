# shellcheck shell=bash
# tmux: a server of its own on a private socket, with one detached window.

command -v tmux >/dev/null || { echo "tmux is not installed (scripts/setup.sh installs it)"; exit 77; }

tmux_socket=$work/tmux.sock
printf '%s\n' 'set -g status off' 'set -g history-limit 2000' >"$work/tmux.conf"
on_tmux() { tmux -S "$tmux_socket" -f "$work/tmux.conf" "$@"; }

term_start() { on_tmux new-session -d -x "$1" -y "$2" "$3"; }
term_stop() { on_tmux kill-server 2>/dev/null; }
term_text() { on_tmux send-keys -l -- "$1"; }
# The key names are tmux's own.
term_key() { on_tmux send-keys "$1"; }
term_bytes() { on_tmux send-keys -H $(sed 's/../& /g' <<<"$1"); }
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
