"""The installed game: `cmake --install` into a temporary prefix and the
Debian package of `make package`, checked with the desktop's own validators,
and the installed vusk started as the menu entry starts it, from a directory
that has nothing of the game, with a player's directory of its own."""

import contextlib
import ctypes
import glob
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import time

from harness import PALETTE, Failure, Game, XServer, _xlib, case, check, open_display, read_png, wait_until
from flows import open_settings
from screens import is_text_screen

APP_ID = "org.vusk.vusk"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# Everything the game installs, and nothing else (no tests, no tools).
INSTALLED = sorted([
    "bin/vusk", "bin/vusk-replay", "libexec/vusk/vusk-replay-headless",
    "share/vusk/EGAVGA.BGI", "share/vusk/vusk.zsn", "share/vusk/vusk.cfg",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/man/man6/vusk.6.gz", "share/man/man6/vusk-replay.6.gz",
    "share/doc/vusk/copyright", "share/doc/vusk/changelog.gz",
] + [f"share/icons/hicolor/{n}x{n}/apps/vusk.png" for n in ICON_SIZES])
SEEDED = ("EGAVGA.BGI", "vusk.cfg", "vusk.zsn")
PLAYER_1_KEYS = (60, 315, 68, 323)  # player 1's up key on the settings screen


def build_dir(game_dir):
    build = os.path.dirname(os.path.abspath(game_dir))
    check(os.path.exists(os.path.join(build, "CMakeCache.txt")), f"{build} is not the build directory of {game_dir}")
    return build


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise Failure(f"no {name} in {build}/CMakeCache.txt")


def run(*command, ok=True, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    if ok:
        check(result.returncode == 0,
              f"{' '.join(command)}: exit code {result.returncode}\n{result.stdout}{result.stderr}")
    return result


def same_bytes(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


@contextlib.contextmanager
def scratch():
    path = tempfile.mkdtemp(prefix="vusk-install-")
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


def install(game_dir, prefix):
    build = build_dir(game_dir)
    run(cache_value(build, "CMAKE_COMMAND"), "--install", build, "--prefix", prefix, "--component", "game")
    return prefix


def desktop_entry(path):
    """The keys of the [Desktop Entry] group (its actions are groups of their own)."""
    entry, group = {}, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def read_rgba_png(path):
    """Width, height and the RGBA pixels of an 8-bit RGBA PNG."""
    width, height, colour_type, _, data = read_png(path)
    check(colour_type == 6, f"{path}: not 8-bit RGBA")
    return width, height, [struct.unpack(">I", data[i:i + 4])[0] for i in range(0, len(data), 4)]


class InstalledGame(Game):
    """The installed vusk started by the desktop entry's Exec line, found on
    PATH, in an unrelated current directory; XDG_DATA_HOME and HOME are
    temporary, so the player's directory is the test's own."""

    def __init__(self, x, bin_dir, command, data_home, cwd, home=None, record=None):
        super().__init__(x, None)
        self.bin_dir, self.command, self.data_home, self.cwd = bin_dir, command, data_home, cwd
        self.home, self.record = home, record

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="vusk-e2e-installed-")
        self.audio_path = os.path.join(self.dir, "audio.raw")
        env = dict(self.x.env, PATH=self.bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                   HOME=self.home or os.path.join(self.dir, "home"), VUSK_NO_DIALOG="1",
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_path)
        env.pop("XDG_DATA_HOME", None)
        if self.record:
            env["VUSK_RECORD"] = self.record
        if self.data_home is not None:
            env["XDG_DATA_HOME"] = self.data_home
        self.stdout = open(os.path.join(self.dir, "stdout.txt"), "wb")
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen(self.command, cwd=self.cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.stdout, stderr=self.stderr)
        return self



def errors(game):
    game.stderr.flush()
    with open(os.path.join(game.dir, "stderr.txt"), "rb") as f:
        return f.read()


def leave(game):
    """ESC on the settings screen and a key on the exit report: exit code 0."""
    game.key("Escape")
    game.wait_shot(is_text_screen, "the exit report on the text screen")
    game.key("space")
    rc = game.wait_exit()
    check(rc == 0, f"exit code {rc}, not 0, after the exit report\nstderr: {errors(game)!r}")


def play_installed(bin_dir, share, root, redefine=False):
    """Starts the installed game twice in a new player's directory. The first
    start makes and seeds it; with redefine, player 1's up key becomes q
    there. Returns the keys cell of both starts and the directory."""
    command = shlex.split(desktop_entry(os.path.join(share, "applications", f"{APP_ID}.desktop"))["Exec"])
    elsewhere = os.path.join(root, "elsewhere")
    data_home = os.path.join(root, "data home")
    player = os.path.join(data_home, "vusk")
    os.makedirs(elsewhere, exist_ok=True)
    # The desktop's own name for the pictures folder.
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_PICTURES_DIR="$HOME/Bilder"\n')
    cells = []
    for start in (1, 2):
        # The first start records the match where it was started.
        record = "match.vrp" if start == 1 else None
        with XServer() as x, InstalledGame(x, bin_dir, command, data_home, elsewhere, home=home, record=record) as game:
            shot = open_settings(game)
            cells.append(shot.box(*PLAYER_1_KEYS))
            if start == 1:
                game.key("Print")
                pictures = os.path.join(home, "Bilder", "vusk")
                shots = wait_until(lambda: glob.glob(os.path.join(pictures, "vusk-*.png")), 5,
                                   "Print Screen's picture in the pictures folder")
                line = f"vusk: the screen is saved as {shots[0]}\n".encode()
                wait_until(lambda: errors(game) == line, 5, f"{line!r} on standard error ({errors(game)!r})")
                for name in SEEDED:
                    check(same_bytes(os.path.join(share, "vusk", name), os.path.join(player, name)),
                          f"{name} in the player's directory is not the installed one")
                if redefine:
                    # Player 1's up key q; ESC keeps the other fifteen.
                    game.key("r")
                    time.sleep(0.3)
                    game.key("q", *["Escape"] * 15, "space")
                    shot = game.wait_shot(lambda s, before=shot: s.box(*PLAYER_1_KEYS) != before.box(*PLAYER_1_KEYS),
                                          "player 1's new key on the settings screen")
                    cells.append(shot.box(*PLAYER_1_KEYS))
            leave(game)
            wrote = os.listdir(elsewhere)
            check(wrote == ([record] if record else []), f"the game wrote {wrote} into its current directory")
            if record:
                # The installed player plays it: every picture equal.
                replay = os.path.join(elsewhere, record)
                result = run(os.path.join(bin_dir, "vusk-replay"), replay, "--fast", ok=False, cwd=elsewhere)
                check(result.returncode == 0 and "equal" in result.stdout,
                      f"the installed vusk-replay --fast: exit code {result.returncode}\n{result.stdout}{result.stderr}")
                os.unlink(replay)
            check(sorted(os.listdir(player)) == sorted(SEEDED),
                  f"the player's directory holds {sorted(os.listdir(player))}")
    return cells, player


@case
def installed_tree(game_dir):
    """cmake --install: the game's files where a Linux desktop looks for them,
    each accepted by its own validator."""
    with scratch() as root:
        prefix = install(game_dir, os.path.join(root, "prefix"))
        check(files_under(prefix) == INSTALLED, f"installed {files_under(prefix)}")
        share = os.path.join(prefix, "share")
        for name in ("EGAVGA.BGI", "vusk.zsn"):
            check(same_bytes(os.path.join(game_dir, name), os.path.join(share, "vusk", name)),
                  f"the installed {name} is not the one beside the built game")
        make_keys = os.path.join(build_dir(game_dir), "tools", "make_keys")
        run(make_keys, os.path.join(root, "defaults.cfg"))
        check(same_bytes(os.path.join(root, "defaults.cfg"), os.path.join(share, "vusk", "vusk.cfg")),
              "the installed vusk.cfg does not hold the default keys")

        with open(os.path.join(prefix, "bin", "vusk"), "rb") as f:
            check(b"VUSK_VIRTUAL_PADS" not in f.read(), "the installed game carries the tests' virtual pads")

        desktop = os.path.join(share, "applications", f"{APP_ID}.desktop")
        result = run("desktop-file-validate", desktop)
        check(not result.stdout.strip(), f"desktop-file-validate: {result.stdout}")
        entry = desktop_entry(desktop)
        check(set(entry["Categories"].rstrip(";").split(";")) >= {"Game", "ArcadeGame"},
              f"Categories={entry['Categories']}")
        check(os.path.exists(os.path.join(prefix, "bin", shlex.split(entry["Exec"])[0])),
              f"Exec={entry['Exec']} is not the installed program")
        check(entry["Icon"] == "vusk", f"Icon={entry['Icon']}")

        result = run("appstreamcli", "validate", "--no-net", "--pedantic",
                     os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml"))
        check(not re.search(r"^[EW]: ", result.stdout, re.M), f"appstreamcli validate: {result.stdout}")

        for page, title, name in (("vusk", "VUSK", "vusk - light-cycle game"),
                                  ("vusk-replay", "VUSK-REPLAY", "vusk-replay - play a recorded VUSK match")):
            result = run("man", "--warnings", "-l", os.path.join(share, "man", "man6", f"{page}.6.gz"),
                         env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            check(not result.stderr.strip(), f"man -l {page}.6.gz warns: {result.stderr}")
            check(re.match(rf"{title}\(6\)", result.stdout) and name in result.stdout,
                  f"man -l {page}.6.gz shows {result.stdout[:200]!r}")

        # The title's letters, sharp at every size: each a whole-step
        # enlargement of the 16x16 one, in the game's colours.
        _, _, small = read_rgba_png(os.path.join(share, "icons", "hicolor", "16x16", "apps", "vusk.png"))
        colours = {p >> 8 for p in small}
        check({0x000000, 0xFF5555} <= colours <= set(PALETTE), f"16x16 icon colours {sorted(map(hex, colours))}")
        check(all(p & 255 == 255 for p in small), "the icon is not opaque")
        for n in ICON_SIZES:
            width, height, pixels = read_rgba_png(os.path.join(share, "icons", "hicolor", f"{n}x{n}", "apps", "vusk.png"))
            check((width, height) == (n, n), f"the {n}x{n} icon is {width}x{height}")
            step = n // 16
            check(all(pixels[y * n + x] == small[(y // step) * 16 + x // step] for y in range(n) for x in range(n)),
                  f"the {n}x{n} icon is not the 16x16 one enlarged {step} times")


@case
def installed_game_keeps_keys(game_dir):
    """The installed vusk plays in $XDG_DATA_HOME/vusk, made and seeded on
    its first start; the keys saved there are found by the next start."""
    with scratch() as root:
        prefix = install(game_dir, os.path.join(root, "prefix"))
        cells, player = play_installed(os.path.join(prefix, "bin"), os.path.join(prefix, "share"), root, redefine=True)
        first, redefined, second = cells
        check(redefined != first, "the redefined key did not show")
        check(second == redefined, "the second start does not show the key saved by the first")
        with open(os.path.join(player, "vusk.cfg"), "rb") as f, \
                open(os.path.join(prefix, "share", "vusk", "vusk.cfg"), "rb") as d:
            keys, defaults = f.read(), d.read()
        check(keys[0] == ord("q") and keys[1:] == defaults[1:],
              f"the player's key file holds {list(keys)}, not the defaults with player 1's up key q")


@case
def installed_game_replaces_old_files(game_dir):
    """A damaged driver file from before is replaced (the game starts); the
    player's own keys stay."""
    with scratch() as root:
        prefix = install(game_dir, os.path.join(root, "prefix"))
        player = os.path.join(root, "data", "vusk")
        os.makedirs(player)
        with open(os.path.join(prefix, "share", "vusk", "vusk.cfg"), "rb") as f:
            keys = b"q" + f.read()[1:]
        for name, content in (("EGAVGA.BGI", b"an older driver file"), ("vusk.zsn", b"\x01\x00\xb8\x01"),
                              ("vusk.cfg", keys)):
            with open(os.path.join(player, name), "wb") as f:
                f.write(content)
        elsewhere = os.path.join(root, "elsewhere")
        os.makedirs(elsewhere)
        with XServer() as x, InstalledGame(x, os.path.join(prefix, "bin"), ["vusk"], os.path.join(root, "data"),
                                           elsewhere) as game:
            open_settings(game)
            for name in ("EGAVGA.BGI", "vusk.zsn"):
                check(same_bytes(os.path.join(prefix, "share", "vusk", name), os.path.join(player, name)),
                      f"the older {name} was not replaced")
            leave(game)
        with open(os.path.join(player, "vusk.cfg"), "rb") as f:
            check(f.read() == keys, "the player's own keys were overwritten")


@case
def installed_game_never_records_over_its_files(game_dir):
    """VUSK_RECORD naming the game's own driver file, started inside the
    player's directory: one line, and the file is left as it is. (Where a
    relative name lands, and that the replay plays, play_installed checks.)"""
    with scratch() as root:
        prefix = install(game_dir, os.path.join(root, "prefix"))
        bin_dir, data_home = os.path.join(prefix, "bin"), os.path.join(root, "data")
        player = os.path.join(data_home, "vusk")
        with XServer() as x:
            with InstalledGame(x, bin_dir, ["vusk"], data_home, root) as game:  # makes the player's directory
                open_settings(game)
                leave(game)
            # The player's driver file named from inside the player's directory.
            x.env["VUSK_RECORD"] = "EGAVGA.BGI"
            with InstalledGame(x, bin_dir, ["vusk"], data_home, player) as game:
                open_settings(game)
                leave(game)
                said = errors(game)
        expected = b"vusk: cannot record the replay into EGAVGA.BGI: Not a replay, left as it is\n"
        check(said == expected, f"standard error {said!r}, not {expected!r}")
        check(same_bytes(os.path.join(prefix, "share", "vusk", "EGAVGA.BGI"), os.path.join(player, "EGAVGA.BGI")),
              "the driver file was cut")


@case
def installed_game_cannot_make_directory(game_dir):
    """A player's directory that cannot be made: one line on standard error,
    exit code 1, no window."""
    with scratch() as root:
        prefix = install(game_dir, os.path.join(root, "prefix"))
        taken = os.path.join(root, "a file")
        open(taken, "w").close()
        with XServer() as x, InstalledGame(x, os.path.join(prefix, "bin"), ["vusk"], taken, root) as game:
            rc = game.wait_exit()
            stderr, out = errors(game), game.output()
            windows = x.run("xdotool", "search", "--name", "^VUSK$").stdout
        check(rc == 1, f"exit code {rc}, not 1")
        expected = f"vusk: cannot make {taken}/vusk: Not a directory\n".encode()
        check(stderr == expected, f"standard error {stderr!r}, not {expected!r}")
        check(out == b"", f"standard output {out!r}")
        check(not windows.strip(), "a window opened")


@case
def deb_package(game_dir):
    """The .deb of `make package`: its control fields and files, lintian,
    apt's view of its dependencies, and an install, a game and a removal in
    a throwaway root (dpkg --root)."""
    build = build_dir(game_dir)
    version = cache_value(build, "CMAKE_PROJECT_VERSION")
    with scratch() as root:
        run(shutil.which("cpack") or os.path.join(os.path.dirname(cache_value(build, "CMAKE_COMMAND")), "cpack"),
            "--config", os.path.join(build, "CPackConfig.cmake"), "-B", os.path.join(root, "out"))
        debs = glob.glob(os.path.join(root, "out", "vusk_*.deb"))
        check(len(debs) == 1, f"cpack made {debs}")
        deb = debs[0]
        fields = {k: run("dpkg-deb", "-f", deb, k).stdout.strip() for k in ("Package", "Version", "Section", "Depends")}
        check(fields["Package"] == "vusk" and fields["Version"] == version and fields["Section"] == "games",
              f"control fields {fields}")

        extracted = os.path.join(root, "extracted")
        run("dpkg-deb", "-x", deb, extracted)
        packaged = files_under(extracted)
        expected = sorted("usr/" + re.sub(r"^bin/", "games/", f) for f in INSTALLED)
        check(packaged == expected, f"the package holds {packaged}")
        # Every library the program needs comes from a package it depends on.
        depends = {d.split()[0] for d in fields["Depends"].split(", ")}
        check("libsdl2-2.0-0" in depends, f"Depends: {fields['Depends']}")
        program = os.path.join(extracted, "usr/games/vusk")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run("readelf", "-d", program).stdout)
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", program).stdout, re.M))
        check(needed and set(needed) <= set(found), f"ldd finds {found} of the libraries {needed}")
        for library in needed:
            # dpkg knows a library by the path its package gives, with or without /usr.
            path = found[library]
            paths = (path, path[4:]) if path.startswith("/usr/") else (path, "/usr" + path)
            owners = [run("dpkg", "-S", p, ok=False).stdout for p in paths]
            owner = next((o.split(":")[0] for o in owners if o), None)
            check(owner in depends, f"{library} is from {owner}, which Depends ({fields['Depends']}) does not name")

        result = run("lintian", "--fail-on", "error,warning", deb, ok=False)
        problems = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        check(result.returncode == 0 and not problems, f"lintian:\n{result.stdout}{result.stderr}")
        print(f"lintian: {result.stdout.strip() or 'no tags'}")

        # --reinstall: the same answer on a machine where vusk is installed already.
        result = run("apt-get", "install", "--simulate", "--reinstall", "--no-install-recommends", deb, ok=False)
        check(result.returncode == 0 and re.search(r"^Inst vusk ", result.stdout, re.M),
              f"apt-get install --simulate --reinstall {deb}:\n{result.stdout}{result.stderr}")

        # The throwaway root has no libraries of its own: apt saw above that
        # the dependencies are met; the program runs on this machine's.
        target = os.path.join(root, "target")
        if os.geteuid() == 0:
            for d in ("var/lib/dpkg/updates", "var/lib/dpkg/info"):
                os.makedirs(os.path.join(target, d))
            open(os.path.join(target, "var/lib/dpkg/status"), "w").close()
            run("dpkg", f"--root={target}", "--force-depends", "-i", deb)
        else:
            print("not root: the package is unpacked with dpkg -x in place of installed with dpkg --root")
            run("dpkg-deb", "-x", deb, target)
        cells, player = play_installed(os.path.join(target, "usr", "games"), os.path.join(target, "usr", "share"),
                                       root)
        check(cells[0] == cells[1], "the second start shows other keys")
        if os.geteuid() == 0:
            run("dpkg", f"--root={target}", "-r", "vusk")
            left = [f for f in files_under(target) if not f.startswith("var/lib/dpkg/")]
            check(not left, f"removing the package left {left}")
            check(sorted(os.listdir(player)) == sorted(SEEDED), "removing the package touched the player's directory")


def window_icon(display, window):
    """The window's _NET_WM_ICON: width, height and ARGB pixels."""
    x11 = _xlib()
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                       ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    dpy = open_display(x11, display)
    kind, form, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), \
        ctypes.c_void_p()
    x11.XGetWindowProperty(dpy, window, x11.XInternAtom(dpy, b"_NET_WM_ICON", 0), 0, 1 << 20, 0, 0,
                           ctypes.byref(kind), ctypes.byref(form), ctypes.byref(count), ctypes.byref(after),
                           ctypes.byref(data))
    # Format 32 comes as C longs.
    values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value]) if data.value else []
    if data.value:
        x11.XFree(data)
    x11.XCloseDisplay(dpy)
    check(form.value == 32 and len(values) >= 2, "the window has no icon")
    width, height = values[0], values[1]
    return width, height, [v & 0xFFFFFFFF for v in values[2:2 + width * height]]


@case
def window_icon_is_the_installed_icon(game_dir):
    """The window shows the same icon as the menu: the 64x64 one."""
    with scratch() as root:
        prefix = install(game_dir, os.path.join(root, "prefix"))
        _, _, rgba = read_rgba_png(os.path.join(prefix, "share", "icons", "hicolor", "64x64", "apps", "vusk.png"))
        with XServer() as x, Game(x, game_dir) as game:
            open_settings(game)
            width, height, argb = window_icon(x.display, int(game.window))
            leave(game)
    check((width, height) == (64, 64), f"the window's icon is {width}x{height}, not 64x64")
    check(argb == [(p & 255) << 24 | p >> 8 for p in rgba], "the window's icon is not the installed 64x64 icon")
