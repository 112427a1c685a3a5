"""Gamepads, Pause and Print Screen in the real window. The pads are SDL's
virtual game controllers, which the tests' own build of the game
(vusk-virtual-pads) attaches and moves as the lines written to the FIFO
named in VUSK_VIRTUAL_PADS say; the game itself has no such pads."""

import errno
import glob
import os
import re
import shutil
import tempfile
import time

import audio
from harness import PALETTE, TICK_SAMPLES, Game, XServer, case, check, read_png, tune_file, wait_until
from flows import PLAYER_1_X, open_settings, start_round
from screens import (LIGHT_GREEN, LIGHT_GREY, LIGHT_MAGENTA, PLAYFIELD, TEXT_TOP, WHITE, counter, has_prompt,
                     in_palette, is_round, is_settings, is_text_screen, trail_up)

BROWN, CYAN = 6, 3
SHOT_NAME = re.compile(r"vusk-\d{8}-\d{6}(-\d+)?\.png")


class Pads:
    """The writing end of the program's pad FIFO."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vusk-pads-")
        self.path = os.path.join(self.dir, "pads")
        os.mkfifo(self.path)
        self.fd = None

    def connect(self, timeout=10):
        def opened():
            try:
                return os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:
                if e.errno != errno.ENXIO:  # nobody reads it yet
                    raise
                return None
        self.fd = wait_until(opened, timeout, "the program to open its pad FIFO")

    def open_first(self):
        """Open before the program does: what is sent now waits in the FIFO
        and the program reads it as it starts, before its window."""
        self.fd = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)

    def send(self, *lines):
        os.write(self.fd, "".join(line + "\n" for line in lines).encode())
        time.sleep(0.05)

    def tap(self, pad, button):
        self.send(f"button {pad} {button} 1")
        self.send(f"button {pad} {button} 0")

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
        shutil.rmtree(self.dir, ignore_errors=True)


def virtual_pads_program(game_dir):
    return os.path.join(os.path.dirname(os.path.abspath(game_dir)), "e2e", "vusk-virtual-pads")


def turn_at_top(shot, x, colour):
    top = trail_up(shot, x, colour, through=(WHITE,))
    row = shot.row(top)
    return "left" if row[x - 1] == colour else "right" if row[x + 1] == colour else "none"


@case
def four_gamepads_play_a_round(game_dir):
    """Four pads, four players: START starts the round, the D-pad and the
    sticks steer players 1 to 3 into walls and trails, player 4 wins; BACK
    leaves the match and the program, A closes the exit report."""
    pads = Pads()
    try:
        with XServer() as x:
            x.env.update(VUSK_VIRTUAL_PADS=pads.path, VUSK_NO_DIALOG="1")
            with Game(x, game_dir, program=virtual_pads_program(game_dir)) as game:
                open_settings(game)
                pads.connect()
                pads.send("attach", "attach", "attach", "attach")
                game.key("p", "p")
                game.wait_shot(lambda s: s.count(CYAN, 480, 290, 545, 298) > 20, "the column of player 4")
                pads.tap(1, "start")
                first = game.wait_shot(lambda s: is_round(s) and trail_up(s, 512, CYAN) < 390, "four players moving")
                in_palette(first)
                pads.send("button 1 dpleft 1", "axis 2 leftx -32768", "button 3 dpright 1", "axis 4 lefty -32768")
                shot = game.wait_shot(has_prompt, "the retry prompt", timeout=20)
                pads.send("button 1 dpleft 0", "axis 2 leftx 0", "button 3 dpright 0", "axis 4 lefty 0")
                in_palette(shot)
                turns = {n: turn_at_top(shot, 128 * n, colour)
                         for n, colour in ((1, LIGHT_GREEN), (2, LIGHT_MAGENTA), (3, BROWN), (4, CYAN))}
                check(turns == {1: "left", 2: "left", 3: "right", 4: "none"},
                      f"the players turned {turns}, not player 1 and 2 left, 3 right and 4 straight on")
                check(shot.count(LIGHT_GREEN, PLAYFIELD[0], 0, PLAYFIELD[0] + 1, 480) > 0,
                      "player 1 did not run into the left border")
                for player in (1, 2, 3, 4):
                    changed = counter(shot, player) != counter(first, player)
                    check(changed == (player == 4), f"player {player}'s wins counter "
                          f"{'changed' if changed else 'did not change'}; player 4 should have won")
                pads.tap(1, "back")
                game.wait_shot(is_settings, "the settings screen after BACK")
                pads.tap(3, "back")
                game.wait_shot(is_text_screen, "the exit report after BACK")
                time.sleep(0.3)
                check(game.running(), "the exit report did not wait for its key")
                pads.send("button 4 a 1")  # the program ends on the press
                rc = game.wait_exit()
                check(rc == 0, f"exit code {rc}, not 0")
    finally:
        pads.close()


def read_palette_png(path):
    """(width, height, palette indices) of an 8-bit palette PNG whose
    palette is the game's 16 colours."""
    width, height, colour_type, palette, pixels = read_png(path)
    check(colour_type == 3, f"{path}: not an 8-bit palette PNG")
    check(palette == PALETTE, f"{path}: the palette is not the game's 16 colours")
    return width, height, pixels


def shots_in(game):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(game.dir, "vusk-*.png")))


def wait_new_shot(game, before):
    found = wait_until(lambda: [n for n in shots_in(game) if n not in before], 5, "the Print Screen PNG")
    check(len(found) == 1 and SHOT_NAME.fullmatch(found[0]), f"Print Screen made {found}")
    # The name is there from the start of the writing: wait for its end.
    def complete():
        with open(os.path.join(game.dir, found[0]), "rb") as f:
            return f.read().endswith(b"IEND\xaeB`\x82")
    wait_until(complete, 5, f"{found[0]} written whole")
    return found[0]


@case
def pause_and_print_screen(game_dir):
    """Pause in a round: the trails stop while the tune's ticks go on; Print
    Screen saves the paused window as a PNG; the left arrow then ends the
    pause and does not steer. Print Screen on the exit report saves the text
    screen and is no key for it."""
    tune = (440, 880, 0, 660, 0, 1500)
    played = tune[:-1]
    with XServer() as x:
        x.env["VUSK_NO_DIALOG"] = "1"
        with Game(x, game_dir, files={"vusk.zsn": tune_file(*tune)}) as game:
            heard_from, heard_to, samples = pause_and_print(game)
    # The tune's ticks while paused: the notes in their order, one a tick.
    origin = audio.first_loud(samples) - 2
    first = int((heard_from - origin) // TICK_SAMPLES) + 1
    last = int((heard_to - origin) // TICK_SAMPLES) - 1
    check(last - first >= 15, f"only {last - first} ticks of audio while paused")
    heard = audio.ticks(samples, origin, last)
    for k in range(first, last):
        check(audio.same_tone(heard[k], played[k % len(played)]),
              f"tick {k}, while paused, sounds {heard[k]:.1f} Hz, not {played[k % len(played)]} Hz")
    print(f"audio: {last - first} ticks of the tune heard while paused")


def pause_and_print(game):
    """The window's part; gives where the pause began and ended in the
    audio, and the audio."""
    before = open_settings(game)
    game.key("s")
    game.wait_shot(lambda s: s.box(60, 120, 68, 128) != before.box(60, 120, 68, 128), "sound shown as on")
    start_round(game)
    game.wait_shot(lambda s: trail_up(s, PLAYER_1_X, LIGHT_GREEN) < 330, "the round in play")
    game.key("Pause")
    # Paused once two shots a quarter second apart are the same.
    shots = [game.shot()]
    def stood_still():
        time.sleep(0.25)
        shots.append(game.shot())
        return shots[-1] is not None and shots[-2] is not None and shots[-1].pixels == shots[-2].pixels
    wait_until(stood_still, 5, "the round to stand still after Pause")
    held = shots[-1]
    heard_from = len(game.audio())
    time.sleep(1.2)
    still = game.shot()
    heard_to = len(game.audio())
    check(still.pixels == held.pixels, "the round went on while paused")
    check(not has_prompt(still), "the round was over before the pause")

    game.key("Print")
    name = wait_new_shot(game, [])
    first = name
    width, height, pixels = read_palette_png(os.path.join(game.dir, name))
    check((width, height) == (640, 480), f"the PNG is {width}x{height}, not 640x480")
    check(pixels == still.pixels, "the PNG's pixels differ from the paused window")
    check(game.shot().pixels == still.pixels, "Print Screen ended the pause")

    game.key("Left")
    shot = game.wait_shot(has_prompt, "the retry prompt after the pause", timeout=20)
    check(turn_at_top(shot, PLAYER_1_X, LIGHT_GREEN) == "none",
          "the key that ended the pause turned player 1")
    check(trail_up(shot, PLAYER_1_X, LIGHT_GREEN, through=(WHITE,)) == PLAYFIELD[1],
          "player 1 did not run on straight up after the pause")

    game.key("Escape")
    game.wait_shot(is_settings, "the settings screen")
    game.key("Escape")
    report = game.wait_shot(is_text_screen, "the exit report")
    game.key("Print")
    name = wait_new_shot(game, [name])
    width, height, pixels = read_palette_png(os.path.join(game.dir, name))
    check((width, height) == (640, 400), f"the text screen's PNG is {width}x{height}, not 640x400")
    check(pixels == report.pixels[TEXT_TOP * 640:(TEXT_TOP + 400) * 640],
          "the text screen's PNG differs from the window")
    check(LIGHT_GREY in pixels, "the text screen's PNG is blank")
    time.sleep(0.3)
    check(game.running(), "Print Screen reached the exit report as its key")
    errors = [line for line in game.read("stderr.txt").decode().splitlines() if line.startswith("vusk:")]
    saved = [f"vusk: the screen is saved as {os.path.realpath(game.dir)}/{n}" for n in (first, name)]
    check(errors == saved, f"standard error {errors!r}, not the two pictures' paths")
    game.key("space")
    rc = game.wait_exit()
    check(rc == 0, f"exit code {rc}, not 0")
    return heard_from, heard_to, game.audio()
