"""Steps that many e2e cases share: reach a page, leave the program."""

import re
import time

from harness import check
from screens import in_palette, is_round, is_settings, is_text_screen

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
