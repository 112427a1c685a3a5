"""Keys on other keyboard layouts: the X server's keymap switched with
setxkbmap, physical keys pressed through XTEST by their X key codes."""

import ctypes
import ctypes.util
import pathlib
import time

from harness import Failure, Game, XServer, _xlib, case, check, open_display
from flows import PLAYER_1_X, PLAYER_2_X, leave_through_exit_report, open_settings
from screens import LIGHT_GREEN, LIGHT_GREY, LIGHT_MAGENTA, START_ROW, WHITE, has_prompt, is_round, trail_up

# X key codes of physical keys (evdev, the same on every layout).
KEY_1, KEY_2, KEY_4 = 10, 11, 13
KEY_EQUALS, KEY_E, KEY_SEMICOLON, KEY_Z = 21, 26, 47, 52
LEFT_SHIFT, RIGHT_ALT = 50, 108

FONT = pathlib.Path(__file__).resolve().parent.parent / "data" / "font-8x8.txt"


def glyph(code):
    """The 8x8 glyph of a code page 437 byte, as 8 rows of True/False."""
    lines = FONT.read_text().split("\n")
    for n, line in enumerate(lines):
        if line.startswith(f"glyph {code:03d} "):
            return [[c == "#" for c in row] for row in lines[n + 1:n + 9]]
    raise Failure(f"no glyph {code} in {FONT}")


def shows(shot, x, y, code, colour=LIGHT_GREY):
    """The glyph of code, and nothing else, in its 8x8 cell at (x, y)."""
    return all((shot.at(x + i, y + j) == colour) == lit
               for j, row in enumerate(glyph(code)) for i, lit in enumerate(row))


def switch_layout(x, *layout):
    result = x.run("setxkbmap", "-display", x.display, *layout)
    check(result.returncode == 0, f"setxkbmap {' '.join(layout)}: {result.stderr.strip()}")


def press(x, *chords):
    """Each chord (a key code, or a tuple of them held together) pressed and
    released through XTEST."""
    x11 = _xlib()
    xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    dpy = open_display(x11, x.display)
    for chord in chords:
        codes = chord if isinstance(chord, tuple) else (chord,)
        for code in codes:
            xtest.XTestFakeKeyEvent(dpy, code, 1, 0)
            x11.XSync(dpy, 0)
            time.sleep(0.02)
        for code in reversed(codes):
            xtest.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XSync(dpy, 0)
            time.sleep(0.02)
        time.sleep(0.03)
    x11.XCloseDisplay(dpy)


def is_computer(shot, column_x):
    # "Computer" is 8 cells wide, "Human" 5: the last three cells tell them apart.
    return shot.count(LIGHT_GREY, column_x + 40, 300, column_x + 64, 308) > 10


@case
def french_top_row_digits(game_dir):
    """On a French layout the top row types & é ' ... unshifted and the
    digits with Shift: both give the digits, so the settings screen's
    hotkeys 1 and 2 switch players 1 and 2 between Human and Computer, and
    the top row's 4 turns player 2 (its default keys are 8 5 4 6)."""
    with XServer() as x:
        switch_layout(x, "fr")
        with Game(x, game_dir) as game:
            shot = open_settings(game)
            check(not is_computer(shot, 15) and not is_computer(shot, 170), "a player is not human at the start")
            press(x, KEY_1)
            game.wait_shot(lambda s: is_computer(s, 15) and not is_computer(s, 170),
                           "player 1 a computer after the top row's & key", timeout=5)
            press(x, (LEFT_SHIFT, KEY_2))
            game.wait_shot(lambda s: is_computer(s, 15) and is_computer(s, 170),
                           "player 2 a computer after Shift and the top row's 2", timeout=5)
            press(x, (LEFT_SHIFT, KEY_1), KEY_2)
            game.wait_shot(lambda s: not is_computer(s, 15) and not is_computer(s, 170),
                           "both players human again", timeout=5)
            game.key("Return")
            game.wait_shot(lambda s: is_round(s) and trail_up(s, PLAYER_2_X, LIGHT_MAGENTA) < START_ROW - 3,
                           "player 2 moving up")
            press(x, KEY_4)
            shot = game.wait_shot(has_prompt, "the retry prompt", timeout=20)
            for column, colour, way in ((PLAYER_2_X, LIGHT_MAGENTA, "left"), (PLAYER_1_X, LIGHT_GREEN, "none")):
                top = trail_up(shot, column, colour, through=(WHITE,))
                row = shot.row(top)
                went = "left" if row[column - 1] == colour else "right" if row[column + 1] == colour else "none"
                check(went == way, f"the player in column {column} turned {went}, not {way}, after the top row's 4")
            game.key("Escape")
            leave_through_exit_report(game)


@case
def german_umlaut_as_key(game_dir):
    """On a German layout the key right of L is ö (code page 437's 148), not
    ;. Redefining player 1's keys: ö for up, a dead acute and e (é, 130) for
    down as one answer, AltGr+e (the euro sign, which code page 437 lacks)
    giving no answer and then the Z key's y for left. The answers show as
    their glyphs on the page and in the keys line, and reach the key file."""
    with XServer() as x:
        switch_layout(x, "de")
        with Game(x, game_dir) as game:
            old = game.read("vusk.cfg")
            open_settings(game)
            game.key("r")
            game.wait_shot(lambda s: s.count(LIGHT_GREEN, 5, 30, 69, 38) > 10, "the redefinition page")
            press(x, KEY_SEMICOLON, KEY_EQUALS, KEY_E, (RIGHT_ALT, KEY_E), KEY_Z)
            game.key(*["Escape"] * 13)
            shot = game.wait_shot(lambda s: s.count(LIGHT_GREEN, 5, 280, 221, 288) > 50,
                                  "the all-clear after sixteen answers")
            for row, code, what in ((40, 148, "ö"), (50, 130, "é"), (60, ord("y"), "y"), (70, old[3], "the old key")):
                check(shows(shot, 60, row, code), f"the answer at row {row} is not the glyph of {what} ({code})")
            game.key("space")
            game.wait_shot(lambda s: shows(s, 60, 315, 148) and shows(s, 68, 315, 130) and shows(s, 76, 315, ord("y")),
                           "ö, é and y in player 1's keys line", timeout=5)
            leave_through_exit_report(game)
            keys = game.read("vusk.cfg")
            check(keys == bytes([148, 130, ord("y")]) + old[3:],
                  f"key file {list(keys)}, not 148, 130, 121 and the old keys after them")
