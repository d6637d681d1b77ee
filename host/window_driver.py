#!/usr/bin/env python3
"""Runs the stand-in game's window on a private X server and answers its requests.

    window_driver.py --requests DIR [--screenshots DIR] [--screen WxH] [--wine]
                     [--characters TEXT] [--timeout S] -- COMMAND...

Starts Xvfb on a free display number (its own cookie in an authority file of
its own), runs COMMAND (the game with --window-driver DIR) with DISPLAY and
XAUTHORITY set for it alone, and stops the server when the game has ended, also
when anything fails (the server and the game die with this process).

The game writes one request at a time to DIR/request and waits until it is
gone; this program does what it asks, then removes it:

    window X Y W H          the client area on the screen: the pointer goes to
                            its top-left pixel (where a headless run has it)
    snapshot NAME X Y W H   the screen's pixels of the client area (xwd of the
                            root window, cropped) go to NAME.window.png in the
                            screenshot folder; the system cursor is noted
    mousemove X Y, buttondown B X Y, buttonup B X Y, key NAME, keydown NAME,
    keyup NAME, text WORD, char CODE
                            real input through the X server (xdotool), at
                            screen points; keys by the game's key names
    close                   the X server's close request (WM_DELETE_WINDOW) to
                            the game's top-level window

Afterwards it prints one line per screenshot ("window driver: screenshot
NAME.window.png, system cursor hidden") and per failed request, and exits with
the game's status, or 9 when the game ended well but a request failed.
With --wine the game's wineserver exits at once when the game ends (so the
prefix is saved and no Wine process keeps the display).

Characters the keyboard has no key for are bound to spare keys before typing;
--characters binds them before the game starts, which a game under Wine needs
(it reads the keyboard's layout once, when it starts).
"""

import argparse
import ctypes
import ctypes.util
import os
import secrets
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# The game's key names and their X key symbols.
KEYSYMS = {
    "escape": "Escape", "enter": "Return", "tab": "Tab", "space": "space", "backspace": "BackSpace",
    "pageup": "Prior", "pagedown": "Next", "end": "End", "home": "Home", "left": "Left", "up": "Up",
    "right": "Right", "down": "Down", "insert": "Insert", "delete": "Delete", "apps": "Menu",
    "shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L", "lshift": "Shift_L", "rshift": "Shift_R",
    "lctrl": "Control_L", "rctrl": "Control_R", "lalt": "Alt_L", "ralt": "Alt_R",
    "semicolon": "semicolon", "equals": "equal", "comma": "comma", "minus": "minus", "period": "period",
    "slash": "slash", "backquote": "grave", "lbracket": "bracketleft", "backslash": "backslash",
    "rbracket": "bracketright", "quote": "apostrophe",
}
KEYSYMS.update({"f%d" % n: "F%d" % n for n in range(1, 13)})
KEYSYMS.update({c: c for c in "abcdefghijklmnopqrstuvwxyz0123456789"})

PR_SET_PDEATHSIG = 1


def die_with_parent():
    """In a child: SIGTERM when this driver goes, however it goes."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class Display:
    """The few Xlib calls xdotool and xwd do not offer."""

    CLIENT_MESSAGE = 33

    def __init__(self, name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(XEvent)]
        self.x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
            [ctypes.POINTER(ctypes.c_int)] * 4 + [ctypes.POINTER(ctypes.c_uint)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        self.display = self.x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)
        self.root = self.x.XDefaultRootWindow(self.display)
        self.fixes = ctypes.CDLL("libXfixes.so.3")
        self.fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        self.fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.fixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        major, minor = ctypes.c_int(5), ctypes.c_int(0)
        self.fixes.XFixesQueryVersion(self.display, ctypes.byref(major), ctypes.byref(minor))

    def sync(self):
        """A round trip: what other clients sent before has been handled."""
        self.x.XSync(self.display, 0)

    def pointer(self):
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        mask = ctypes.c_uint()
        self.x.XQueryPointer(self.display, self.root, ctypes.byref(root), ctypes.byref(child), ctypes.byref(rx),
                             ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        return rx.value, ry.value

    def top_window_at(self, x, y):
        """The top-level window shown at a screen point (0 when none)."""
        tx, ty, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.display, self.root, self.root, x, y, ctypes.byref(tx), ctypes.byref(ty),
                                     ctypes.byref(child))
        return child.value

    def request_close(self, window):
        """What a window manager sends when the user closes a window."""
        event = XEvent()
        event.client.type = self.CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.sync()

    def cursor_hidden(self):
        """Whether the cursor the X server shows has no visible pixel."""
        image = self.fixes.XFixesGetCursorImage(self.display)
        if not image:
            return False
        c = image.contents
        visible = any((c.pixels[i] >> 24) & 0xFF for i in range(c.width * c.height))
        self.x.XFree(image)
        return not visible

    def bind_character(self, char):
        """Gives a character without a key one of the keyboard's spare keys, for
        good: xdotool would bind it for the moment of the press only, and the
        game, reading its input a frame later, would find the key unbound."""
        code_point = ord(char)
        keysym = code_point if 0x20 <= code_point <= 0x7E or 0xA0 <= code_point <= 0xFF else 0x1000000 | code_point
        low, high = ctypes.c_int(), ctypes.c_int()
        self.x.XDisplayKeycodes(self.display, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        per = ctypes.c_int()
        self.x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        self.x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_int)]
        table = self.x.XGetKeyboardMapping(self.display, low.value, count, ctypes.byref(per))
        rows = [[table[i * per.value + k] for k in range(per.value)] for i in range(count)]
        self.x.XFree(table)
        if any(keysym in row for row in rows):
            return
        # The lowest spare key above the first: a game under Wine gives keys past
        # the usual ones no scan code and ignores them.
        spare = next((i for i in range(1, count) if not any(rows[i])), None)
        if spare is None:
            raise RuntimeError("no spare key for %r" % char)
        symbols = (ctypes.c_ulong * 2)(keysym, keysym)
        self.x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                  ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        self.x.XChangeKeyboardMapping(self.display, low.value + spare, 2, symbols, 1)
        self.sync()

    def close(self):
        self.x.XCloseDisplay(self.display)


def parse_xwd(data):
    """An xwd dump (Z format, true colour) as (width, height, rows of RGB bytes)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    visual_class, masks, ncolors = fields[13], fields[14:17], fields[19]
    if version != 7 or pixmap_format != 2 or visual_class not in (4, 5) or bits_per_pixel not in (24, 32):
        raise ValueError("unsupported xwd image (format %d, class %d, %d bits)" % (pixmap_format, visual_class,
                                                                                   bits_per_pixel))
    offset = header_size + ncolors * 12
    pixel_bytes = bits_per_pixel // 8
    # Byte-aligned 8-bit masks: each colour is one byte of the pixel.
    places = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        if mask >> shift != 0xFF or shift % 8:
            raise ValueError("unsupported colour masks %s" % [hex(m) for m in masks])
        index = shift // 8
        places.append(index if byte_order == 0 else pixel_bytes - 1 - index)
    rows = []
    for y in range(height):
        row = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * pixel_bytes]
        rgb = bytearray(width * 3)
        for channel, place in enumerate(places):
            rgb[channel::3] = row[place::pixel_bytes]
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Driver:
    def __init__(self, args):
        self.args = args
        self.notes = []
        self.errors = []
        self.env = dict(os.environ)
        self.server = None
        self.display = None
        self.inputs = 0

    def start_server(self):
        self.auth_dir = tempfile.TemporaryDirectory(prefix="ql-xvfb-")
        auth = os.path.join(self.auth_dir.name, "Xauthority")
        cookie = secrets.token_hex(16)
        open(auth, "wb").close()
        # The server takes every cookie of its file, whatever display it names.
        subprocess.run(["xauth", "-q", "-f", auth, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie], check=True)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.args.screen + "x24", "-nolisten", "tcp",
             "-auth", auth], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            part = os.read(read_end, 16)
            if not part:
                raise RuntimeError("Xvfb did not start")
            number += part
        os.close(read_end)
        name = ":" + number.decode().strip()
        subprocess.run(["xauth", "-q", "-f", auth, "add", name, "MIT-MAGIC-COOKIE-1", cookie], check=True)
        self.env.update(DISPLAY=name, XAUTHORITY=auth)
        os.environ.update(DISPLAY=name, XAUTHORITY=auth)
        self.display = Display(name)
        for char in self.args.characters:
            self.display.bind_character(char)
        self.notes.append("display " + name)

    def stop_server(self):
        if self.display:
            self.display.close()
        if self.server and self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()

    def xdotool(self, *words):
        subprocess.run(["xdotool"] + [str(w) for w in words], check=True, env=self.env,
                       stdout=subprocess.DEVNULL)
        self.display.sync()

    def move(self, x, y):
        if self.display.pointer() != (x, y):
            self.xdotool("mousemove", x, y)
        if self.display.pointer() != (x, y):
            raise RuntimeError("the pointer did not get to %d %d" % (x, y))

    def screenshot(self, name, x, y, width, height):
        data = subprocess.run(["xwd", "-root", "-silent"], check=True, env=self.env, stdout=subprocess.PIPE).stdout
        screen_width, screen_height, rows = parse_xwd(data)
        if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
            raise RuntimeError("the window (%d %d %dx%d) is not all on the screen" % (x, y, width, height))
        write_png(os.path.join(self.args.screenshots, name + ".window.png"), width,
                  [row[x * 3:(x + width) * 3] for row in rows[y:y + height]])
        cursor = "hidden" if self.display.cursor_hidden() else "shown"
        self.notes.append("screenshot %s.window.png, system cursor %s" % (name, cursor))

    def handle(self, line):
        kind, *rest = line.split()
        if kind in ("window", "snapshot"):
            # The client area on the screen comes with each; a close goes to
            # the top-level window shown at its corner.
            x, y, width, height = (int(w) for w in rest[-4:])
            self.window_origin = (x, y)
            if kind == "window":
                self.move(x, y)
            else:
                self.screenshot(rest[0], x, y, width, height)
            return
        if kind == "close":
            window = self.display.top_window_at(*self.window_origin)
            if not window:
                raise RuntimeError("no window at %d %d to close" % self.window_origin)
            self.display.request_close(window)
            self.notes.append("close request sent")
            return
        if kind == "mousemove":
            self.move(int(rest[0]), int(rest[1]))
        elif kind in ("buttondown", "buttonup"):
            self.move(int(rest[1]), int(rest[2]))
            self.xdotool("mousedown" if kind == "buttondown" else "mouseup", rest[0])
        elif kind in ("key", "keydown", "keyup"):
            if rest[0] not in KEYSYMS:
                raise RuntimeError("no key symbol for '%s'" % rest[0])
            self.xdotool(kind, KEYSYMS[rest[0]])
        elif kind in ("text", "char"):
            text = rest[0] if kind == "text" else bytes([int(rest[0])]).decode("cp1252")
            for char in set(text):
                self.display.bind_character(char)
            self.xdotool("type", "--delay", "1", "--", text)
        else:
            raise RuntimeError("unknown request")
        self.inputs += 1

    def run_game(self):
        os.makedirs(self.args.requests, exist_ok=True)
        request = os.path.join(self.args.requests, "request")
        for stale in (request, request + ".part"):
            if os.path.exists(stale):
                os.remove(stale)
        if self.args.wine:
            # A server of the prefix's own that goes when the game goes.
            subprocess.run(["wineserver", "-w"], env=self.env)
            subprocess.run(["wineserver", "-p0"], env=self.env)
        game = subprocess.Popen(self.args.command, env=self.env, preexec_fn=die_with_parent)
        self.window_origin = (0, 0)
        deadline = time.monotonic() + self.args.timeout
        while game.poll() is None:
            if time.monotonic() > deadline:
                self.errors.append("the game ran longer than %d s: stopped" % self.args.timeout)
                game.kill()
                break
            try:
                with open(request) as f:
                    line = f.read().strip()
            except FileNotFoundError:
                time.sleep(0.002)
                continue
            try:
                self.handle(line)
            except (RuntimeError, ValueError, subprocess.CalledProcessError, IndexError) as e:
                self.errors.append("'%s': %s" % (line, e))
            os.remove(request)
        status = game.wait()
        if self.args.wine:
            subprocess.run(["wineserver", "-w"], env=self.env)
        return status


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--requests", required=True, help="folder the game asks in (its --window-driver)")
    parser.add_argument("--screenshots", help="where NAME.window.png go (the request folder)")
    parser.add_argument("--screen", default="1600x1200", help="size of the X screen")
    parser.add_argument("--wine", action="store_true", help="the game runs under Wine")
    parser.add_argument("--characters", default="", help="characters given keys before the game starts")
    parser.add_argument("--timeout", type=int, default=240, help="seconds the game may run")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    args.screenshots = args.screenshots or args.requests
    os.makedirs(args.screenshots, exist_ok=True)
    driver = Driver(args)
    status = 9
    try:
        driver.start_server()
        status = driver.run_game()
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        driver.errors.append(str(e))
    finally:
        driver.stop_server()
    sys.stdout.flush()
    for note in driver.notes:
        print("window driver: " + note)
    print("window driver: %d input events performed" % driver.inputs)
    for error in driver.errors:
        print("window driver: failed: " + error)
    sys.stdout.flush()
    if status == 0 and driver.errors:
        status = 9
    return status


if __name__ == "__main__":
    sys.exit(main())
