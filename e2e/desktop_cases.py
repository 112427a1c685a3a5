"""The real program on the other desktops a player may have: a Wayland
compositor (weston) and no display at all; and the message box that tells a
player who has no terminal why the program stopped."""

import os
import re
import shutil
import subprocess
import tempfile
import time

import struct

from harness import Game, XServer, case, check, parse_xwd, wait_until
from flows import (FAILURE_LINE, RUNTIME_ERROR, escape_to_exit_report_from_round, leave_through_exit_report,
                   open_settings, play_to_retry_prompt, started_program_failure)

WINDOW_FAILURE = re.compile(rb"^vusk: cannot open a window: (.+)$", re.M)


def viewable_window(desktop, name):
    """A viewable top-level window whose name begins with name. xdotool
    misses names set in UTF-8 alone (weston's, SDL's message box)."""
    tree = desktop.run("xwininfo", "-root", "-children").stdout
    for window in re.findall(r'^\s+(0x[0-9a-f]+) "' + re.escape(name), tree, re.M):
        if "IsViewable" in desktop.run("xwininfo", "-id", window).stdout:
            return window
    return None


class Weston:
    """A Wayland desktop: weston with its X11 backend in a private Xvfb, its
    one 640x480 output shown in one X window; the kiosk shell gives the
    game's window the whole output and the keyboard. Keys sent through XTEST
    to that X window reach the Wayland client that has the focus, and xwd of
    it is a shot of the output. The game gets no DISPLAY: it can only be on
    Wayland."""

    SOCKET = "wayland-vusk"

    def __enter__(self):
        self.x = XServer().__enter__()
        self.runtime = tempfile.mkdtemp(prefix="vusk-wayland-")  # mode 0700, as Wayland wants
        self.process = None
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start(self):
        self.log = os.path.join(self.runtime, "weston.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=640", "--height=480",
                 "--shell=kiosk-shell.so", "--idle-time=0", "--socket=" + self.SOCKET],
                env=dict(self.x.env, XDG_RUNTIME_DIR=self.runtime), stdout=log, stderr=subprocess.STDOUT)
        self.output = wait_until(self._output_window, 10, "weston's output window")
        self.display = self.x.display
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        self.env.update(WAYLAND_DISPLAY=self.SOCKET, XDG_RUNTIME_DIR=self.runtime)
        self.run("xdotool", "windowfocus", "--sync", self.output)

    def _output_window(self):
        check(self.process.poll() is None, f"weston ended with {self.process.returncode}: {self._log_tail()}")
        if not os.path.exists(os.path.join(self.runtime, self.SOCKET)):
            return None
        return viewable_window(self, "Weston Compositor")

    def _log_tail(self):
        with open(self.log, "rb") as f:
            return f.read()[-500:].decode(errors="replace")

    def run(self, *command, timeout=10):
        return self.x.run(*command, timeout=timeout)

    def __exit__(self, *_):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.x.__exit__()
        shutil.rmtree(self.runtime, ignore_errors=True)


class WaylandGame(Game):
    """The game on weston: its window is the whole output."""

    def find_window(self, timeout=10):
        self.window = self.x.output
        return self.window

    def shot(self):
        result = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.x.x.env, capture_output=True,
                                timeout=10)
        check(result.returncode == 0, f"xwd of weston's output: {result.stderr.decode(errors='replace')}")
        self.last_shot = parse_xwd(result.stdout)
        return self.last_shot


@case
def wayland_settings_screen(game_dir):
    """On Wayland (SDL's renderer) the settings screen is the same, pixel for
    pixel, as on X11 (the window surface)."""
    with XServer() as x, Game(x, game_dir) as game:
        reference = open_settings(game)
    with Weston() as w, WaylandGame(w, game_dir) as game:
        shot = open_settings(game)
        check((shot.width, shot.height) == (640, 480), f"weston's output is {shot.width}x{shot.height}")
        differ = [i for i, (a, b) in enumerate(zip(shot.pixels, reference.pixels)) if a != b]
        check(not differ, f"{len(differ)} pixels differ from the X11 window, the first at "
              f"({differ[0] % 640 if differ else 0}, {differ[0] // 640 if differ else 0})")
        leave_through_exit_report(game)


@case
def wayland_round_to_retry_prompt(game_dir):
    with Weston() as w, WaylandGame(w, game_dir) as game:
        play_to_retry_prompt(game)


@case
def wayland_escape_to_exit_report(game_dir):
    with Weston() as w, WaylandGame(w, game_dir) as game:
        escape_to_exit_report_from_round(game)


class NoDisplay:
    """No desktop at all: no WAYLAND_DISPLAY, an empty runtime directory, and
    DISPLAY unset or naming a display that no server serves."""

    def __init__(self, display=None):
        self.display = display

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="vusk-nodisplay-")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        if self.display:
            self.env["DISPLAY"] = self.display
        return self

    def __exit__(self, *_):
        shutil.rmtree(self.runtime, ignore_errors=True)


def dead_display():
    """A display number with no server: no socket, no lock."""
    for n in range(4711, 4811):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise AssertionError("no free display number")


def no_window(game_dir, display, reason):
    with NoDisplay(display) as desktop, Game(desktop, game_dir) as game:
        out = started_program_failure(game, 1)
        check(out == FAILURE_LINE, f"standard output {out!r}, not the failure line alone")
        errors = game.errors()
        found = WINDOW_FAILURE.findall(errors)
        check(len(found) == 1, f"standard error {errors!r} has not one 'vusk: cannot open a window:' line")
        check(reason in found[0], f"the reason {found[0]!r} does not say {reason!r}")


@case
def no_display(game_dir):
    """Neither DISPLAY nor WAYLAND_DISPLAY: the start-up failure, exit code 1,
    and why on standard error; SDL's invisible drivers are not taken."""
    no_window(game_dir, None, b"DISPLAY unset")


@case
def dead_display_fails(game_dir):
    display = dead_display()
    no_window(game_dir, display, f"DISPLAY={display}".encode())


@case
def invisible_driver_when_named(game_dir):
    """SDL_VIDEODRIVER=offscreen is taken when asked for: the game runs with
    no window until a signal ends it like Ctrl-Break."""
    with NoDisplay() as desktop:
        desktop.env["SDL_VIDEODRIVER"] = "offscreen"
        with Game(desktop, game_dir) as game:
            time.sleep(1.5)
            check(game.running(), f"vusk ended with {game.process.returncode}: {game.errors()!r}")
            game.process.terminate()
            rc = game.wait_exit()
            check(rc == 255 and game.output() == b"^C\n", f"exit code {rc}, output {game.output()!r}")


# The message box.

BOX_TEXT = 0xD1CFCD  # SDL's own X11 message box: light text on dark grey


class WithoutZenity:
    """The X desktop, but SDL finds no zenity to show its box with, so it
    draws its own (the program itself runs nothing from PATH)."""

    def __init__(self, x, path):
        self.x, self.display = x, x.display
        self.env = dict(x.env, PATH=path)

    def run(self, *command, timeout=10):
        return self.x.run(*command, timeout=timeout)


class RgbShot:
    """A window's pixels as 0xRRGGBB, from xwd (a 24-bit visual)."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        bytes_per_line, ncolors = fields[12], fields[19]
        little = fields[7] == 0
        start = header_size + 12 * ncolors
        self.width, self.height = width, height
        self.rows = []
        for y in range(height):
            at = start + y * bytes_per_line
            line = data[at:at + 4 * width]
            self.rows.append([int.from_bytes(line[i:i + 4], "little" if little else "big") & 0xFFFFFF
                              for i in range(0, 4 * width, 4)])

    def row(self, y):
        return self.rows[y]


def box_window(game, x):
    """The message box: the viewable top-level window named
    VUSK with text in it (SDL names it in UTF-8 only, which xdotool does not
    match). The game's own window has that name too and may still be going
    away, so a window that vanishes under xwd or shows no text is not it."""
    def found():
        check(game.running(), f"vusk ended with {game.process.returncode} without a message box")
        window = viewable_window(game.x, 'VUSK"')
        if not window:
            return None
        try:
            shot = window_shot(x, window)
        except struct.error:  # gone before xwd read it
            return None
        return window if any(BOX_TEXT in shot.row(y) for y in range(shot.height)) else None
    return wait_until(found, 10, "the message box", interval=0.1)


def window_shot(desktop, window):
    return RgbShot(subprocess.run(["xwd", "-silent", "-id", window], env=desktop.env, capture_output=True,
                                  timeout=10).stdout)


def text_extent(shot):
    """Columns from the first to the last of the top text line's pixels."""
    rows = [y for y in range(shot.height) if BOX_TEXT in shot.row(y)]
    check(rows, "no text in the message box")
    top = [y for y in rows if y < rows[0] + 16]
    columns = [x for y in top for x, c in enumerate(shot.row(y)) if c == BOX_TEXT]
    return max(columns) - min(columns) + 1


def text_lines(shot):
    """Lines of text in the box: runs of rows with text, apart by more than a line's gap."""
    rows = [y for y in range(shot.height) if BOX_TEXT in shot.row(y)]
    return 1 + sum(1 for a, b in zip(rows, rows[1:]) if b - a > 4) if rows else 0


@case
def message_box_tells_why(game_dir):
    """Without a terminal on standard error (as started from a desktop menu)
    a stop by an error shows the console's last line and the cause told on
    standard error in a message box, which waits for the player; its OK ends the program with the exit code of the
    stop. SDL's own X11 box: no zenity on the program's PATH."""
    empty = tempfile.mkdtemp(prefix="vusk-path-")
    extents = {}
    try:
        for omit, code, line in (("EGAVGA.BGI", 1, FAILURE_LINE), ("vusk.cfg", 2, None)):
            with XServer() as x, Game(WithoutZenity(x, empty), game_dir, omit=(omit,), dialog=True) as game:
                window = box_window(game, x)
                time.sleep(0.5)
                check(game.running(), f"vusk ended with {game.process.returncode} before the box was answered")
                shot = window_shot(x, window)
                game.x.run("xdotool", "windowfocus", "--sync", window)
                game.x.run("xdotool", "key", "Return")
                rc = game.wait_exit()
                check(rc == code, f"exit code {rc}, not {code}, after the box")
                out = game.output()
                if line:
                    check(out == line, f"standard output {out!r}, not the failure line alone")
                else:
                    check(RUNTIME_ERROR.fullmatch(out), f"standard output {out!r}, not a runtime error report")
                extents[len(out.rstrip(b"\n"))] = text_extent(shot)
                # Below the console's line, the cause from standard error.
                said = game.errors().decode().strip().split("\n")[-1]
                check(said.startswith(f"vusk: {omit}: "), f"standard error {said!r}, not the cause")
                check(text_lines(shot) == 3, f"{text_lines(shot)} lines of text in the box, not the line, the cause and OK")
    finally:
        shutil.rmtree(empty, ignore_errors=True)
    (short, narrow), (long, wide) = sorted(extents.items())
    ratio = (wide / long) / (narrow / short)
    check(0.8 < ratio < 1.25, f"the box's text is {narrow} px for {short} characters and {wide} px for {long}: "
          "not the lines the program wrote")
