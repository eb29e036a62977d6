#!/usr/bin/env python3
"""Whole games played with one call failed: the N-th call of a kind, for every N the game
reaches, with the errors that really happen, and a fault signal at chosen calls.

The game is the dynamically linked build with fault_shim preloaded (RECALL_FAULT says which call
fails and how). Three ways to play it:

  pty         on a pseudo-terminal that is its controlling terminal, as a player does: two
              rounds, the first typed right, the second with a wrong last number; the test
              answers the cursor requests and reads the numbers off the screen;
  no-ctty     the same on a pseudo-terminal that is its standard streams but not its
              controlling terminal (a game started by setsid);
  redirected  standard input a pipe (the answers come after the start, in pieces), standard
              output a file, a key pressed on the terminal.

Checked for every run: it ends within its time, without spinning; the terminal's settings at
the end are those it had before; the exit status is 0 after a played game, or 1 after a fatal
failure with its whole report on the screen and in qx.err, and no other file left beside it;
nothing typed is lost, and no round either: only a failed write (EIO, ENOSPC) may take what the
player should have seen, and then the game must still end cleanly.

Usage: sweep.py GAME SHIM [--long] [--only GROUP ...] [--jobs N]
"""

import argparse
import fcntl
import multiprocessing
import os
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

PROMPT = b"Type a number."
COMPLAINT = b"A number is expected - try again"
PRESS_KEY = b"Press any key to clear the screen"
RIGHT = b"You got all of the numbers correct."
WRONG = b"You did not get all of the numbers."
QUIT = b"I will now quit."
PAUSE = b"Press Enter..."
LIST = re.compile(rb"\{([0-9]+(?:,[0-9]+)*)\}")
CURSOR_REQUEST = b"\x1b[6n"

MACHINE = "A machine-level exception occurred during execution of your program"
MEMORY = "Your program has run out of memory.\nOne moment please..."
REPORT_FILE = {"machine": "Fatal run-time error:\n" + MACHINE + "\n",
               "memory": "Fatal run-time error:\n" + MEMORY + "\n"}

RUN_SECONDS = 20       # a run that takes longer has hung
QUIET_SECONDS = 0.25   # after a lost write, how long the screen may stay still before a poke
CPU_SECONDS = 2.0      # more than this for a game of a few seconds is a busy loop

# The errors each kind of call really fails with. The quick sweep takes the first two of each
# (and every N); the long one all of them.
ERRORS = {
    "read": ["EIO", "EAGAIN", "EINTR", "EBADF"],
    "write": ["EIO", "EINTR", "EAGAIN", "ENOSPC"],
    "open": ["ENXIO", "EINTR", "EMFILE", "EIO"],
    "ioctl": ["EINTR", "EIO", "ENOTTY", "EBADF"],
    "tcgetattr": ["EINTR", "EIO", "ENOTTY", "EBADF"],
    "tcsetattr": ["EINTR", "EIO", "ENOTTY", "EBADF"],
    "isatty": ["EINTR", "EIO"],
    "tcgetpgrp": ["EINTR", "EIO"],
    "poll": ["EINTR", "ENOMEM"],
    "nanosleep": ["EINTR"],
    "rename": ["EIO", "ENOSPC"],
    "fsync": ["EIO", "ENOSPC"],
    "malloc": ["ENOMEM"],
    # Every call on the terminal counted as one kind, as the system counts its ioctl calls.
    "tty": ["EINTR", "EIO"],
}
# Where a machine fault is raised: at calls of these kinds, each N.
FAULT_KINDS = ["read", "write", "ioctl", "tcgetattr", "tcsetattr", "isatty", "poll", "open"]
# The calls of the report, failed after the fault (group "report").
REPORT_KINDS = ["open", "write", "fsync", "rename"]
# The groups a test can ask for alone.
GROUPS = {
    "terminal": ["ioctl", "tcgetattr", "tcsetattr", "isatty", "tcgetpgrp", "open", "tty"],
    "input": ["read", "poll", "nanosleep"],
    "output": ["write"],
    "memory": ["malloc"],
    "report": [],
}


# The report group: a machine fault in the middle of the first round, and then one of the
# report's calls failed, with a report of an earlier run left in the working directory.
FATAL_FIRST = "read:SIGSEGV:3"
EARLIER_REPORT = "Fatal run-time error:\nthe report of an earlier run\n"


# An ending signal while the game waits for its first key, and then the settings failing to go
# back on in its handler.
ENDING_FIRST = "read:SIGTERM:3"


class Run:
    def __init__(self, mode, fault, after_fatal=False, after_ending=False):
        self.mode = mode
        self.swept = fault  # "KIND:WHAT:WHEN", or None
        self.after_fatal = after_fatal
        self.after_ending = after_ending
        first = FATAL_FIRST if after_fatal else ENDING_FIRST if after_ending else None
        self.fault = ",".join(f for f in (first, fault) if f)
        self.kind, self.what = (fault.split(":")[:2] if fault else (None, None))


def settings_of(fd):
    attributes = termios.tcgetattr(fd)
    return attributes[:4] + [attributes[6]]


def start_game(game, shim, run, work, log):
    """The game in a child of its own; returns (pid, master, slave, stdin pipe or None, the
    terminal's settings before the game)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    before = settings_of(slave)
    feed = None
    if run.mode == "redirected":
        feed = os.pipe()
        # Left non-blocking, as some parents leave a pipe they share with their child.
        os.set_blocking(feed[0], False)
    env = dict(os.environ)
    env.update(LD_PRELOAD=shim, RECALL_FAULT_LOG=log)
    if run.after_fatal:
        with open(os.path.join(work, "qx.err"), "w") as earlier:
            earlier.write(EARLIER_REPORT)
    if run.fault:
        env["RECALL_FAULT"] = run.fault
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            if run.mode != "no-ctty":
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            os.dup2(slave, 0)
            os.dup2(slave, 1)
            os.dup2(slave, 2)
            if feed:
                os.dup2(feed[0], 0)
                out = os.open(os.path.join(work, "out.txt"), os.O_WRONLY | os.O_CREAT, 0o644)
                os.dup2(out, 1)
            os.closerange(3, 1024)
            os.chdir(work)
            os.execve(game, [game], env)
        finally:
            os._exit(127)
    if feed:
        os.close(feed[0])
        feed = feed[1]
    return pid, master, slave, feed, before


class Player:
    """Plays the script against what the game shows, from the output it has written."""

    def __init__(self, run):
        self.run = run
        self.output = bytearray()
        self.answered_requests = 0
        self.prompts_seen = 0
        self.lists = []
        self.answers = []
        self.next_answer = 0
        self.keys_for_lists = 0
        self.paused = False
        self.typed = []

    def plan(self, numbers):
        if len(self.lists) == 1:
            return numbers  # the first round right
        return numbers[:-1] + ["0" if numbers[-1] != "0" else "1"]  # the second wrong at its end

    def react(self):
        """What to type now, from everything the game has shown."""
        to_type = b""
        requests = self.output.count(CURSOR_REQUEST)
        while self.answered_requests < requests:
            self.answered_requests += 1
            to_type += b"\x1b[1;1R"
        if self.run.mode == "redirected":
            return to_type
        found = [m for m in LIST.finditer(self.output)]
        presses = self.output.count(PRESS_KEY)
        while self.keys_for_lists < min(len(found), presses):
            numbers = found[self.keys_for_lists].group(1).decode().split(",")
            self.lists.append(numbers)
            self.answers.append(self.plan(numbers))
            self.keys_for_lists += 1
            to_type += b"x"
        prompts = [m.start() for m in re.finditer(re.escape(PROMPT), self.output)]
        while self.prompts_seen < len(prompts):
            at = prompts[self.prompts_seen]
            before = self.output[prompts[self.prompts_seen - 1]:at] if self.prompts_seen else b""
            self.prompts_seen += 1
            flat = [a for round_answers in self.answers for a in round_answers]
            if COMPLAINT in before and self.next_answer > 0:
                self.next_answer -= 1  # the last line drew the complaint: again
            if self.next_answer < len(flat):
                to_type += flat[self.next_answer].encode() + b"\r"
                self.next_answer += 1
        if PAUSE in self.output and not self.paused:
            self.paused = True
            to_type += b"x"
        return to_type


def type_into(master, keys):
    try:
        os.write(master, keys)
    except OSError:
        pass  # the terminal has no reader left: the game has ended


def fired(log, kind=None):
    try:
        with open(log) as lines:
            return any(line.startswith("fired " + (kind or "")) for line in lines)
    except FileNotFoundError:
        return False


def counts_in(log):
    found = {}
    with open(log) as lines:
        for line in lines:
            parts = line.split()
            if parts[0] == "count":
                found[parts[1]] = int(parts[2])
    return found


def play(game, shim, run):
    """One run; returns (problems, facts) where facts holds what the checks need."""
    work = tempfile.mkdtemp(prefix="recall-sweep.")
    log = os.path.join(work, "..", os.path.basename(work) + ".log")
    try:
        return play_in(game, shim, run, work, log)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if os.path.exists(log):
            os.unlink(log)


def play_in(game, shim, run, work, log):
    pid, master, slave, feed, before = start_game(game, shim, run, work, log)
    player = Player(run)
    started = time.monotonic()
    last_output = started
    status = None
    usage = None
    pieces = []
    if run.mode == "redirected":
        # The key on the terminal comes first; the answers after the game has started, in three
        # pieces a moment apart. Two draw the complaint, so that a piece lost shows in the
        # output.
        os.write(master, b"x")
        pieces = [(started + 0.05, b"abc\r\n"), (started + 0.15, b"x\n"), (started + 0.25, b"0\n")]
    hung = False
    while True:
        now = time.monotonic()
        while pieces and pieces[0][0] <= now:
            piece = pieces.pop(0)[1]
            try:
                os.write(feed, piece)
            except OSError:
                pass  # the game has ended before its answers: that is for the checks to say
            if not pieces:
                os.close(feed)
        if status is None:
            done, wait_status, rusage = os.wait4(pid, os.WNOHANG)
            if done == pid:
                status, usage = wait_status, rusage
        readable, _, _ = select.select([master], [], [], 0.02)
        if readable:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if chunk:
                player.output += chunk
                last_output = time.monotonic()
                typed = player.react()
                if typed and status is None:
                    type_into(master, typed)
                continue
        if status is not None:
            break
        quiet = time.monotonic() - last_output
        if run.kind == "write" and quiet > QUIET_SECONDS and fired(log, "write"):
            # What the game wrote may be lost: the player presses a key and types a number, as
            # one who sees nothing would.
            type_into(master, b"x0\r")
            last_output = time.monotonic()
        if time.monotonic() - started > RUN_SECONDS:
            hung = True
            os.kill(pid, signal.SIGKILL)
            _, status, usage = os.wait4(pid, 0)
            break
    after = settings_of(slave)
    os.close(master)
    os.close(slave)
    facts = {
        "status": status, "hung": hung, "before": before, "after": after,
        "cpu": usage.ru_utime + usage.ru_stime if usage else 0.0,
        "output": bytes(player.output), "fired": run.kind is not None and fired(log, run.kind),
        "files": sorted(os.listdir(work)),
        "report": read_text(os.path.join(work, "qx.err")),
        "out": read_text(os.path.join(work, "out.txt")),
        "counts": counts_in(log) if os.path.exists(log) else {},
        "fatal_fired": run.after_fatal and fired(log, FATAL_FIRST.split(":")[0]),
        "ending_fired": run.after_ending and fired(log, ENDING_FIRST.split(":")[0]),
    }
    return judge(run, facts), facts


def read_text(path):
    try:
        with open(path, "rb") as file:
            return file.read().decode("latin-1")
    except FileNotFoundError:
        return None


def expected_out_lines():
    return ["Enter the numbers shown without including the braces or thecommas.",
            "Press enter after each number.", "LIST",
            "Press any key to clear the screen and start entering the numbers.",
            "Type a number.", "A number is expected - try again", "Type a number.",
            "A number is expected - try again", "Type a number.", "You did not get all of the numbers.", "I will now quit."]


def judge(run, facts):
    problems = []
    status = facts["status"]
    output = facts["output"]
    if facts["hung"]:
        problems.append("hung: no end within %d s" % RUN_SECONDS)
    if facts["cpu"] > CPU_SECONDS:
        problems.append("busy: %.1f s of processor time" % facts["cpu"])
    if facts["after"] != facts["before"]:
        problems.append("the terminal's settings changed: %s -> %s"
                        % (describe(facts["before"]), describe(facts["after"])))
    exited = os.WIFEXITED(status) if status is not None else False
    code = os.WEXITSTATUS(status) if exited else None
    ended_by = os.WTERMSIG(status) if status is not None and os.WIFSIGNALED(status) else None
    effective = run.fault and facts["fired"]
    signalled = effective and run.what.startswith("SIG")
    lossy = effective and run.kind == "write" and run.what in ("EIO", "ENOSPC", "EDQUOT", "EFBIG")
    fatal = None
    if run.after_ending and facts["ending_fired"]:
        if ended_by != signal.SIGTERM:
            problems.append("ended with status %s, not by SIGTERM" % describe_status(status))
        if facts["report"] is not None:
            problems.append("qx.err written after an ending signal: %r" % facts["report"])
        return problems
    # A write lost before the fault can end the game first, and the report is never needed.
    if run.after_fatal and facts["fatal_fired"]:
        return judge_report_after(run, facts, problems, code)
    if effective and run.what == "SIGSEGV":
        fatal = "machine"
    elif effective and run.kind == "malloc":
        fatal = "memory" if code == 1 else None
    if signalled and run.what == "SIGTERM":
        if ended_by != signal.SIGTERM and code != 0:
            problems.append("ended with status %s, not by SIGTERM" % describe_status(status))
    elif fatal:
        if code != 1:
            problems.append("status %s after a fatal failure, not 1" % describe_status(status))
        expected = REPORT_FILE[fatal]
        if facts["report"] != expected:
            problems.append("qx.err holds %r, not the whole report" % facts["report"])
        shown = output.decode("latin-1")
        for line in ["Fatal run-time error:"] + expected.split("\n")[1:-1]:
            if line not in shown:
                problems.append("the screen never showed %r" % line)
        if fatal == "memory" and run.mode != "redirected" and PAUSE not in output:
            problems.append("no pause after the memory report")
        if fatal == "memory" and run.mode == "redirected" and not re.search(
                r"couldn't alloc [0-9]+ bytes\n$", facts["out"] or ""):
            problems.append("the redirected output does not end in the refused size: %r"
                            % (facts["out"] or "")[-80:])
    else:
        if code != 0:
            problems.append("exit status %s, not 0" % describe_status(status))
        if facts["report"] != (EARLIER_REPORT if run.after_fatal else None):
            problems.append("qx.err written without a fatal failure: %r" % facts["report"])
        if not lossy:
            problems += played_through(run, facts)
    leftovers = [name for name in facts["files"] if name not in ("qx.err", "out.txt")]
    if leftovers:
        problems.append("files left in the working directory: %s" % leftovers)
    return problems


def judge_report_after(run, facts, problems, code):
    """A fault's report whose own calls failed: the earlier report or the whole new one."""
    ended_by = os.WTERMSIG(facts["status"]) if os.WIFSIGNALED(facts["status"]) else None
    if run.what == "SIGTERM" and facts["fired"]:
        if ended_by != signal.SIGTERM:
            problems.append("ended with status %s, not by SIGTERM" % describe_status(facts["status"]))
    elif code != 1:
        problems.append("status %s after a fatal failure, not 1" % describe_status(facts["status"]))
    if facts["report"] not in (EARLIER_REPORT, REPORT_FILE["machine"]):
        problems.append("qx.err holds %r: neither the earlier report nor the whole new one"
                        % facts["report"])
    if run.kind != "write" and run.what != "SIGTERM" and \
            MACHINE not in facts["output"].decode("latin-1"):
        problems.append("the screen never showed the report")
    leftovers = [name for name in facts["files"] if name not in ("qx.err", "out.txt")]
    if leftovers:
        problems.append("files left in the working directory: %s" % leftovers)
    return problems


def played_through(run, facts):
    if run.mode == "redirected":
        out = facts["out"] or ""
        lines = [LIST.sub(b"LIST", line.encode("latin-1")).decode() for line in out.split("\n")]
        if lines[-1] == "":
            lines.pop()
        if lines != expected_out_lines():
            return ["the redirected output is %r" % out]
        return []
    output = facts["output"]
    rounds = output.count(PRESS_KEY)
    if RIGHT not in output or rounds < 2:
        return ["the first round, typed right, was not taken as right (%d lists shown)" % rounds]
    if WRONG not in output or QUIT not in output:
        return ["the game did not end on the second round's wrong number"]
    return []


def describe(settings):
    iflag, oflag, cflag, lflag = settings[:4]
    return "iflag=%o oflag=%o cflag=%o lflag=%o" % (iflag, oflag, cflag, lflag)


def describe_status(status):
    if status is None:
        return "none"
    if os.WIFSIGNALED(status):
        return "signal %d" % os.WTERMSIG(status)
    return str(os.WEXITSTATUS(status))


def printable(output):
    text = output[-1500:].decode("latin-1")
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: "\\x%02x" % ord(m.group()), text)


def report_cases(counts, long_form):
    """The report's own calls failed, each N, after a fault in the first round."""
    runs = []
    for kind in REPORT_KINDS:
        errors = ["EIO", "ENOSPC", "EDQUOT", "EINTR"] if long_form else ["ENOSPC", "EINTR"]
        # An ending signal in the middle of the report leaves no part of it behind.
        errors = errors + ["SIGTERM"]
        if kind == "open":
            errors = ["EIO", "EMFILE", "EINTR", "EACCES"] if long_form else ["EMFILE", "EINTR"]
        for error in errors:
            for n in range(1, counts.get(kind, 0) + 2):
                runs.append(Run("pty", "%s:%s:%d" % (kind, error, n), after_fatal=True))
    return runs


def cases(counts_by_mode, long_form, kinds_wanted, modes):
    runs = []
    for mode in modes:
        counts = counts_by_mode[mode]
        for kind in kinds_wanted:
            reached = counts.get(kind, 0)
            errors = ERRORS[kind] if long_form else ERRORS[kind][:2]
            for error in errors:
                if kind == "tty" and not long_form:
                    break  # each call of each kind is failed on its own already
                for n in range(1, reached + 2):
                    runs.append(Run(mode, "%s:%s:%d" % (kind, error, n)))
            if kind in FAULT_KINDS and kind != "malloc":
                signals = ["SIGSEGV", "SIGTERM"] if long_form else ["SIGSEGV"]
                for what in signals:
                    for n in range(1, reached + 1):
                        runs.append(Run(mode, "%s:%s:%d" % (kind, what, n)))
            # Memory that stays short: every allocation from the N-th on refused.
            if kind == "malloc":
                for n in range(1, reached + 2):
                    runs.append(Run(mode, "malloc:ENOMEM:%d+1" % n))
            # The found settings failing to go back on in the handler of an ending signal, which
            # comes at the first key read: each of the first calls.
            if kind == "tcsetattr" and mode != "redirected":
                for error in (ERRORS[kind] if long_form else ERRORS[kind][:2]):
                    for n in range(1, 9):
                        runs.append(Run(mode, "tcsetattr:%s:%d" % (error, n), after_ending=True))
            # Every second or third call failing with EINTR, from the first, second or third on.
            if kind != "malloc" and "EINTR" in ERRORS[kind]:
                for when in ("1+2", "2+3", "1+3", "3+3"):
                    runs.append(Run(mode, "%s:EINTR:%s" % (kind, when)))
    return runs


def worker(arguments):
    game, shim, run = arguments
    try:
        problems, facts = play(game, shim, run)
    except Exception as error:  # a run that breaks the test is a failure of that run
        return run.mode, run.fault, ["the run broke the test: %r" % error], ""
    return run.mode, run.fault, problems, printable(facts["output"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("game")
    parser.add_argument("shim")
    parser.add_argument("--long", action="store_true", help="every error of every kind")
    parser.add_argument("--only", nargs="*", choices=sorted(GROUPS), default=None)
    parser.add_argument("--modes", nargs="*", choices=["pty", "no-ctty", "redirected"],
                        default=["pty", "redirected"])
    parser.add_argument("--case", help="one run: MODE,KIND:WHAT:WHEN")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    game = os.path.realpath(options.game)
    shim = os.path.realpath(options.shim)

    if options.case:
        mode, fault = options.case.split(",", 1)
        after_fatal = fault.startswith(FATAL_FIRST + ",")
        after_ending = fault.startswith(ENDING_FIRST + ",")
        if after_fatal or after_ending:
            fault = fault.split(",", 1)[1]
        problems, facts = play(game, shim, Run(mode, fault or None, after_fatal, after_ending))
        print("status %s, fired %s, counts %s" % (describe_status(facts["status"]),
                                                  facts["fired"], facts["counts"]))
        print(printable(facts["output"]))
        for problem in problems:
            print("PROBLEM:", problem)
        return 1 if problems else 0

    started = time.monotonic()
    counts_by_mode = {}
    failures = []
    # Without any fault first: each way of playing must pass as it is, and says how many calls
    # of each kind it makes.
    for mode in options.modes:
        problems, facts = play(game, shim, Run(mode, None))
        counts_by_mode[mode] = facts["counts"]
        if problems:
            failures.append((mode, "no fault", problems, printable(facts["output"])))
    groups = options.only or GROUPS
    kinds_wanted = sorted({kind for group in groups for kind in GROUPS[group]})
    runs = cases(counts_by_mode, options.long, kinds_wanted, options.modes)
    if "report" in groups:
        problems, facts = play(game, shim, Run("pty", None, after_fatal=True))
        if problems or facts["report"] != REPORT_FILE["machine"]:
            failures.append(("pty", FATAL_FIRST, problems or ["qx.err not written"],
                             printable(facts["output"])))
        counts_by_mode["after the fault"] = facts["counts"]
        runs += report_cases(facts["counts"], options.long)
    with multiprocessing.Pool(options.jobs) as pool:
        for mode, fault, problems, output in pool.imap_unordered(
                worker, [(game, shim, run) for run in runs], chunksize=4):
            if problems:
                failures.append((mode, fault, problems, output))
    seconds = time.monotonic() - started
    for mode, counts in counts_by_mode.items():
        reached = ", ".join("%s %d" % (kind, counts.get(kind, 0))
                            for kind in (kinds_wanted if mode in options.modes else REPORT_KINDS))
        print("%s: calls reached: %s" % (mode, reached))
    for mode, fault, problems, output in sorted(failures, key=lambda f: (f[0], str(f[1]))):
        print("FAILED %s %s:" % (mode, fault))
        for problem in problems:
            print("    " + problem)
        print("    the game's last output: " + output)
    total = len(runs) + len(counts_by_mode)
    print("%d runs in %.1f s: %d passed, %d failed"
          % (total, seconds, total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
