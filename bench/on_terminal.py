#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of 80 x 25 of its own, as a player's terminal would: it
answers every cursor position request at once (row 1, column 1) and takes in everything else.

It returns once the terminal has shown TEXT, or the command has ended; a command still running
then is sent SIGTERM, by its pid, and waited for. When TEXT does not come within a minute, or
the command ends without it, it fails and says what the terminal showed.

Usage: on_terminal.py TEXT COMMAND [ARGUMENT...]
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

CURSOR_REQUEST = b"\x1b[6n"
CURSOR_AT_TOP_LEFT = b"\x1b[1;1R"
GIVE_UP_AFTER = 60.0


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    text = sys.argv[1].encode()
    command = sys.argv[2:]
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execvp(command[0], command)

    shown = b""
    answered = 0
    deadline = time.monotonic() + GIVE_UP_AFTER
    while text not in shown:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the command has ended and its side of the terminal is closed
            chunk = b""
        if not chunk:
            break
        shown += chunk
        while (found := shown.find(CURSOR_REQUEST, answered)) >= 0:
            answered = found + len(CURSOR_REQUEST)
            os.write(master, CURSOR_AT_TOP_LEFT)

    ended, _ = os.waitpid(pid, os.WNOHANG)
    if not ended:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
    os.close(master)
    if text not in shown:
        sys.exit(f"on_terminal.py: {command[0]} never showed {text!r}; the terminal showed: "
                 f"{shown!r}")


if __name__ == "__main__":
    main()
