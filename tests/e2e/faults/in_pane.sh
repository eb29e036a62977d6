# shellcheck shell=bash
# Runs inside the test's terminal: the program under test between two records of the
# terminal's settings, with the terminal's name, its process id and exit status kept for the
# test. Then holds the terminal open, so that the test can still read what it shows.
# Arguments: the test's scratch directory, which holds the shell command in "command"; the
# directory to run it in.
work=$1
directory=$2
command=$(<"$work/command")

tty >"$work/tty"
stty -g >"$work/stty.before"
cd "$directory" || exit
(
  echo "$BASHPID" >"$work/pid.part" && mv "$work/pid.part" "$work/pid"
  eval "$command"
)
status=$?
stty -g >"$work/stty.after"
# The status comes last: the test takes it as the sign that everything else is there.
echo "$status" >"$work/status.part" && mv "$work/status.part" "$work/status"
exec sleep 3600
