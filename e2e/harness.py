"""The real program in a real X window: a private Xvfb, the game started in a
fresh directory, keys through XTEST (xdotool), shots of the window (xwd),
the disk audio driver's samples. Python standard library only."""

import array
import ctypes
import ctypes.util
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
NOT_IN_PALETTE = 255
_INDEX = {rgb: i for i, rgb in enumerate(PALETTE)}

GAME_FILES = ("vusk", "EGAVGA.BGI", "vusk.cfg", "vusk.zsn")
AUDIO_RATE = 48000
TICK_SAMPLES = AUDIO_RATE * 65536 / 1193182  # one timer tick, about 2636.4 samples


class Failure(AssertionError):
    pass


# Every e2e case, by name: cases.py and the *_cases.py modules beside it.
CASES = {}


def case(function):
    CASES[function.__name__.replace("_", "-")] = function
    return function


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(condition, timeout, what, interval=0.02):
    """Polls condition() until it gives something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Shot:
    """A picture of the window as palette indices (NOT_IN_PALETTE for others)."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def row(self, y):
        return self.pixels[y * self.width:(y + 1) * self.width]

    def column(self, x):
        return self.pixels[x::self.width]

    def count(self, colour, x0=0, y0=0, x1=None, y1=None):
        """Pixels of colour in the box [x0, x1) x [y0, y1)."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        return sum(self.pixels[y * self.width + x0:y * self.width + x1].count(colour) for y in range(y0, y1))

    def box(self, x0, y0, x1, y1):
        return [self.pixels[y * self.width + x0:y * self.width + x1] for y in range(y0, y1)]

    def colours(self):
        return {c: self.pixels.count(c) for c in set(self.pixels)}

    def save_png(self, path):
        write_png(path, self.width, self.height, self.pixels)


def parse_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red, green, blue, ncolors = fields[14], fields[15], fields[16], fields[19]
    check(pixmap_format == 2 and bits_per_pixel == 32, f"xwd: unexpected format {pixmap_format}/{bits_per_pixel}")
    check((red, green, blue) == (0xFF0000, 0xFF00, 0xFF), "xwd: not a 24-bit RGB visual")
    start = header_size + 12 * ncolors
    words = array.array("I")
    for y in range(height):
        at = start + y * bytes_per_line
        words.frombytes(data[at:at + 4 * width])
    if (byte_order == 0) != (sys.byteorder == "little"):
        words.byteswap()
    index = _INDEX.get
    return Shot(width, height, bytes(index(w & 0xFFFFFF, NOT_IN_PALETTE) for w in words))


def write_png(path, width, height, pixels):
    """An 8-bit palette PNG of the 16 colours."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    plte = b"".join(struct.pack(">I", rgb)[1:] for rgb in PALETTE)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
                + chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def read_png(path):
    """A non-interlaced PNG of 8-bit channels: (width, height, colour type,
    palette as RGB integers or None, the pixels' bytes row after row)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and interlace == 0, f"{path}: not 8 bits a channel, or interlaced")
        elif kind == b"PLTE":
            palette = [int.from_bytes(body[i:i + 3], "big") for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]  # bytes a pixel
    raw, stride = zlib.decompress(idat), width * step
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prior[i], prior[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prior = line
    return width, height, colour_type, palette, b"".join(rows)


class XServer:
    """A private Xvfb on a free display number, ended with the context."""

    def __init__(self, size="1024x768x24"):
        self.size = size

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                os.close(read)
                self._end()
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        return self

    def _end(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __exit__(self, *_):
        self._end()

    def run(self, *command, timeout=10):
        return subprocess.run(command, env=self.env, capture_output=True, timeout=timeout, text=True)


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def open_display(x11, display):
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, f"cannot open display {display}")
    return dpy


def send_close(display, window):
    """What a window manager's close button does: WM_DELETE_WINDOW."""
    x11 = _xlib()

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    dpy = open_display(x11, display)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)


def tap_keys(display, *keysyms):
    """Presses and releases the physical keys of the keysyms through XTEST,
    and nothing else: unlike xdotool, which presses Num Lock by itself to
    reach a keypad keysym, the lock states stay as they are."""
    x11 = _xlib()
    xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    dpy = open_display(x11, display)
    for name in keysyms:
        code = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(name.encode()))
        check(code, f"no key gives {name}")
        for down in (1, 0):
            xtest.XTestFakeKeyEvent(dpy, code, down, 0)
            x11.XSync(dpy, 0)
            time.sleep(0.03)
    x11.XCloseDisplay(dpy)


class Game:
    """vusk started in a fresh directory that holds copies of its files.
    x is the desktop: its env is the program's, its run() the tools'. The
    program's message box on an error stop is off unless dialog is true.
    prepare(dir) may make files of other kinds there before the start;
    pre_exec runs in the child before the program (to change its streams).
    args are the program's, env adds to its environment, title is the
    pattern its window's name matches."""

    def __init__(self, x, game_dir, omit=(), files=None, dialog=False, prepare=None, pre_exec=None, program=None,
                 args=(), env=None, title="^VUSK$"):
        self.x, self.game_dir, self.omit, self.files = x, game_dir, omit, files or {}
        self.program = program
        self.args, self.extra_env, self.title = list(args), env or {}, title
        self.dialog = dialog
        self.prepare, self.pre_exec = prepare, pre_exec
        self.window = None
        self.last_shot = None
        self.shot_error = None

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="vusk-e2e-")
        for name in GAME_FILES:
            if name not in self.omit and name not in self.files:
                shutil.copy2(os.path.join(self.game_dir, name), self.dir)
        if self.program:
            shutil.copy2(self.program, os.path.join(self.dir, "vusk"))
        for name, content in self.files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        if self.prepare:
            self.prepare(self.dir)
        self.audio_path = os.path.join(self.dir, "audio.raw")
        env = dict(self.x.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_path, **self.extra_env)
        if self.dialog:
            env.pop("VUSK_NO_DIALOG", None)
        else:
            env["VUSK_NO_DIALOG"] = "1"
        self.stdout = open(os.path.join(self.dir, "stdout.txt"), "wb")
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([os.path.join(self.dir, "vusk"), *self.args], cwd=self.dir, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.stdout, stderr=self.stderr,
                                        preexec_fn=self.pre_exec)
        return self

    def __exit__(self, kind, value, _):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()
        self.stderr.close()
        if kind is None and not os.environ.get("VUSK_E2E_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)
            return
        if self.last_shot:
            self.last_shot.save_png(os.path.join(self.dir, "last-shot.png"))
        print(f"kept {self.dir} (stdout.txt, stderr.txt, audio.raw, last-shot.png)", file=sys.stderr)

    # The window and the keyboard.

    def find_window(self, timeout=10):
        def found():
            check(self.process.poll() is None,
                  f"vusk ended with {self.process.returncode} before its window showed")
            ids = self.x.run("xdotool", "search", "--onlyvisible", "--name", self.title).stdout.split()
            return ids[-1] if ids else None
        self.window = wait_until(found, timeout, "the VUSK window")
        # No window manager: the pointer in the window gives it the focus.
        self.x.run("xdotool", "mousemove", "--window", self.window, "320", "240")
        self.x.run("xdotool", "windowfocus", "--sync", self.window)
        return self.window

    def window_name(self):
        return self.x.run("xdotool", "getwindowname", self.window).stdout.strip()

    def key(self, *names, delay_ms=40):
        result = self.x.run("xdotool", "key", "--delay", str(delay_ms), *names)
        check(result.returncode == 0, f"xdotool key {names}: {result.stderr}")

    def tap(self, *keysyms):
        tap_keys(self.x.display, *keysyms)

    def shot(self):
        result = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.x.env, capture_output=True,
                                timeout=10)
        if result.returncode != 0:
            self.shot_error = result.stderr.decode(errors="replace").strip().split("\n")[0]
            # The window went away (the program ended or made it anew):
            # look for it again.
            self.find_window()
            return None
        self.shot_error = None
        self.last_shot = parse_xwd(result.stdout)
        return self.last_shot

    def wait_shot(self, condition, what, timeout=10):
        """The first shot for which condition holds."""
        def good():
            check(self.process.poll() is None, f"vusk ended with {self.process.returncode} while waiting for {what}")
            shot = self.shot()
            return shot if shot is not None and condition(shot) else None
        try:
            return wait_until(good, timeout, what, interval=0.01)
        except Failure as failure:
            if self.shot_error:
                raise Failure(f"{failure} (xwd: {self.shot_error})") from None
            raise

    def close_window(self):
        send_close(self.x.display, int(self.window))

    # The process and its files.

    def wait_exit(self, timeout=10):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"vusk still running {timeout} s after it should have ended") from None

    def running(self):
        return self.process.poll() is None

    def output(self):
        self.stdout.flush()
        with open(os.path.join(self.dir, "stdout.txt"), "rb") as f:
            return f.read()

    def errors(self):
        self.stderr.flush()
        with open(os.path.join(self.dir, "stderr.txt"), "rb") as f:
            return f.read()

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def audio(self):
        """The samples the disk audio driver wrote; empty when audio never opened."""
        if not os.path.exists(self.audio_path):
            return array.array("h")
        samples = array.array("h")
        with open(self.audio_path, "rb") as f:
            samples.frombytes(f.read())
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def strays(self):
        """Processes still running from this game's directory."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{pid}/cwd") == self.dir or \
                        os.readlink(f"/proc/{pid}/exe").startswith(self.dir + "/"):
                    found.append(int(pid))
            except OSError:
                pass
        return found


def tune_file(*entries):
    """vusk.zsn: the count, then the entries."""
    return struct.pack("<H", len(entries)) + b"".join(struct.pack("<H", e) for e in entries)
