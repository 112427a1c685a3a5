"""Steps that many e2e cases share: reach a page, leave the program."""

import re
import time

from harness import check
from screens import (LIGHT_GREEN, LIGHT_GREY, LIGHT_MAGENTA, PLAYFIELD, PROMPT, RED, TEXT_TOP, WHITE, counter,
                     has_prompt, in_palette, is_round, is_settings, is_text_screen, trail_up)

FAILURE_LINE = b"Nepodarilo se zavest grafiku! Zkontrolujte, zda je u hry soubor EGAVGA.BGI.\n"
RUNTIME_ERROR = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\n")
RUNNING_TIME = re.compile(rb"Doba spusteni programu: (\d+) min (\d+) sek\.\n")
PLAYER_1_X, PLAYER_2_X = 213, 426  # start columns with two players


def open_settings(game):
    game.find_window()
    shot = game.wait_shot(is_settings, "the settings screen")
    in_palette(shot)
    return shot


def start_round(game):
    game.key("Return")
    shot = game.wait_shot(is_round, "a round")
    in_palette(shot)
    return shot


def leave_through_exit_report(game):
    """ESC on the settings screen, then a key on the report: exit code 0."""
    game.wait_shot(is_settings, "the settings screen")
    game.key("Escape")
    report = game.wait_shot(is_text_screen, "the exit report on the text screen")
    # It waits for its key.
    time.sleep(0.3)
    check(game.running(), f"vusk ended with {game.process.returncode} before a key was pressed on the report")
    game.key("space")
    rc = game.wait_exit()
    check(rc == 0, f"exit code {rc}, not 0, after the exit report")
    return report


def started_program_failure(game, code):
    rc = game.wait_exit()
    check(rc == code, f"exit code {rc}, not {code}")
    return game.output()


def play_to_retry_prompt(game):
    """ENTER starts a round; both human heads run straight up into the status
    bar's red line in the same tick: no winner, the retry prompt."""
    open_settings(game)
    first = start_round(game)
    shot = game.wait_shot(has_prompt, "the retry prompt", timeout=20)
    in_palette(shot)
    for x_, colour, name in ((PLAYER_1_X, LIGHT_GREEN, "player 1"), (PLAYER_2_X, LIGHT_MAGENTA, "player 2")):
        top = trail_up(shot, x_, colour, through=(WHITE,))
        check(top == PLAYFIELD[1], f"{name}'s trail in column {x_} reaches up to row {top}, not to row 17")
        check(shot.at(x_, top - 1) == RED, f"{name}'s trail does not end at the status bar's red line")
        check(shot.count(colour, *PLAYFIELD) == shot.count(colour, x_, 0, x_ + 1, 480),
              f"{name}'s colour shows outside its straight trail")
    white_rows = [y for y in range(480) if WHITE in shot.row(y)]
    check(white_rows[0] == PROMPT[1] and white_rows[-1] == PROMPT[3] - 1,
          f"white rows {white_rows[0]}-{white_rows[-1]}, not the prompt's rows 230-245")
    for player in (1, 2):
        check(counter(shot, player) == counter(first, player),
              f"player {player}'s wins counter changed in a round that nobody won")
    check(not game.audio() or max(map(abs, game.audio())) == 0, "the speaker sounded with sound off")
    game.key("Escape")
    leave_through_exit_report(game)


def escape_to_exit_report_from_round(game):
    """ESC in the middle of a round brings the settings screen back; ESC there
    and a key on the report end the program with exit code 0 and the
    running time on standard output and in the window's text screen."""
    keys = game.read("vusk.cfg")
    open_settings(game)
    start_round(game)
    game.wait_shot(lambda s: trail_up(s, PLAYER_1_X, LIGHT_GREEN) < 300, "player 1 halfway up")
    game.key("Escape")
    back = game.wait_shot(is_settings, "the settings screen after ESC", timeout=5)
    in_palette(back)
    check(game.read("vusk.cfg") == keys, "the key file changed though no key was redefined")
    game.key("Escape")
    escaped = time.monotonic()
    report = game.wait_shot(is_text_screen, "the exit report on the text screen")
    time.sleep(0.3)
    check(game.running(), f"vusk ended with {game.process.returncode} before a key was pressed on the report")
    game.key("a")
    rc = game.wait_exit()
    check(rc == 0, f"exit code {rc}, not 0")
    out = game.output()
    lines = out.split(b"\n")
    check(len(lines) == 3 and lines[2] == b"", f"standard output {out!r} is not two lines")
    match = RUNNING_TIME.fullmatch(lines[0] + b"\n")
    check(match, f"first line {lines[0]!r} is not the running time")
    seconds = int(match[1]) * 60 + int(match[2])
    ran = escaped - game.started
    check(abs(seconds - ran) <= 1.5, f"running time {seconds} s, but it ran {ran:.1f} s")
    check(len(lines[1]) == 41, f"credit line {lines[1]!r} is not 41 characters")
    # The two lines in the window, in light grey, 8x16 cells.
    lit = [y for y in range(480) if LIGHT_GREY in report.row(y)]
    check(lit and lit[0] >= TEXT_TOP and lit[-1] < TEXT_TOP + 32,
          f"text screen lit in rows {lit[:1]}..{lit[-1:]}, not in its first two lines")
    for n, line in enumerate(lines[:2]):
        ys = range(TEXT_TOP + 16 * n, TEXT_TOP + 16 * n + 16)
        columns = [x_ for y in ys for x_, c in enumerate(report.row(y)) if c == LIGHT_GREY]
        check(columns and max(columns) < 8 * len(line) and min(columns) < 8,
              f"line {n + 1} of the text screen does not span its {len(line)} characters")
