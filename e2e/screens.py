"""How the game's pages look in a shot of the window (640x480, scale 1)."""

from harness import NOT_IN_PALETTE, check

BLACK, RED, BROWN, LIGHT_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_MAGENTA, WHITE = 0, 4, 6, 7, 9, 10, 13, 15
START_ROW = 400
PLAYFIELD = (3, 17, 637, 477)          # x0, y0, x1, y1, end exclusive
PROMPT = (80, 230, 512, 246)           # "Retry:ENTER,SPACE  Quit:ESC" at size 2
COUNTERS = {1: (530, 5), 2: (560, 5), 3: (590, 5), 4: (620, 5)}
TEXT_TOP = (480 - 25 * 16) // 2        # the 80x25 text screen, letterboxed


def in_palette(shot):
    bad = shot.pixels.count(NOT_IN_PALETTE)
    check(bad == 0, f"{bad} pixels of the window are not palette colours (blurred or wrong colours)")


def is_settings(shot):
    # The SETTING frame, the maker banner and the red start/quit line.
    return (shot.at(300, 113) == LIGHT_BLUE and shot.at(5, 300) == LIGHT_BLUE and shot.at(635, 300) == LIGHT_BLUE
            and shot.count(LIGHT_MAGENTA, 230, 10, 406, 26) > 50 and shot.count(RED, 0, 460, 640, 468) > 50)


def is_round(shot):
    # The red border, the status bar's lower edge and "WINS".
    return (shot.at(1, 240) == RED and shot.at(638, 240) == RED and shot.at(320, 1) == RED
            and shot.at(320, 478) == RED and shot.at(320, 15) == RED and shot.at(470, 8) == RED
            and shot.count(LIGHT_BLUE, 480, 5, 512, 13) > 10)


def has_prompt(shot):
    return is_round(shot) and shot.count(WHITE, *PROMPT) > 500


def is_final_score(shot):
    # "FINAL SCORE" in light blue, the red key prompt, no border.
    return (shot.count(LIGHT_BLUE, 40, 20, 128, 28) > 20 and shot.count(RED, 40, 460, 256, 468) > 20
            and shot.at(1, 240) == BLACK)


def is_text_screen(shot):
    lit = shot.count(LIGHT_GREY)
    return lit > 0 and lit + shot.count(BLACK) == len(shot.pixels)


def counter(shot, player):
    x, y = COUNTERS[player]
    return shot.box(x, y, x + 8, y + 8)


def trail_up(shot, x, colour, through=()):
    """Rows of the unbroken run of colour in column x from the start row up;
    pixels of the colours in through (drawn over the trail) do not break it."""
    column = shot.column(x)
    y = START_ROW
    while y >= 0 and (column[y] == colour or column[y] in through):
        y -= 1
    return y + 1
