"""Replays: a match recorded in the real window (VUSK_RECORD) plays back with
every picture equal, headless and in a window of its own, and never touches
the files beside it."""

import os
import shutil
import subprocess
import tempfile
import time

from harness import Game, XServer, case, check, parse_xwd, wait_until
from flows import leave_through_exit_report, open_settings, start_round
from screens import has_prompt, in_palette, is_round

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "replays")


def record_match(x, game_dir, path):
    """Sound on, a round in which player 1 turns left, ESC, the exit report."""
    x.env["VUSK_RECORD"] = path
    with Game(x, game_dir) as game:
        open_settings(game)
        game.key("s")
        start_round(game)
        game.key("Left")
        game.wait_shot(has_prompt, "the end of the round", timeout=20)
        game.key("Escape")
        leave_through_exit_report(game)
        check(game.errors().count(b"recording") == 0, f"the recorder complained: {game.errors()!r}")
    del x.env["VUSK_RECORD"]
    check(os.path.getsize(path) > 100, "the replay is nearly empty")


def play(x, game_dir, path, *args, cwd, timeout=60):
    env = dict(x.env, SDL_AUDIODRIVER="dummy", VUSK_NO_DIALOG="1")
    return subprocess.run([os.path.join(game_dir, "vusk-replay"), path, *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=timeout)


def check_all_equal(result, what):
    lines = result.stdout.splitlines()
    check(result.returncode == 0, f"{what}: exit code {result.returncode}: {result.stdout}{result.stderr}")
    check(len(lines) >= 4 and all(line.endswith(": equal") for line in lines[:-1]),
          f"{what}: not every picture equal: {result.stdout}")
    check(lines[-1].endswith("pictures, all equal"), f"{what}: the verdict says {lines[-1]!r}")


def snapshot(directory):
    found = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            found[name] = f.read()
    return found


@case
def replay_of_a_window_match(game_dir):
    """Recorded in the window, played headless and in a window: every
    picture equal; the key file and tune beside the replay stay untouched."""
    work = tempfile.mkdtemp(prefix="vusk-replay-e2e-")
    try:
        path = os.path.join(work, "match.vrp")
        with XServer() as x:
            record_match(x, game_dir, path)
            for name, content in (("vusk.cfg", b"qqqqwwwweeeerrrr"), ("vusk.zsn", b"\x02\x00\x10\x01\x20\x02")):
                with open(os.path.join(work, name), "wb") as f:
                    f.write(content)
            before = snapshot(work)
            check_all_equal(play(x, game_dir, path, "--fast", cwd=work), "headless")

            env = dict(x.env, SDL_AUDIODRIVER="dummy", VUSK_NO_DIALOG="1")
            window = subprocess.Popen([os.path.join(game_dir, "vusk-replay"), path], cwd=work, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                def found():
                    ids = x.run("xdotool", "search", "--onlyvisible", "--name", "^VUSK$").stdout.split()
                    return ids[-1] if ids else None
                wid = wait_until(found, 10, "the replay's window")

                def round_shown():
                    shot = subprocess.run(["xwd", "-silent", "-id", wid], env=x.env, capture_output=True)
                    return shot.returncode == 0 and is_round(parse_xwd(shot.stdout)) and parse_xwd(shot.stdout)
                in_palette(wait_until(round_shown, 10, "the round in the replay's window"))
                out, err = window.communicate(timeout=60)
            finally:
                if window.poll() is None:
                    window.kill()
                    window.wait()
            check_all_equal(subprocess.CompletedProcess([], window.returncode, out, err), "window")
            check(snapshot(work) == before, "the replay changed the files beside it")
    finally:
        shutil.rmtree(work, ignore_errors=True)


@case
def golden_replay_in_a_window(game_dir):
    """A golden replay, recorded in a window, plays back equal in a window at its pace."""
    with XServer() as x:
        began = time.monotonic()
        result = play(x, game_dir, os.path.join(GOLDEN, "humans.vrp"), cwd=tempfile.gettempdir())
        check_all_equal(result, "humans.vrp")
        check(time.monotonic() - began > 3, "the window played faster than the recorded pace")


def run_replay(game_dir, *args, env=None, timeout=10):
    env = dict(env if env is not None else os.environ, VUSK_NO_DIALOG="1")
    return subprocess.run([os.path.join(game_dir, "vusk-replay"), *args], env=env, capture_output=True, text=True,
                          timeout=timeout)


@case
def replay_that_is_no_regular_file(game_dir):
    """A FIFO that nobody writes and a link to /dev/zero are refused at once
    with one line, in a window's build and headless."""
    work = tempfile.mkdtemp(prefix="vusk-replay-e2e-")
    try:
        fifo, zero = os.path.join(work, "fifo.vrp"), os.path.join(work, "zero.vrp")
        os.mkfifo(fifo)
        os.symlink("/dev/zero", zero)
        for path in (fifo, zero):
            for args in ((), ("--fast",)):
                result = run_replay(game_dir, path, *args)
                check(result.returncode == 1, f"{path} {args}: exit code {result.returncode}")
                check(result.stdout + result.stderr == f"vusk-replay: {path}: not a regular file\n",
                      f"{path} {args}: said {result.stdout!r} {result.stderr!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


@case
def replay_command_line(game_dir):
    """--help and --version answer on standard output with no display at all;
    a wrong argument is one line on standard error and exit code 2."""
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for flag in ("--help", "-h"):
        result = run_replay(game_dir, flag, env=bare)
        check(result.returncode == 0 and result.stderr == "", f"{flag}: {result.returncode} {result.stderr!r}")
        for words in ("usage: vusk-replay FILE", "--fast", "--video OUT", "--from SECONDS", "--seconds SECONDS",
                      "--version", "Exit codes:", "  2       the command line was wrong"):
            check(words in result.stdout, f"{flag}: the usage lacks {words!r}: {result.stdout}")
    # The version a replay carries in its header, after the magic and the format.
    with open(os.path.join(GOLDEN, "humans.vrp"), "rb") as f:
        header = f.read(11 + 255)
    version = header[11:11 + header[10]].decode("ascii")
    result = run_replay(game_dir, "--version", env=bare)
    check(result.returncode == 0 and result.stdout == f"vusk-replay {version}\n", f"--version: {result!r}")
    for args, says in ((("--bogus",), "unknown option '--bogus'"),
                       (("a.vrp", "--video"), "--video needs a value"),
                       (("a.vrp", "--from", "soon"), "--from needs a number of seconds, not 'soon'"),
                       ((), "no replay FILE given")):
        result = run_replay(game_dir, *args, env=bare)
        check(result.returncode == 2 and result.stdout == "", f"{args}: {result.returncode} {result.stdout!r}")
        check(result.stderr == f"vusk-replay: {says}; try 'vusk-replay --help'\n", f"{args}: {result.stderr!r}")
