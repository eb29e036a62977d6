# shellcheck shell=bash
# The console the program opens for itself, as when a player double-clicks recall.exe: Wine
# under a virtual display (scripts/wine-display.sh) opens a real console window for it. The
# program is started with no terminal and no standard streams; a driver of our own
# (console_driver.exe) attaches to its console, reads it and types key records into it.
# Sourced by windows_e2e.sh, after it has set $work, $program, $driver and $scenario, and by
# play.sh's wine_window driver, which sets the same; both have called use_wine first. What it
# sets at the top (own_console, the keys) is for them.
# shellcheck disable=SC2034
: "${work:?}" "${program:?}" "${scenario:?}" "${recall_root:?}" "${wine:?}" "${wait_seconds:?}"

own_console=true
erase_keys=(BSpace Left)
# The keypad's Enter carries ENHANCED_KEY on Windows: the line editor takes it as the code 284.
line_end_keys=(Enter KPEnter)

[[ -n "${driver:-}" ]] || { echo "the window console needs the driver program" >&2; exit 2; }
eval "$("$recall_root/scripts/wine-display.sh" --env | sed -e 's/^/export /')"
screenshots="$recall_root/build/windows/screenshots"
# The driver's own waits keep to the test's deadline; an answer to any command is given up on
# half as long again after it (the longest commands are those waits), still inside the test's
# CTest timeout, so that a driver that hangs fails the test with what it saw.
driver_wait_ms=$((wait_seconds * 1000))
driver_answer_seconds=$((wait_seconds * 3 / 2))

game_pid=""
driver_pid=""
attribute_runs=()

finish_console() {
  if [[ -n "$game_pid" ]]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [[ -n "$driver_pid" ]]; then
    # The end of its commands ends the driver.
    exec {to_driver}>&-
    local tries
    for ((tries = 0; tries < 50; tries++)); do
      kill -0 "$driver_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$driver_pid" 2>/dev/null || true
    wait "$driver_pid" 2>/dev/null || true
  fi
  return 0
}

# Starts the program in its working directory, from a copy of its own there, so that its
# process, and its console window (titled with the program's path), are this test's alone.
# `setsid` leaves it without a terminal; as the script's background job it is no process group
# leader, so setsid runs the program in this very process and $! is the program's.
start_program() {
  local copy
  copy="$work/$(basename "$program")"
  cp "$program" "$copy"
  windows_path="Z:${copy//\//\\}"
  setsid -w "$wine" "$copy" "$@" </dev/null >/dev/null 2>"$work/program.err" &
  game_pid=$!
  # The driver's pipes are named, not a coprocess's: the screen is read in pipelines and command
  # substitutions too, which a coprocess's descriptors do not reach.
  mkfifo "$work/driver.in" "$work/driver.out"
  "$wine" "$driver" <"$work/driver.in" >"$work/driver.out" 2>"$work/driver.err" &
  driver_pid=$!
  exec {to_driver}>"$work/driver.in" {from_driver}<"$work/driver.out"
  drive attach "$windows_path"
}

# drive COMMAND...: one command to the driver; its answer line is in $reply, without "ok".
# Anything but "ok" fails the test.
drive() {
  try_drive "$@" || fail "the driver answered \"$reply\" to: $*"
}

try_drive() {
  [[ -n "$driver_pid" ]] || { reply="no driver"; return 1; }
  echo "$*" >&"$to_driver" || { reply="the driver has gone"; return 1; }
  IFS= read -r -t "$driver_answer_seconds" -u "$from_driver" reply || { reply="no answer"; return 1; }
  [[ "$reply" == ok* ]] || return 1
  reply=${reply#ok}
  reply=${reply# }
}

# read_driver_lines ARRAY COUNT: the next COUNT lines of the driver's answer, one a row of the
# buffer, into ARRAY.
read_driver_lines() {
  local -n lines_read=$1
  local y line
  lines_read=()
  for ((y = 0; y < $2; y++)); do
    IFS= read -r -u "$from_driver" line
    lines_read+=("$line")
  done
}

# Reads the whole buffer: `rows` (bytes outside 32..126 and the backslash as \xHH) and the
# numbers of its header: buffer_width, buffer_height, cursor_x, cursor_y, window_top,
# window_bottom, attribute.
read_console() {
  try_drive screen || return 1
  read -r buffer_width buffer_height cursor_x cursor_y window_top window_bottom attribute <<<"$reply"
  read_driver_lines rows "$buffer_height"
}

# The rows of the window, without the empty ones below the last written one.
screen() {
  read_console || return 1
  local y last=$window_top
  for ((y = window_top; y <= window_bottom; y++)); do
    [[ -n "${rows[y]}" ]] && last=$y
  done
  for ((y = window_top; y <= last; y++)); do
    printf '%s\n' "${rows[y]}"
  done
}

cursor() { read_console && echo "$cursor_x,$cursor_y"; }

# `attribute_runs` set to the attributes of every row of the buffer, each row as runs:
# "0f*80", or "0f*66 07*14".
read_attributes() {
  drive attributes
  read_driver_lines attribute_runs "$reply"
}

# keys KEY...: each a name or a text typed as it is. The records are those a Windows console
# gives for the key: virtual key, scan code, character, control-key state, repeat count.
keys() {
  local key
  for key in "$@"; do
    case "$key" in
      Enter) drive key 13 28 13 0 1 ;;
      KPEnter) drive key 13 28 13 100 1 ;;  # ENHANCED_KEY
      BSpace) drive key 8 14 8 0 1 ;;
      Left) drive key 37 75 0 100 1 ;;      # ENHANCED_KEY, no character
      Space) drive type " " ;;
      Escape) drive key 27 1 27 0 1 ;;
      C-z) drive key 90 44 26 8 1 ;;        # LEFT_CTRL_PRESSED
      C-c) type_ctrl_c ;;
      *) drive type "$key" ;;
    esac
  done
}

# Ctrl+C reaches a program as the character 3 only while its console's input is in mode 0, as
# it is during the game's key reads and its pause; in any other mode the console takes it for an
# interrupt. So it is typed only once the input is in mode 0; the caller has waited for what was
# typed before to be shown, so that the game is waiting for a key, not between two reads.
type_ctrl_c() {
  try_drive wait-input-mode "$driver_wait_ms" 0 || fail "the console's input never went into mode 0"
  drive key 67 46 3 8 1                 # LEFT_CTRL_PRESSED
}

has_ended() { try_drive wait-exit 0; }

expect_exit_status() {
  try_drive wait-exit "$driver_wait_ms" || fail "the program did not end: $reply"
  [[ "$reply" == "$1" ]] || fail "exit code $reply, expected $1"
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [[ $status == "$1" ]] || fail "the Wine process ended with status $status, expected $1"
}

# The X window of the program's console: its title is the program's path.
x_window() {
  # Through the environment: awk would take the path's backslashes in -v for escapes.
  xwininfo -root -tree 2>/dev/null |
    title="\"$windows_path\":" awk 'index($0, ENVIRON["title"]) { print $1 }'
}

# Once the program has ended and the driver has left its console too, the window goes.
expect_console_closed() {
  drive detach
  try_drive wait-window-gone "$driver_wait_ms" || fail "the console window is still there after the exit"
  wait_until "the display to lose the window \"$windows_path\"" no_x_window
}

no_x_window() { [[ -z "$(x_window)" ]]; }

# screenshot NAME: the console window as a picture, build/windows/screenshots/SCENARIO-NAME.png.
# The window is painted a little after the console's contents change, so the picture is taken
# once two looks a tenth of a second apart are the same (the blinking cursor can keep them from
# ever being the same for long; then the last look is taken). A picture is for a person to look
# at; the checks are made on the console's contents.
screenshot() {
  local id tries stable=0
  id=$(x_window)
  [[ -n "$id" ]] || fail "no window \"$windows_path\" on the display to take a picture of"
  for ((tries = 0; tries < 20 && stable < 1; tries++)); do
    xwd -silent -display "$DISPLAY" -id "$id" >"$work/shot.xwd" || fail "no picture of the window"
    if [[ -f "$work/shot.previous" ]] && cmp -s "$work/shot.xwd" "$work/shot.previous"; then
      ((++stable))
    else
      stable=0
    fi
    mv "$work/shot.xwd" "$work/shot.previous"
    sleep 0.1
  done
  mkdir -p "$screenshots"
  convert xwd:"$work/shot.previous" "$screenshots/$scenario-$1.png" || fail "no picture of the window"
  rm -f "$work/shot.previous"
}

show_console() {
  if read_console 2>/dev/null; then
    echo "buffer ${buffer_width}x$buffer_height, cursor ($cursor_x, $cursor_y), window rows" \
      "$window_top-$window_bottom, attribute $attribute; the window shows:"
    local y
    for ((y = window_top; y <= window_bottom; y++)); do printf '%3d|%s\n' "$y" "${rows[y]}"; done
  else
    echo "(the console cannot be read: $reply)"
  fi
  if [[ -n "$game_pid" ]]; then
    if kill -0 "$game_pid" 2>/dev/null; then
      echo "--- the program is still running"
    else
      local status=0
      wait "$game_pid" || status=$?
      echo "--- the program's Wine process ended with status $status"
    fi
  fi
  # Wine writes its messages to the standard error of the process they concern.
  show_file_tail "the program's error output, with Wine's messages" "$work/program.err"
  show_file_tail "the driver's error output, with Wine's messages" "$work/driver.err"
}
