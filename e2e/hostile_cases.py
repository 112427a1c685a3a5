"""The real program against hostile surroundings: game files that are
pipes, folders, links to nothing or an endless device; standard output
closed, full or a pipe nobody reads; a display that stops answering when a
signal comes. Each ends the way it should, within a time limit."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness import Game, XServer, case, check
from flows import FAILURE_LINE, RUNNING_TIME, leave_through_exit_report, open_settings, start_round
from screens import is_round

# Files of other kinds, made in the game's directory before it starts.
# A silent writer's end is held open by the test until the case is over.
held = []


def fifo(path):
    os.mkfifo(path)


def fifo_with_silent_writer(path):
    os.mkfifo(path)
    held.append(os.open(path, os.O_RDWR | os.O_NONBLOCK))


def folder(path):
    os.mkdir(path)


def link_to_nothing(path):
    os.symlink("gone", path)


def link_to_dev_zero(path):
    os.symlink("/dev/zero", path)


KINDS = (("a FIFO with no writer", fifo), ("a FIFO with a silent writer", fifo_with_silent_writer),
         ("a folder", folder), ("a link to nothing", link_to_nothing), ("/dev/zero", link_to_dev_zero))
PLAYS = (0, None)  # the program plays on and ends through the exit report


def error(code, site, cause):
    return code, f"Runtime error {code:03d} at {site}.\n".encode(), cause


PIPE = "cannot read it: it is a pipe or a device, not a file"
OPEN = "cannot open it for reading and writing: "
DRIVER_SIZE = "not the driver file: it is not 6206 bytes long"

# What each kind of each file must come to: the exit code, standard output
# and the line on standard error that names the file and the cause.
ENDS = {
    "vusk.cfg": (error(100, "2A10:0020", PIPE), error(100, "2A10:0020", PIPE),
                 error(5, "2A10:0010", OPEN + "Is a directory"),
                 error(2, "2A10:0010", OPEN + "No such file or directory"), PLAYS),
    "vusk.zsn": (error(100, "2A20:0030", PIPE), error(100, "2A20:0030", PIPE),
                 error(5, "2A20:0020", OPEN + "Is a directory"),
                 error(2, "2A20:0020", OPEN + "No such file or directory"), PLAYS),
    "EGAVGA.BGI": ((1, FAILURE_LINE, DRIVER_SIZE), (1, FAILURE_LINE, DRIVER_SIZE),
                   (1, FAILURE_LINE, "cannot read it: Is a directory"),
                   (1, FAILURE_LINE, "cannot read it: No such file or directory"), (1, FAILURE_LINE, DRIVER_SIZE)),
}


def run_to_end(game, name, end):
    # A bad key file stops before the settings screen is drawn.
    if name == "vusk.zsn" or end is PLAYS and name == "vusk.cfg":
        open_settings(game)
    if name == "vusk.zsn":
        game.key("s", "Return")  # sound on: the tune is read as the page closes
    if end is PLAYS:
        if name == "vusk.zsn":
            game.wait_shot(is_round, "a round")
            game.key("Escape")
        leave_through_exit_report(game)
        out = game.output()
        check(RUNNING_TIME.match(out), f"standard output {out!r}, not the exit report")
        return
    rc = game.wait_exit(timeout=5)
    out, errors = game.output(), game.errors()
    line = f"vusk: {name}: {end[2]}\n".encode()
    check((rc, out, errors) == (end[0], end[1], line),
          f"exit code {rc}, {out!r} and {errors!r} on standard error, not {end[0]}, {end[1]!r} and {line!r}")


def hostile(game_dir, name):
    failures = []
    with XServer() as x:
        for (kind, make), end in zip(KINDS, ENDS[name]):
            try:
                with Game(x, game_dir, omit=(name,), prepare=lambda d: make(os.path.join(d, name))) as game:
                    run_to_end(game, name, end)
            except AssertionError as failure:
                failures.append(f"{name} as {kind}: {failure}")
            finally:
                while held:
                    os.close(held.pop())
    check(not failures, "; ".join(failures))


@case
def hostile_key_files(game_dir):
    hostile(game_dir, "vusk.cfg")


@case
def hostile_tune_files(game_dir):
    hostile(game_dir, "vusk.zsn")


@case
def hostile_driver_files(game_dir):
    hostile(game_dir, "EGAVGA.BGI")


@case
def closed_standard_output(game_dir):
    """Started with standard output closed (vusk >&-): the game plays as
    usual, its console text is lost quietly."""
    with XServer() as x, Game(x, game_dir, pre_exec=lambda: os.close(1)) as game:
        open_settings(game)
        leave_through_exit_report(game)
        check(game.output() == b"", f"standard output {game.output()!r} reached the file it was closed on")


def no_reader():
    read, write = os.pipe()
    os.dup2(write, 1)
    os.close(read)
    os.close(write)


def full_disk():
    fd = os.open("/dev/full", os.O_WRONLY)
    os.dup2(fd, 1)
    os.close(fd)


@case
def console_that_takes_nothing(game_dir):
    """Standard output on a full disk or a pipe with no reader: the exit
    report's first line cannot be written, and that is runtime error 101
    (its message cannot be written either)."""
    for what, pre_exec in (("/dev/full", full_disk), ("a pipe with no reader", no_reader)):
        with XServer() as x, Game(x, game_dir, pre_exec=pre_exec) as game:
            open_settings(game)
            game.key("Escape")
            rc = game.wait_exit(timeout=5)
            check(rc == 101, f"standard output on {what}: exit code {rc}, not 101")


@case
def sigterm_with_the_display_stopped(game_dir):
    """The X server stops (SIGSTOP) in the middle of a round: the program
    waits in the system for an answer that never comes. SIGTERM still ends
    it with 255 within two seconds, with ^C as its last line, and the match
    it recorded is kept to that moment."""
    work = tempfile.mkdtemp(prefix="vusk-stuck-")
    replay = os.path.join(work, "stuck.vrp")
    with XServer() as x:
        x.env["VUSK_RECORD"] = replay
        with Game(x, game_dir) as game:
            open_settings(game)
            start_round(game)
            os.kill(x.process.pid, signal.SIGSTOP)
            try:
                time.sleep(0.5)
                check(game.running(), f"vusk ended with {game.process.returncode} when the display stopped")
                os.kill(game.process.pid, signal.SIGTERM)
                sent = time.monotonic()
                rc = game.wait_exit(timeout=2)
                took = time.monotonic() - sent
            finally:
                os.kill(x.process.pid, signal.SIGCONT)
            out = game.output()
            check(rc == 255, f"exit code {rc}, not 255")
            check(out.endswith(b"^C\n"), f"standard output {out!r} does not end in ^C")
            print(f"ended {took:.2f} s after SIGTERM")
    # The recording ends where the program did: at its stop, or at the alarm
    # that ended it in the system.
    played = subprocess.run([os.path.join(game_dir, "vusk-replay"), replay, "--fast"], capture_output=True,
                            text=True, timeout=60)
    said = played.stdout.splitlines()
    check(len(said) > 1 and ("exit code 255: equal" in said[-2] or "died of signal 14" in said[-2]),
          f"the replay of the stuck match: {played.stdout}{played.stderr}")
    print(said[-2])
    shutil.rmtree(work)
