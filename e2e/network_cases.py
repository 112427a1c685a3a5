"""Network matches: a host and machines that join it, each in a private Xvfb
of its own, over loopback only (127.0.0.1, or a relay there that loses and
delays). Every window shows the host's pictures; keys typed in a joiner's
window reach the host's game."""

import contextlib
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import zlib

from harness import Failure, Game, XServer, case, check, wait_until
from gamepad_cases import Pads, virtual_pads_program
from flows import PLAYER_1_X, PLAYER_2_X
from screens import (BROWN, LIGHT_GREEN, LIGHT_MAGENTA, START_ROW, WHITE, has_prompt, in_palette, is_round, is_settings,
                     is_text_screen, trail_up)
from udp_relay import Relay

LOOPBACK = "127.0.0.1"
HOSTING = re.compile(r"vusk: hosting on port (\d+), code (\d{4})")
PEER = r"127\.0\.0\.1:\d+"
# The settings screen's Human/Computer entries of players 1 and 2 (with a human's keys).
PLAYER_ENTRY = {1: (10, 296, 160, 330), 2: (165, 296, 320, 330)}


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def lines(game):
    return game.errors().decode(errors="replace").splitlines()


def host(stack, game_dir, env=None, program=None):
    """vusk --host on a free port, its window found; .port and .code set."""
    for _ in range(3):
        port = free_port()
        x = stack.enter_context(XServer())
        game = stack.enter_context(Game(x, game_dir, args=["--host", "--port", str(port)], env=env,
                                        title="^VUSK: hosting", program=program))
        said = wait_until(lambda: lines(game) or (not game.running() and ["ended"]), 10, "the host's first line")
        match = HOSTING.fullmatch(said[0])
        if match or "taken" not in said[0]:  # a port taken between the look and the start: another one
            break
    check(match and int(match[1]) == port, f"the host said {said!r}, not that it hosts on port {port}")
    game.port, game.code, game.peer = port, match[2], "the host"
    game.find_window()
    check_title(game, 1)
    return game


def check_title(game, machines):
    want = f"VUSK: hosting, code {game.code}, {machines} machine{'s' if machines > 1 else ''}"
    wait_until(lambda: game.window_name() == want, 10, f"the host's title {want!r} (it is {game.window_name()!r})")


def join(stack, game_dir, hosted, *args, port=None, watch=False, x=None, program=None, env=None):
    """A machine that joins the host (through port when given), its window
    found; .peer is how the host names it."""
    port = port or hosted.port
    x = x or stack.enter_context(XServer())
    before = [line for line in lines(hosted) if re.fullmatch(PEER + " joined.*", line[6:])]
    game = stack.enter_context(Game(x, game_dir, title="^VUSK: joined", program=program, env=env, args=[
        "--watch" if watch else "--join", f"{LOOPBACK}:{port}", "--code", hosted.code, *args]))
    said = f"vusk: joined {LOOPBACK}:{port}" + (" to watch" if watch else "")
    wait_until(lambda: said in lines(game) or check(game.running(), f"the joiner ended: {lines(game)}"), 10,
               f"the joiner's line {said!r}")
    joined = wait_until(lambda: [line for line in lines(hosted) if re.fullmatch(PEER + " joined.*", line[6:])
                                 and line not in before], 10, "the host's line that the joiner joined")
    check(len(joined) == 1 and joined[0].endswith(" to watch") == watch, f"the host said {joined!r}")
    game.peer = joined[0].split()[1]
    game.find_window()
    check(re.fullmatch(rf"VUSK: joined {LOOPBACK}:{port}, \d+ ms", game.window_name()),
          f"the joiner's title is {game.window_name()!r}")
    return game


def same(hosted, joiners, what, timeout=10):
    """The host's picture, still, in every joiner's window within timeout."""
    shot = hosted.shot()
    check(shot is not None, f"no shot of the host at {what}")
    in_palette(shot)
    for game in joiners:
        try:
            game.wait_shot(lambda s: s.pixels == shot.pixels, f"the host's picture at {what}", timeout=timeout)
        except Failure as failure:
            if game.last_shot:
                game.last_shot.save_png(os.path.join(game.dir, "differs.png"))
                shot.save_png(os.path.join(game.dir, "host.png"))
            raise Failure(f"a joiner ({game.peer}): {failure}; its stderr {lines(game)}") from None
    again = hosted.shot()
    check(again is not None and again.pixels == shot.pixels, f"the host's picture at {what} was not still")
    return shot


def changed_box(a, b):
    """The box around the pixels that differ between two shots, or None."""
    w = a.width
    where = [i for i, (p, q) in enumerate(zip(a.pixels, b.pixels)) if p != q]
    if not where:
        return None
    xs, ys = [i % w for i in where], [i // w for i in where]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def inside(box, outer):
    return box is not None and outer[0] <= box[0] and outer[1] <= box[1] and box[2] <= outer[2] and box[3] <= outer[3]


def toggle(by, hosted, player, before):
    """A key typed on by's window toggles the player on the host's settings
    screen, and nothing else changes there."""
    by.key(str(player))
    shot = hosted.wait_shot(lambda s: is_settings(s) and s.pixels != before.pixels,
                            f"player {player}'s entry to change on the host after {by.peer}'s key")
    box = changed_box(before, shot)
    check(inside(box, PLAYER_ENTRY[player]), f"the key {player} changed the host's settings screen in {box}, "
          f"not only player {player}'s entry {PLAYER_ENTRY[player]}")
    return shot


def computers(hosted):
    """Both players computers, from the host's own keyboard."""
    shot = hosted.wait_shot(is_settings, "the host's settings screen")
    for player in (1, 2):
        shot = toggle(hosted, hosted, player, shot)
    return shot


def quit_match(hosted, joiners, what):
    """ESC to the settings screen, then leave_match."""
    hosted.key("Escape")
    hosted.wait_shot(is_settings, "the settings screen after ESC")
    same(hosted, joiners, f"the settings screen after {what}")
    leave_match(hosted, joiners)


def leave_match(hosted, joiners):
    """From the settings screen, ESC to the exit report, a key there: the
    host ends with 0 and so does every joiner."""
    hosted.key("Escape")
    hosted.wait_shot(is_text_screen, "the exit report")
    same(hosted, joiners, "the exit report")
    hosted.key("space")
    rc = hosted.wait_exit()
    check(rc == 0, f"the host's exit code {rc}, not 0")
    for game in joiners:
        rc = game.wait_exit()
        check(rc == 0, f"the joiner {game.peer}: exit code {rc}, not 0, when the host quit; {lines(game)}")


def turn_at_top(shot, x, colour):
    top = trail_up(shot, x, colour, through=(WHITE,))
    row = shot.row(top)
    return "left" if row[x - 1] == colour else "right" if row[x + 1] == colour else "none"


def check_replay(game_dir, path, what):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(SDL_AUDIODRIVER="dummy", VUSK_NO_DIALOG="1")
    program = os.path.join(os.path.abspath(game_dir), "vusk-replay")
    result = subprocess.run([program, "--fast", path], cwd=os.path.dirname(path), env=env, capture_output=True,
                            text=True, timeout=60)
    verdict = result.stdout.splitlines()[-1:] or [""]
    check(result.returncode == 0 and verdict[0].endswith("pictures, all equal"),
          f"vusk-replay --fast of {what}: exit code {result.returncode}, {verdict[0]!r}, {result.stderr!r}")


def same_replay(game_dir, hosted, joiner, what):
    """The joiner's --record match.vrp is the host's VUSK_RECORD byte for byte, and plays."""
    recorded = hosted.read("match.vrp")
    check(len(recorded) > 100, "the host's replay is nearly empty")
    check(joiner.read("match.vrp") == recorded,
          f"{what} ({len(joiner.read('match.vrp'))} bytes) differs from the host's ({len(recorded)} bytes)")
    check_replay(game_dir, os.path.join(joiner.dir, "match.vrp"), what)


@case
def net_host_and_joiner_play_a_round(game_dir):
    """The joiner's keys toggle player 2 on the host's settings screen and
    steer player 2 in the round, the host's steer player 1; every page is
    the same picture on both; both keep the same replay."""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir, env={"VUSK_RECORD": "match.vrp"})
        joiner = join(stack, game_dir, hosted, "--record", "match.vrp")
        check_title(hosted, 2)
        settings = hosted.wait_shot(is_settings, "the host's settings screen")
        same(hosted, [joiner], "the settings screen")
        computer = toggle(joiner, hosted, 2, settings)
        same(hosted, [joiner], "the settings screen, player 2 a computer")
        joiner.key("2")
        hosted.wait_shot(lambda s: s.pixels == settings.pixels, "player 2 human again on the host")
        check(computer.pixels != settings.pixels, "the joiner's key did not change the host's picture")

        hosted.key("Return")
        hosted.wait_shot(lambda s: is_round(s) and trail_up(s, PLAYER_1_X, LIGHT_GREEN) < START_ROW - 3,
                         "player 1 moving up on the host")
        hosted.key("Left")
        joiner.key("6")  # player 2's right
        end = hosted.wait_shot(has_prompt, "the retry prompt on the host", timeout=40)
        same(hosted, [joiner], "the retry prompt")
        check(turn_at_top(end, PLAYER_1_X, LIGHT_GREEN) == "left", "the host's left arrow did not turn player 1 left")
        check(turn_at_top(end, PLAYER_2_X, LIGHT_MAGENTA) == "right", "the joiner's 6 did not turn player 2 right")

        quit_match(hosted, [joiner], "the round")
        check(lines(joiner) == [f"vusk: joined {LOOPBACK}:{hosted.port}"], f"the joiner said {lines(joiner)}")
        check(len(lines(hosted)) == 2, f"the host said {lines(hosted)}")
        same_replay(game_dir, hosted, joiner, "the joiner's replay")


@case
def net_joiners_pads_take_the_next_players(game_dir):
    """Each of two joiners has a pad plugged in as it joins, the host none:
    the first joiner's pad steers player 1 and the second's player 2."""
    pads = [Pads(), Pads()]
    try:
        with contextlib.ExitStack() as stack:
            hosted = host(stack, game_dir)
            joiners = []
            for p in pads:
                p.open_first()
                p.send("attach")
                joiners.append(join(stack, game_dir, hosted, program=virtual_pads_program(game_dir),
                                    env={"VUSK_VIRTUAL_PADS": p.path}))
            check_title(hosted, 3)
            hosted.wait_shot(is_settings, "the host's settings screen")
            pads[0].tap(1, "start")
            hosted.wait_shot(lambda s: is_round(s) and trail_up(s, PLAYER_1_X, LIGHT_GREEN) < START_ROW - 3,
                             "a round started by the first joiner's START, player 1 moving up")
            pads[0].tap(1, "dpleft")
            pads[1].tap(1, "dpright")
            end = hosted.wait_shot(has_prompt, "the retry prompt on the host", timeout=40)
            same(hosted, joiners, "the retry prompt")
            turns = (turn_at_top(end, PLAYER_1_X, LIGHT_GREEN), turn_at_top(end, PLAYER_2_X, LIGHT_MAGENTA))
            check(turns == ("left", "right"), f"players 1 and 2 turned {turns}: the first joiner's pad should "
                  "have turned player 1 left, the second's player 2 right")
            quit_match(hosted, joiners, "the round")
    finally:
        for p in pads:
            p.close()


@case
def net_pads_on_any_machine_take_the_players_in_the_order_they_come(game_dir):
    """Three players. A joiner's pad is in as it joins, then the host plugs
    in a pad, then the joiner a second one: players 1, 2 and 3, as if all
    were plugged into the host."""
    host_pads, join_pads = Pads(), Pads()
    try:
        with contextlib.ExitStack() as stack:
            for p in (host_pads, join_pads):
                p.open_first()
            hosted = host(stack, game_dir, program=virtual_pads_program(game_dir),
                          env={"VUSK_VIRTUAL_PADS": host_pads.path})
            join_pads.send("attach")
            joiner = join(stack, game_dir, hosted, program=virtual_pads_program(game_dir),
                          env={"VUSK_VIRTUAL_PADS": join_pads.path})
            hosted.wait_shot(is_settings, "the host's settings screen")
            hosted.key("p")  # three players
            time.sleep(1)  # the joiner's first pad is in at the host (nothing shows it)
            host_pads.send("attach")
            time.sleep(1)
            join_pads.send("attach")
            time.sleep(1)
            join_pads.tap(1, "start")
            hosted.wait_shot(lambda s: is_round(s) and trail_up(s, 160, LIGHT_GREEN) < START_ROW - 3,
                             "a round started by the joiner's START, player 1 moving up")
            join_pads.tap(1, "dpleft")
            host_pads.tap(1, "dpright")
            join_pads.tap(2, "dpleft")
            end = hosted.wait_shot(has_prompt, "the retry prompt on the host", timeout=40)
            same(hosted, [joiner], "the retry prompt")
            turns = tuple(turn_at_top(end, x, colour) for x, colour in ((160, LIGHT_GREEN), (320, LIGHT_MAGENTA),
                                                                        (480, BROWN)))
            check(turns == ("left", "right", "left"), f"players 1, 2 and 3 turned {turns}: the joiner's first pad "
                  "should have turned player 1 left, the host's player 2 right, the joiner's second player 3 left")
            quit_match(hosted, [joiner], "the round")
    finally:
        for p in (host_pads, join_pads):
            p.close()


@case
def net_three_machines_a_watcher_and_a_full_match(game_dir):
    """Two joiners' keys toggle the players; a watcher's keys reach nothing.
    Four more watchers join mid-round: eight machines, all the same picture
    at the retry prompt; a ninth is refused, the match being full."""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        first, second = join(stack, game_dir, hosted), join(stack, game_dir, hosted)
        watcher = join(stack, game_dir, hosted, watch=True)
        check_title(hosted, 4)
        machines = [first, second, watcher]
        settings = hosted.wait_shot(is_settings, "the host's settings screen")
        same(hosted, machines, "the settings screen")
        # Typed first, the watcher's 1 would come first and undo the first joiner's.
        watcher.key("1", "2")
        shot = toggle(first, hosted, 1, settings)
        shot = toggle(second, hosted, 2, shot)
        same(hosted, machines, "the settings screen, both players computers")
        first.key("Return")
        hosted.wait_shot(lambda s: is_round(s) and not has_prompt(s), "the round on the host after the joiner's ENTER")

        late = [join(stack, game_dir, hosted, watch=True) for _ in range(4)]
        check_title(hosted, 8)
        x = stack.enter_context(XServer())
        refused = stack.enter_context(Game(x, game_dir, args=["--join", f"{LOOPBACK}:{hosted.port}", "--code",
                                                               hosted.code]))
        rc = refused.wait_exit()
        check(rc == 4, f"the ninth machine's exit code {rc}, not 4")
        said = f"vusk: {LOOPBACK}:{hosted.port} refused to let us join: the match is full"
        check(lines(refused) == [said], f"the ninth machine said {lines(refused)}, not {said!r}")
        wait_until(lambda: any(re.fullmatch(rf"vusk: refused {PEER}: the match is full", line)
                               for line in lines(hosted)), 10, "the host's line that the match is full")
        check_title(hosted, 8)

        hosted.wait_shot(has_prompt, "the retry prompt on the host", timeout=60)
        same(hosted, machines + late, "the retry prompt")
        check(all(game.running() for game in machines + late), "a joiner ended before the host")
        unwanted = [line for line in lines(hosted) if re.search(r"dropped|lost|left", line)]
        check(not unwanted, f"the host said {unwanted}")


def stands_still(game, what):
    """The game's picture once two shots a quarter second apart are equal."""
    shots = [game.shot()]

    def still():
        time.sleep(0.25)
        shots.append(game.shot())
        return shots[-1] is not None and shots[-2] is not None and shots[-1].pixels == shots[-2].pixels
    wait_until(still, 10, what)
    return shots[-1]


@case
def net_late_joiner_catches_up(game_dir):
    """A machine that joins mid-round, computers playing, shows the round at
    once and the host's very picture when it pauses; its replay is the
    host's, from the settings screen on."""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir, env={"VUSK_RECORD": "match.vrp"})
        computers(hosted)
        hosted.key("Return")
        hosted.wait_shot(lambda s: is_round(s) and s.count(LIGHT_GREEN) + s.count(LIGHT_MAGENTA) > 150,
                         "the computers' trails on the host")
        joiner = join(stack, game_dir, hosted, "--record", "match.vrp")
        joined = time.monotonic()
        joiner.wait_shot(lambda s: is_round(s) and s.count(LIGHT_GREEN) > 75, "the round in the late joiner's window")
        shown = time.monotonic() - joined
        check(shown < 3.5, f"the late joiner showed the round {shown:.1f} s after it joined")
        hosted.key("Pause")
        paused = stands_still(hosted, "the host's round to stand still after Pause")
        check(not has_prompt(paused), "the round was over before the pause")
        same(hosted, [joiner], "the pause", timeout=3.5)
        hosted.key("Left")  # ends the pause
        hosted.wait_shot(has_prompt, "the retry prompt on the host", timeout=60)
        same(hosted, [joiner], "the retry prompt")
        quit_match(hosted, [joiner], "the round")
        same_replay(game_dir, hosted, joiner, "the late joiner's replay")


@case
def net_machines_that_stood_still_keep_their_match(game_dir):
    """The host and a joiner stand still for three seconds (SIGSTOP, as a
    stalled or suspended machine would): as they go on, neither takes the
    other for lost, and the joiner's key still reaches the host."""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        joiner = join(stack, game_dir, hosted)
        check_title(hosted, 2)
        before = hosted.wait_shot(is_settings, "the host's settings screen")
        same(hosted, [joiner], "the settings screen")
        for game in (hosted, joiner):
            game.process.send_signal(signal.SIGSTOP)
        time.sleep(3)
        for game in (hosted, joiner):
            game.process.send_signal(signal.SIGCONT)
        time.sleep(2.5)  # past two seconds from their waking
        check(joiner.running(), f"the joiner ended: {lines(joiner)}")
        toggle(joiner, hosted, 1, before)
        same(hosted, [joiner], "player 1 toggled from the joiner after the stand-still")
        check(lines(joiner) == [f"vusk: joined {LOOPBACK}:{hosted.port}"], f"the joiner said {lines(joiner)}")
        check(len(lines(hosted)) == 2, f"the host said {lines(hosted)}")
        leave_match(hosted, [joiner])


@case
def net_killed_joiner_and_killed_host(game_dir):
    """SIGTERM of a joiner: it leaves, with 255. kill -9 of a joiner: the
    host says it was lost, counts a machine less and plays on. kill -9 of
    the host: every joiner ends within two seconds or so, exit code 3, one
    line."""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        joiners = [join(stack, game_dir, hosted) for _ in range(4)]
        check_title(hosted, 5)
        computers(hosted)
        hosted.key("Return")
        hosted.wait_shot(is_round, "the round on the host")
        leaving, killed, rest = joiners[0], joiners[1], joiners[2:]
        leaving.process.terminate()
        rc = leaving.wait_exit()
        check(rc == 255, f"the joiner's exit code {rc} after SIGTERM, not 255")
        left = f"vusk: {leaving.peer} left the match"
        wait_until(lambda: left in lines(hosted), 10, f"the host's line {left!r}")
        check_title(hosted, 4)

        killed.process.send_signal(signal.SIGKILL)
        killed.process.wait()
        lost = f"vusk: {killed.peer} was lost: no answer for 2 s"
        wait_until(lambda: lost in lines(hosted), 10, f"the host's line {lost!r}")
        check_title(hosted, 3)
        before = hosted.shot()
        if has_prompt(before):  # the round ended meanwhile: the next one
            hosted.key("Return")
        hosted.wait_shot(lambda s: is_round(s) and s.pixels != before.pixels, "the host's game going on")
        check(all(game.running() for game in rest), "a joiner ended with the other one")

        said = {game: lines(game) for game in rest}
        hosted.process.send_signal(signal.SIGKILL)
        hosted.process.wait()
        killed_at = time.monotonic()
        for game in rest:
            try:
                rc = game.process.wait(max(0.0, killed_at + 3.5 - time.monotonic()))
            except subprocess.TimeoutExpired:
                raise Failure(f"the joiner {game.peer} still runs 3.5 s after the host was killed") from None
            check(rc == 3, f"the joiner {game.peer}: exit code {rc}, not 3")
            new = lines(game)[len(said[game]):]
            check(new == ["vusk: the host was lost: no answer for 2 s"], f"the joiner {game.peer} said {new}")


@case
def net_round_through_loss_and_delay(game_dir):
    """Through a relay that delays each datagram by 100 ms and, once joined,
    loses a tenth of them, each way: the joiner stays in the match, shows
    the link's delay in its title and the host's pictures, and keeps its
    replay. (Losses while joining: net-join-survives-a-lost-datagram.)"""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir, env={"VUSK_RECORD": "match.vrp"})
        relay = stack.enter_context(Relay(hosted.port, delay_ms=100, seed=7386))
        joiner = join(stack, game_dir, hosted, "--record", "match.vrp", port=relay.port)
        check_title(hosted, 2)
        relay.loss = 0.1
        same(hosted, [joiner], "the settings screen")
        computers(hosted)
        same(hosted, [joiner], "the settings screen, both players computers")
        hosted.key("Return")
        hosted.wait_shot(has_prompt, "the retry prompt on the host", timeout=60)
        same(hosted, [joiner], "the retry prompt")
        rtt = wait_until(lambda: (m := re.search(r", (\d+) ms$", joiner.window_name())) and int(m[1]) >= 180 and m,
                         10, f"the joiner's title to show the delay (it is {joiner.window_name()!r})")
        check(relay.dropped_to_host and relay.dropped_from_host, "the relay lost nothing")
        quit_match(hosted, [joiner], "the round")
        check(lines(joiner) == [f"vusk: joined {LOOPBACK}:{relay.port}"], f"the joiner said {lines(joiner)}")
        check(len(lines(hosted)) == 2, f"the host said {lines(hosted)}")
        check(joiner.read("match.vrp") == hosted.read("match.vrp"), "the joiner's replay differs from the host's")
        print(f"relay: {relay.bytes_to_host} bytes to the host, {relay.bytes_from_host} from it "
              f"({relay.dropped_to_host} and {relay.dropped_from_host} lost); the joiner's title said {rtt[0]}")


@case
def net_join_survives_a_lost_datagram(game_dir):
    """One datagram of the joining lost on the way: the machine joins all
    the same (the link resends it), as over any real network."""
    lost = (("the joiner's first datagram to the host", lambda to_host, n: to_host and n == 0),
            ("the joiner's second datagram to the host", lambda to_host, n: to_host and n == 1),
            ("the host's first datagram to the joiner", lambda to_host, n: not to_host and n == 0),
            ("the host's second datagram to the joiner", lambda to_host, n: not to_host and n == 1))
    failures = []
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        x = stack.enter_context(XServer())
        for what, lose in lost:
            with Relay(hosted.port, lose=lose) as relay, \
                    Game(x, game_dir, args=["--join", f"{LOOPBACK}:{relay.port}", "--code", hosted.code],
                         title="^VUSK: joined") as joiner:
                said = f"vusk: joined {LOOPBACK}:{relay.port}"
                try:
                    wait_until(lambda: said in lines(joiner) or not joiner.running(), 15, f"the joiner's line {said!r}")
                except Failure as failure:
                    failures.append(f"{what} lost: {failure}")
                    continue
                if not joiner.running():
                    failures.append(f"{what} lost: the joiner ended with {joiner.process.returncode}, "
                                    f"saying {lines(joiner)}")
                    continue
                joiner.find_window()
                left = sum(line.endswith(" left the match") for line in lines(hosted))
                joiner.close_window()
                rc = joiner.wait_exit()
                check(rc == 255, f"{what} lost: the joiner's exit code {rc} after its close button, not 255")
                wait_until(lambda: sum(line.endswith(" left the match") for line in lines(hosted)) == left + 1, 10,
                           f"the host's line that the joiner left ({what} lost)")
        check_title(hosted, 1)
    check(not failures, "; ".join(failures))


def other_version(game_dir, work):
    """A copy of vusk whose version string says another version."""
    program = os.path.join(game_dir, "vusk")
    env = dict(os.environ, VUSK_NO_DIALOG="1")
    version = subprocess.run([program, "--version"], env=env, capture_output=True, text=True,
                             timeout=5).stdout.split()[-1]
    other = version[:-1] + ("1" if version[-1] != "1" else "2")
    with open(program, "rb") as f:
        data = f.read()
    check(data.count(version.encode()) >= 1, f"the version {version} is not in the program")
    path = os.path.join(work, "vusk")
    with open(path, "wb") as f:
        f.write(data.replace(version.encode(), other.encode()))
    os.chmod(path, 0o755)
    said = subprocess.run([path, "--version"], env=env, capture_output=True, text=True, timeout=5).stdout
    check(said == f"vusk {other}\n", f"the copy says {said!r}, not that it is vusk {other}")
    return path


@case
def net_refusals(game_dir):
    """A wrong code, another version of the program, or no match on the
    port: the machine does not join, says why in one line and ends with 4;
    the host says whom it refused and why, and hosts on. A second host on
    its port ends with 1 and a line; then a machine joins."""
    with contextlib.ExitStack() as stack:
        work = stack.enter_context(tempfile.TemporaryDirectory(prefix="vusk-e2e-net-"))
        hosted = host(stack, game_dir)
        wrong = f"{(int(hosted.code) - 999) % 9000 + 1000}"
        nobody = free_port()
        x = stack.enter_context(XServer())
        for program, port, code, joiner_says, host_says in (
                (None, hosted.port, wrong, f"{LOOPBACK}:{hosted.port} refused to let us join: a wrong code",
                 "a wrong code"),
                (other_version(game_dir, work), hosted.port, hosted.code,
                 f"{LOOPBACK}:{hosted.port} refused to let us join: another version of VUSK",
                 "another version of VUSK"),
                (None, nobody, hosted.code, f"cannot join {LOOPBACK}:{nobody}: no answer "
                 "(is a match hosted there, and the port open?)", None)):
            before = lines(hosted)
            with Game(x, game_dir, program=program, args=["--join", f"{LOOPBACK}:{port}", "--code", code]) as joiner:
                rc = joiner.wait_exit()
                check(rc == 4, f"{joiner_says!r}: exit code {rc}, not 4")
                check(lines(joiner) == [f"vusk: {joiner_says}"],
                      f"the joiner said {lines(joiner)}, not {joiner_says!r}")
            if host_says:
                new = wait_until(lambda: lines(hosted)[len(before):], 10, f"the host's line {host_says!r}")
                check(len(new) == 1 and re.fullmatch(rf"vusk: refused {PEER}: {host_says}", new[0]),
                      f"the host said {new}, not that it refused for {host_says!r}")
            check(hosted.running(), "the host ended")
            check_title(hosted, 1)
        with Game(x, game_dir, args=["--host", "--port", str(hosted.port)]) as second:
            rc = second.wait_exit()
            said = f"vusk: cannot host on port {hosted.port}: it is taken, or not ours to take"
            check(rc == 1 and lines(second) == [said], f"a second host on the port: exit code {rc}, {lines(second)}")
        joiner = join(stack, game_dir, hosted)
        check_title(hosted, 2)


def other_font(game_dir):
    """The driver file with the 8x8 glyph of 'e' filled in, its checksum
    made good: a joiner with it draws the settings screen's text otherwise."""
    data = bytearray(open(os.path.join(game_dir, "EGAVGA.BGI"), "rb").read())
    font8 = 8 + 2 + 16 * 3
    data[font8 + ord("e") * 8:font8 + ord("e") * 8 + 8] = b"\xff" * 8
    data[-4:] = (zlib.crc32(bytes(data[:-4])) & 0xFFFFFFFF).to_bytes(4, "little")
    return bytes(data)


@case
def net_joiner_whose_picture_differs(game_dir):
    """A joiner whose settings screen comes out otherwise than the host's
    (its own driver file draws 'e' as a block) stops at the next page with
    exit code 6 and one line naming the picture, and keeps what came as a
    replay, whose pictures are the host's. The host plays on."""
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        x = stack.enter_context(XServer())
        joiner = stack.enter_context(Game(x, game_dir, files={"EGAVGA.BGI": other_font(game_dir)}, title="^VUSK: joined",
                                          args=["--join", f"{LOOPBACK}:{hosted.port}", "--code", hosted.code]))
        joiner.find_window()
        check_title(hosted, 2)
        hosted.wait_shot(is_settings, "the host's settings screen")
        hosted.key("Return")
        rc = joiner.wait_exit()
        said = lines(joiner)
        check(rc == 6, f"the joiner's exit code {rc}, not 6; it said {said}")
        check(len(said) == 2 and re.fullmatch(r"vusk: picture 2 at [\d.]+ s \(call \d+\) differs from the host's; "
                                              r"what came is kept in (vusk-mismatch-\d{8}-\d{6}\.vrp) for a bug report",
                                              said[1]), f"the joiner said {said}")
        kept = os.path.join(joiner.dir, re.search(r"vusk-mismatch-\S+\.vrp", said[1])[0])
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(SDL_AUDIODRIVER="dummy", VUSK_NO_DIALOG="1")
        played = subprocess.run([os.path.join(os.path.abspath(game_dir), "vusk-replay"), "--fast", kept], env=env,
                                capture_output=True, text=True, timeout=60).stdout.splitlines()
        pictures = [line for line in played if line.startswith("picture ")]
        check(len(pictures) >= 2 and all(line.endswith(": equal") for line in pictures[:2]),
              f"vusk-replay of the kept replay said {played}")
        check_title(hosted, 1)
        hosted.wait_shot(is_round, "the host's round, played on")
        check(hosted.running(), "the host ended with its joiner")


@case
def net_hostile_peers_are_dropped(game_dir):
    """Peers that break the rules (a first message no VUSK sends, one far
    too large, a flood of keys after a good hello, a fifth pad's moves, a
    flood of pad moves) are refused or dropped at once, with one line each;
    the host plays on and its key file stays as it was."""
    peer = os.environ["VUSK_HOSTILE_PEER"]
    version = subprocess.run([os.path.join(game_dir, "vusk"), "--version"], capture_output=True,
                             text=True).stdout.split()[1]
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        keys = hosted.read("vusk.cfg")
        for way, answer, host_says in (("garbage", "refused 4", "refused {}: a message no VUSK sends"),
                                       ("huge", "dropped", "dropped {}: it sent what no VUSK sends"),
                                       ("flood", "dropped", "dropped {}: a flood of keys"),
                                       ("pads", "dropped", "dropped {}: it sent what no VUSK sends"),
                                       ("pad-flood", "dropped", "dropped {}: a flood of keys")):
            before = len(lines(hosted))
            result = subprocess.run([peer, str(hosted.port), hosted.code, version, way], capture_output=True,
                                    text=True, timeout=20)
            check(result.stdout.strip() == answer, f"{way}: the host {result.stdout.strip()!r}, not {answer!r}")
            said = wait_until(lambda: lines(hosted)[before:], 10, f"the host's line on the {way} peer")
            wanted = host_says.format(PEER)
            check(any(re.fullmatch("vusk: " + wanted, line) for line in said), f"{way}: the host said {said}")
        check(hosted.running(), "the host ended")
        settings = hosted.wait_shot(is_settings, "the host's settings screen after the hostile peers")
        joiner = join(stack, game_dir, hosted)
        same(hosted, [joiner], "the settings screen, after the hostile peers")
        check(hosted.read("vusk.cfg") == keys, "the host's key file changed")
        check(settings is not None, "no settings screen")


@case
def net_join_found_on_the_local_network(game_dir):
    """--join without a host asks the network (here the loopback's own
    broadcast address, given with --lan) for the match with the code: the
    host with it answers and the joiner joins it; a code no host has finds
    nothing, with one line and exit code 4. Without --code (the desktop's
    join action) the window asks for it in its title, and takes the digits
    typed, Backspace and Enter."""
    broadcast = "127.255.255.255"
    with contextlib.ExitStack() as stack:
        hosted = host(stack, game_dir)
        x = stack.enter_context(XServer())
        wrong = f"{(int(hosted.code) + 1) % 9000 + 1000}"
        lost = stack.enter_context(Game(x, game_dir, args=["--join", "--code", wrong, "--port", str(hosted.port),
                                                            "--lan", broadcast]))
        rc = lost.wait_exit()
        said = f"vusk: found no match with code {wrong} on the local network (at {broadcast}, port {hosted.port})"
        check(rc == 4 and lines(lost) == [said], f"a code no host has: exit code {rc}, {lines(lost)}")
        joiner = stack.enter_context(Game(stack.enter_context(XServer()), game_dir,
                                          title="^VUSK: join a match: type its code, then Enter$",
                                          args=["--join", "--port", str(hosted.port), "--lan", broadcast]))
        joiner.find_window()
        joiner.key(*hosted.code[:2], "9", "BackSpace", *hosted.code[2:])
        wait_until(lambda: joiner.window_name() == f"VUSK: join a match: type its code, then Enter: {hosted.code}",
                   5, f"the typed code in the title, not {joiner.window_name()!r}")
        joiner.key("Return")
        wait_until(lambda: joiner.window_name().startswith("VUSK: joined"), 10, "the joiner's title saying joined")
        check_title(hosted, 2)
        check(re.fullmatch(rf"vusk: joined {LOOPBACK}:{hosted.port}", lines(joiner)[0]), f"the joiner said {lines(joiner)}")
        hosted.wait_shot(is_settings, "the host's settings screen")
        same(hosted, [joiner], "the settings screen of a match found on the network")
