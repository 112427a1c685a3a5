#!/usr/bin/env python3
"""End-to-end cases: the built vusk in a private Xvfb, real keys, real audio
output (SDL's disk driver). Usage: cases.py --game-dir DIR CASE..."""

import argparse
import importlib
import os
import pathlib
import re
import subprocess
import sys
import time

import audio
from harness import (AUDIO_RATE, CASES, TICK_SAMPLES, Failure, Game, Shot, XServer, case, check, tune_file,
                     wait_until)
from flows import (FAILURE_LINE, PLAYER_1_X, PLAYER_2_X, RUNNING_TIME, RUNTIME_ERROR, escape_to_exit_report_from_round,
                   leave_through_exit_report, open_settings, play_to_retry_prompt, start_round,
                   started_program_failure)
from screens import (LIGHT_GREEN, LIGHT_GREY, LIGHT_MAGENTA, PLAYFIELD, PROMPT, RED, START_ROW, TEXT_TOP, WHITE,
                     counter, has_prompt, in_palette, is_round, is_settings, is_text_screen, trail_up)

# Start-up failures.

@case
def no_driver_file(game_dir):
    with XServer() as x, Game(x, game_dir, omit=("EGAVGA.BGI",)) as game:
        out = started_program_failure(game, 1)
        check(out == FAILURE_LINE, f"standard output {out!r}, not the failure line alone")


@case
def no_key_file(game_dir):
    with XServer() as x, Game(x, game_dir, omit=("vusk.cfg",)) as game:
        out = started_program_failure(game, 2)
        match = RUNTIME_ERROR.fullmatch(out)
        check(match and match[1] == b"002", f"standard output {out!r}, not the report of runtime error 002")


@case
def no_tune_file_with_sound_on(game_dir):
    with XServer() as x, Game(x, game_dir, omit=("vusk.zsn",)) as game:
        open_settings(game)
        game.key("s", "Return")
        out = started_program_failure(game, 2)
        match = RUNTIME_ERROR.fullmatch(out)
        check(match and match[1] == b"002", f"standard output {out!r}, not the report of runtime error 002")


@case
def command_line(game_dir):
    """--help and --version answer on standard output and exit 0 before any
    window (there is no display here); anything else, and a network option
    without its partner, is one line and 2; a join without its code asks
    for it in the window, and without a display says so."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["VUSK_NO_DIALOG"] = "1"
    program = str(pathlib.Path(game_dir) / "vusk")
    for args, code, out, err in ((["--help"], 0, rb"usage: vusk .*VUSK_RECORD=FILE.*Exit codes:", b""),
                                 (["-h"], 0, rb"usage: vusk ", b""),
                                 (["--version"], 0, rb"vusk \d+\.\d+\.\d+\n", b""),
                                 (["--fast"], 2, b"", b"vusk: unknown option '--fast' (try 'vusk --help')\n"),
                                 (["match.vrp"], 2, b"", b"vusk: unexpected argument 'match.vrp' (try 'vusk --help')\n"),
                                 (["--join", "127.0.0.1"], 4, b"",
                                  re.compile(rb".*\nvusk: cannot ask for the match's code without a display: "
                                             rb"give it with --code\n", re.S)),
                                 (["--join", "--code", ""], 2, b"", b"vusk: no code in --code '' (try 'vusk --help')\n"),
                                 (["--host", "--port", "0"], 2, b"", b"vusk: no port in '0' (try 'vusk --help')\n"),
                                 (["--code", "4711"], 2, b"",
                                  b"vusk: --code, --record and --lan go with --join or --watch (try 'vusk --help')\n"),
                                 (["--join", "127.0.0.1:1", "--code", "1", "--port", "2"], 2, b"",
                                  b"vusk: --port goes with --host, or with --join and --watch without a HOST "
                                  b"(try 'vusk --help')\n")):
        result = subprocess.run([program, *args], env=env, cwd=game_dir, capture_output=True, timeout=5)
        err_ok = err.fullmatch(result.stderr) if isinstance(err, re.Pattern) else result.stderr == err
        check(result.returncode == code and re.match(out, result.stdout, re.S) and err_ok,
              f"vusk {' '.join(args)}: exit code {result.returncode}, {result.stdout[:80]!r}, {result.stderr!r}")


# Rounds.

@case
def round_to_retry_prompt(game_dir):
    with XServer() as x, Game(x, game_dir) as game:
        play_to_retry_prompt(game)


@case
def arrow_key_turns_player_1(game_dir):
    """The left arrow turns player 1 (light green); it runs into the left
    border and player 2 wins the round."""
    with XServer() as x, Game(x, game_dir) as game:
        open_settings(game)
        game.key("Return")
        first = game.wait_shot(lambda s: is_round(s) and trail_up(s, PLAYER_1_X, LIGHT_GREEN) < START_ROW - 3,
                               "player 1 moving up")
        game.key("Left")
        shot = game.wait_shot(has_prompt, "the retry prompt", timeout=20)
        in_palette(shot)
        turn = trail_up(shot, PLAYER_1_X, LIGHT_GREEN)
        check(turn < START_ROW, "player 1 left no trail")
        row = shot.row(turn)
        left = PLAYER_1_X
        while row[left - 1] == LIGHT_GREEN:
            left -= 1
        check(left < PLAYER_1_X - 20, f"player 1's trail does not turn left at row {turn}")
        check(left == PLAYFIELD[0] and row[left - 1] == RED,
              f"player 1's trail along row {turn} stops at column {left}, not at the red border")
        player_1 = START_ROW + 1 - turn + PLAYER_1_X - left
        check(shot.count(LIGHT_GREEN, *PLAYFIELD) == player_1, "player 1's colour shows off its turned trail")
        # Both move a pixel a tick, so player 2's trail is as long when player 1 is out.
        top = trail_up(shot, PLAYER_2_X, LIGHT_MAGENTA, through=(WHITE,))
        player_2 = START_ROW + 1 - top
        check(shot.count(LIGHT_MAGENTA, *PLAYFIELD) == shot.count(LIGHT_MAGENTA, PLAYER_2_X, top, PLAYER_2_X + 1, 480),
              "player 2 did not go straight up")
        if player_1 < 384:
            winner = 2
            check(abs(player_2 - player_1) <= 1, f"player 2 ran {player_2} pixels, player 1 {player_1}")
        else:  # the key came late: player 2 reached the status bar first
            winner = 1 if player_1 > 384 else None
        for player in (1, 2):
            changed = counter(shot, player) != counter(first, player)
            check(changed == (player == winner),
                  f"player {player}'s wins counter {'changed' if changed else 'did not change'}; winner {winner}")
        game.key("Escape")
        leave_through_exit_report(game)


def turn_at_top(shot, x, colour):
    """Which way a trail that ran up from the start row went at its top."""
    top = trail_up(shot, x, colour, through=(WHITE,))
    row = shot.row(top)
    return "left" if row[x - 1] == colour else "right" if row[x + 1] == colour else "none"


@case
def keypad_follows_num_lock(game_dir):
    """Keypad 4 is the digit 4 (player 2's left) with Num Lock on, and the
    left arrow (player 1's) with it off, as the X server's lock state says."""
    with XServer() as x, Game(x, game_dir) as game:
        open_settings(game)
        for num_lock, turning, straight in ((True, PLAYER_2_X, PLAYER_1_X), (False, PLAYER_1_X, PLAYER_2_X)):
            game.tap("Num_Lock")
            game.key("Return")
            # The round before ended with the prompt; a shot without it is the new round.
            game.wait_shot(lambda s: is_round(s) and not has_prompt(s)
                           and trail_up(s, PLAYER_2_X, LIGHT_MAGENTA) < START_ROW - 3, "a new round in play")
            game.tap("KP_4")
            shot = game.wait_shot(has_prompt, "the retry prompt", timeout=20)
            colour = {PLAYER_1_X: LIGHT_GREEN, PLAYER_2_X: LIGHT_MAGENTA}
            lock = "on" if num_lock else "off"
            check(turn_at_top(shot, turning, colour[turning]) == "left",
                  f"keypad 4 with Num Lock {lock} did not turn the player in column {turning} left")
            check(turn_at_top(shot, straight, colour[straight]) == "none",
                  f"keypad 4 with Num Lock {lock} turned the player in column {straight}")
        game.key("Escape")
        leave_through_exit_report(game)


@case
def escape_to_exit_report(game_dir):
    with XServer() as x, Game(x, game_dir) as game:
        escape_to_exit_report_from_round(game)


@case
def sound_on_plays_tune(game_dir):
    """With sound on the tune's entries 1..N-1 sound one a timer tick, over
    and over; after ESC the speaker is silent."""
    tune = (440, 880, 0, 660, 0, 1500)  # 1500, the last entry, never sounds
    played = tune[:-1]
    with XServer() as x, Game(x, game_dir, files={"vusk.zsn": tune_file(*tune)}) as game:
        before = open_settings(game)
        game.key("s")
        game.wait_shot(lambda s: s.box(60, 120, 68, 128) != before.box(60, 120, 68, 128), "sound shown as on")
        start_round(game)
        game.wait_shot(has_prompt, "the retry prompt", timeout=20)
        game.key("Escape")
        game.wait_shot(is_settings, "the settings screen after ESC", timeout=5)
        # Some time on the settings screen, for the silence after the tune.
        wait_until(lambda: len(game.audio()) > audio.last_loud(game.audio()) + AUDIO_RATE // 5, 5,
                   "0.2 s of audio after the tune")
        leave_through_exit_report(game)
        samples = game.audio()
    check(len(samples) > AUDIO_RATE, f"only {len(samples)} samples of audio")
    first, last = audio.first_loud(samples), audio.last_loud(samples)
    check(first is not None, "the tune was not heard")
    check(max(map(abs, samples[:first - audio.RAMP])) < audio.SILENT, "sound before the first tone")
    # The ticks are counted in samples: every tone starts on the tick grid.
    origin = first - 2
    whole = int((last - origin) // TICK_SAMPLES)  # the last tick may be cut by the stop
    check(whole >= 5 * len(played), f"only {whole} ticks of the tune were heard")
    heard = audio.ticks(samples, origin, whole)
    for k, hz in enumerate(heard):
        check(audio.same_tone(hz, played[k % len(played)]),
              f"tick {k} sounds {hz:.1f} Hz, not {played[k % len(played)]} Hz "
              f"(heard: {', '.join(f'{h:.0f}' for h in heard[:12])} ...)")
    for at in audio.onsets(samples, first, last):
        off = (at - origin) / TICK_SAMPLES
        check(abs(off - round(off)) * TICK_SAMPLES <= 3, f"a tone starts at sample {at}, off the tick grid")
    check(max(map(abs, samples[last + audio.RAMP:])) < audio.SILENT, "the speaker sounds after the tune stopped")
    print(f"audio: {len(samples)} samples, {whole} ticks of the tune, "
          f"{(len(samples) - last) / AUDIO_RATE:.2f} s of silence after it")


def close_during_round(game_dir):
    """Sound on with a tune of one endless tone; the window's close button
    in the middle of a round."""
    x = XServer()
    with x, Game(x, game_dir, files={"vusk.zsn": tune_file(440, 1500)}) as game:
        open_settings(game)
        game.key("s")
        start_round(game)
        game.wait_shot(lambda s: trail_up(s, PLAYER_1_X, LIGHT_GREEN) < 330, "the round in play")
        game.close_window()
        rc = game.wait_exit()
        return rc, game.output(), game.strays(), x.run("xdotool", "search", "--name", "^VUSK$").stdout, game.audio()


@case
def close_window_ends_program(game_dir):
    rc, out, strays, windows, _ = close_during_round(game_dir)
    check(rc == 255, f"exit code {rc}, not 255")
    check(out == b"^C\n", f"standard output {out!r}, not ^C and a line end")
    check(not strays, f"processes left behind: {strays}")
    check(not windows.strip(), "the VUSK window is still there")


@case
def close_window_silences_speaker(game_dir):
    rc, _, _, _, samples = close_during_round(game_dir)
    check(rc == 255, f"exit code {rc}, not 255")
    check(audio.first_loud(samples) is not None, "the tone was not heard before the close")
    tail = samples[-256:]
    check(max(map(abs, tail)) < audio.SILENT,
          f"the audio ends in the middle of the tone (last 256 samples peak at {max(map(abs, tail))}): "
          "the speaker was not silenced before audio closed")


@case
def window_scale_2(game_dir):
    """On a screen that holds it twice the window is 1280x960, every pixel
    a sharp 2x2 block of a palette colour."""
    with XServer("1600x1200x24") as x, Game(x, game_dir) as game:
        game.find_window()
        shot = wait_until(lambda: (s := game.shot()) and s.width == 1280 and is_settings(halved(s)) and s, 10,
                          "the settings screen at scale 2")
        in_palette(shot)
        w = shot.width
        for y in range(0, shot.height, 2):
            top, bottom = shot.pixels[y * w:(y + 1) * w], shot.pixels[(y + 1) * w:(y + 2) * w]
            check(top == bottom and top[0::2] == top[1::2], f"row {y} of the window is not made of 2x2 blocks")
        game.key("Escape")
        game.wait_shot(is_text_screen, "the exit report")
        game.key("space")
        rc = game.wait_exit()
        check(rc == 0, f"exit code {rc}, not 0")


def halved(shot):
    w = shot.width
    pixels = b"".join(shot.pixels[y * w:(y + 1) * w:2] for y in range(0, shot.height, 2))
    return Shot(w // 2, shot.height // 2, pixels)


def load_more_cases():
    """The cases of the *_cases.py modules beside this file."""
    here = pathlib.Path(__file__).parent
    for module in sorted(here.glob("*_cases.py")):
        importlib.import_module(module.stem)


# These time the tune against the ticks on SDL's disk audio's sample grid.
# A stall of this machine, not of the game, can hold the device back past
# the lateness at which the clock takes a tick over, off the grid: they run
# alone (e2e/CMakeLists.txt) and get a second try, their first failure shown.
ON_THE_SAMPLE_GRID = {"sound-on-plays-tune", "pause-and-print-screen"}


def main():
    load_more_cases()
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--game-dir", help="the directory that holds vusk and its files")
    parser.add_argument("--list", action="store_true", help="list the cases")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not args.game_dir:
        parser.error("--game-dir is needed to run cases")
    failed = 0
    unknown = [name for name in args.cases if name not in CASES]
    if unknown:
        parser.error(f"no such case: {', '.join(unknown)}")
    for name in args.cases or CASES:
        for attempt in range(1, 3 if name in ON_THE_SAMPLE_GRID else 2):
            began = time.monotonic()
            try:
                CASES[name](args.game_dir)
                print(f"e2e {name}: passed in {time.monotonic() - began:.1f} s")
                break
            except Failure as failure:
                print(f"e2e {name}: FAILED after {time.monotonic() - began:.1f} s: {failure}")
                if attempt == 2 or name not in ON_THE_SAMPLE_GRID:
                    failed += 1
                else:
                    print(f"e2e {name}: once more, as this machine may have stalled the audio device")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
