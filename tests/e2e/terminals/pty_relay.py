#!/usr/bin/env python3
"""A pseudo-terminal between an emulator and the program it runs.

host:  gives a command a pseudo-terminal of a given size and joins it to this process's
       standard streams, which need not be a terminal: what the command writes comes out on
       standard output, what comes in on standard input is typed. "resize W H" lines on the
       control descriptor change the terminal's size (the command gets SIGWINCH). It is the
       terminal of a headless emulator that has none of its own (xterm.js), and of the client
       of an emulator that must be attached to one of the right size (GNU screen).

relay: runs inside an emulator's terminal and gives the command a terminal of its own, of the
       same size, passing everything through, except the emulator's cursor position reports,
       which it can hold back for a while, drop, or pass on as a report of row 0, column 0: a
       slow terminal, one that never answers, or one that answers nonsense.
       What it did with each report, and when the program read a report it passed on, go to
       the log, one line each.

foreground: runs the command in a process group of its own, in the foreground of its
       terminal, as a shell with job control runs a job. The kernel discards the stop signals
       sent to a process group that has no parent in the session outside it (an orphaned
       group, as everything started straight by an emulator is), and so would the game's.
"""

import argparse
import errno
import fcntl
import os
import re
import select
import signal
import struct
import sys
import termios
import time
import tty

REPORT = re.compile(rb"\x1b\[[0-9]*;[0-9]*R")
# The start of a report that may still be on its way.
REPORT_PREFIX = re.compile(rb"\x1b(\[[0-9]*(;[0-9]*)?)?\Z")


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def get_size(fd):
    rows, columns, _, _ = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))
    return columns, rows


def unread_bytes(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def spawn(command, columns, rows):
    """Starts the command as a session leader on a new terminal; returns (pid, master, slave)."""
    master, slave = os.openpty()
    set_size(slave, columns, rows)
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.closerange(3, 256)
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    os.set_inheritable(master, False)
    return pid, master, slave


def write_all(fd, data):
    while data:
        try:
            data = data[os.write(fd, data):]
        except InterruptedError:
            continue


def read_some(fd):
    """What fd has (b"" at its end); None when the read was interrupted."""
    try:
        return os.read(fd, 65536)
    except InterruptedError:
        return None
    except OSError as error:
        if error.errno == errno.EIO:  # the terminal's other side is gone
            return b""
        raise


def exit_code(status):
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status


class ReportFilter:
    """Takes the emulator's cursor reports out of what goes to the program."""

    def __init__(self, hold_ms, drop, malformed, log):
        self.hold = hold_ms / 1000.0
        self.drop = drop
        self.malformed = malformed
        self.log = log
        self.pending = b""
        self.held = []  # (when due, report)
        self.unconfirmed = 0  # reports passed on that the program has not yet read

    def note(self, what):
        if self.log:
            self.log.write("%.3f %s\n" % (time.monotonic(), what))
            self.log.flush()

    def take(self, data):
        """Returns what goes through now."""
        data = self.pending + data
        self.pending = b""
        passed = b""
        while True:
            found = REPORT.search(data)
            if not found:
                break
            passed += data[:found.start()]
            report = found.group(0)
            data = data[found.end():]
            if self.drop:
                self.note("dropped " + report[1:].decode())
                continue
            if self.malformed:
                self.note("made [0;0R of " + report[1:].decode())
                report = b"\x1b[0;0R"
            if self.hold > 0:
                self.held.append((time.monotonic() + self.hold, report))
                self.note("held " + report[1:].decode())
            else:
                passed += report
                self.unconfirmed += 1
        partial = REPORT_PREFIX.search(data)
        if partial:
            self.pending = data[partial.start():]
            data = data[:partial.start()]
        return passed + data

    def due(self):
        """The held reports whose time has come."""
        now = time.monotonic()
        ready = [report for when, report in self.held if when <= now]
        self.held = [(when, report) for when, report in self.held if when > now]
        for report in ready:
            self.note("passed " + report[1:].decode())
            self.unconfirmed += 1
        return b"".join(ready)

    def timeout(self):
        waits = [when - time.monotonic() for when, _ in self.held]
        if self.unconfirmed:
            waits.append(0.005)
        if self.pending:
            waits.append(0.1)
        return max(0.0, min(waits)) if waits else None

    def flush_pending(self):
        data, self.pending = self.pending, b""
        return data

    def confirm_read(self, slave):
        if self.unconfirmed and unread_bytes(slave) == 0:
            self.unconfirmed = 0
            self.note("read by the program")


def host(args):
    pid, master, slave = spawn(args.command, *args.size)
    os.close(slave)
    control = args.control_fd
    inputs = [master, 0] + ([control] if control is not None else [])
    control_text = b""
    output_open = True
    while True:
        try:
            readable, _, _ = select.select(inputs, [], [])
        except InterruptedError:
            continue
        if master in readable:
            data = read_some(master)
            if data == b"":
                break
            if data and output_open:
                try:
                    write_all(1, data)
                except BrokenPipeError:
                    output_open = False
        if 0 in readable:
            data = read_some(0)
            if data == b"":
                inputs.remove(0)
            elif data:
                write_all(master, data)
        if control is not None and control in readable:
            data = read_some(control)
            if data == b"":  # whoever drove the terminal has gone: so does the terminal
                os.close(master)
                os.kill(pid, signal.SIGHUP)
                return 0
            if data:
                control_text += data
                *lines, control_text = control_text.split(b"\n")
                for line in lines:
                    words = line.split()
                    if len(words) == 3 and words[0] == b"resize":
                        set_size(master, int(words[1]), int(words[2]))
    _, status = os.waitpid(pid, 0)
    return exit_code(status)


def relay(args):
    log = open(args.log, "a") if args.log else None
    report_filter = ReportFilter(args.hold_reports, args.drop_reports, args.malformed_reports,
                                 log)
    pid, master, slave = spawn(args.command, *get_size(0))
    # The slave stays open here only to see whether the program has read what was passed on.

    def follow_size(_signal, _frame):
        set_size(master, *get_size(0))

    signal.signal(signal.SIGWINCH, follow_size)
    # The program's end is seen through this pipe: the terminal stays open while the slave does.
    woken, wake = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
    signal.set_wakeup_fd(wake)
    signal.signal(signal.SIGCHLD, lambda _signal, _frame: None)
    found = termios.tcgetattr(0)
    tty.setraw(0)
    try:
        while True:
            try:
                readable, _, _ = select.select([master, 0, woken], [], [],
                                               report_filter.timeout())
            except InterruptedError:
                continue
            if woken in readable:
                os.read(woken, 256)
            if master in readable:
                data = read_some(master)
                if data == b"":
                    break
                if data:
                    write_all(1, data)
            if 0 in readable:
                data = read_some(0)
                if data == b"":  # the emulator has gone
                    os.kill(pid, signal.SIGHUP)
                    break
                if data:
                    write_all(master, report_filter.take(data))
            elif report_filter.pending and not readable:
                write_all(master, report_filter.flush_pending())
            late = report_filter.due()
            if late:
                write_all(master, late)
            report_filter.confirm_read(slave)
            ended, status = os.waitpid(pid, os.WNOHANG)
            if ended == pid:
                return exit_code(status)
    finally:
        termios.tcsetattr(0, termios.TCSANOW, found)
    _, status = os.waitpid(pid, 0)
    return exit_code(status)


def foreground(args):
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # taking the terminal is not to stop us
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(args.command[0], args.command)


def size(text):
    columns, rows = text.split("x")
    return int(columns), int(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    modes = parser.add_subparsers(dest="mode", required=True)
    host_mode = modes.add_parser("host")
    host_mode.add_argument("--size", type=size, default=(80, 25))
    host_mode.add_argument("--control-fd", type=int)
    relay_mode = modes.add_parser("relay")
    relay_mode.add_argument("--hold-reports", type=int, default=0, metavar="MS")
    relay_mode.add_argument("--drop-reports", action="store_true")
    relay_mode.add_argument("--malformed-reports", action="store_true")
    relay_mode.add_argument("--log")
    foreground_mode = modes.add_parser("foreground")
    for mode in (host_mode, relay_mode, foreground_mode):
        mode.add_argument("command", nargs="+")
    args = parser.parse_args()
    sys.exit({"host": host, "relay": relay, "foreground": foreground}[args.mode](args))


if __name__ == "__main__":
    main()
