#!/usr/bin/env python3
"""Draws the sample images of the product data and writes them as run-length
TGA files (which name the frames) and as ".Frame" sources (lossless container:
delta-coded R, G, B, A planes in one zlib block), plus the "MousePointer"
sequence as a ".Sequence" source (compressed header text, then the frame strip).

usage: make-sample-images.py [--data DATA_FOLDER]   (default: data/ beside scripts/)
"""
import argparse
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 1024, 768


def lerp(a, b, t):
    return int(round(a + (b - a) * t))


def mix(c0, c1, t):
    return tuple(lerp(c0[i], c1[i], t) for i in range(3))


def inside_rounded(x, y, box, radius):
    left, top, right, bottom = box
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


class Canvas:
    """RGBA rows, drawn with flat shapes so that rows keep long runs."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def vertical_gradient(self, top_colour, bottom_colour):
        for y in range(self.height):
            c = mix(top_colour, bottom_colour, y / (self.height - 1))
            self.rows[y] = [c + (255,)] * self.width

    def rect(self, box, colour, radius=0):
        left, top, right, bottom = box
        for y in range(max(top, 0), min(bottom, self.height)):
            row = self.rows[y]
            for x in range(max(left, 0), min(right, self.width)):
                if radius == 0 or inside_rounded(x, y, box, radius):
                    row[x] = colour + (255,)

    def blend_rect(self, box, colour, alpha, radius=0):
        left, top, right, bottom = box
        for y in range(max(top, 0), min(bottom, self.height)):
            row = self.rows[y]
            for x in range(max(left, 0), min(right, self.width)):
                if radius == 0 or inside_rounded(x, y, box, radius):
                    r, g, b, a = row[x]
                    row[x] = (lerp(r, colour[0], alpha), lerp(g, colour[1], alpha), lerp(b, colour[2], alpha), a)

    def circle(self, cx, cy, radius, colour):
        for y in range(max(cy - radius, 0), min(cy + radius + 1, self.height)):
            dy = y - cy
            half = int(math.sqrt(max(radius * radius - dy * dy, 0)))
            row = self.rows[y]
            for x in range(max(cx - half, 0), min(cx + half + 1, self.width)):
                row[x] = colour + (255,)


def referral_background():
    """The catalogue's background: a header band, one soft panel under the
    pages' content and a footer band; bubbles only at the right edge."""
    c = Canvas(WIDTH, HEIGHT)
    c.vertical_gradient((16, 40, 92), (18, 120, 130))
    c.rect((0, 0, WIDTH, 88), (10, 24, 60))
    c.rect((0, 86, WIDTH, 90), (90, 200, 220))
    for i, (x, y, r) in enumerate(((1004, 150, 40), (1012, 330, 26), (996, 500, 18), (1010, 640, 30))):
        c.circle(x, y, r, mix((60, 150, 200), (120, 220, 210), i / 3))
    c.blend_rect((28, 96, 996, 720), (255, 255, 255), 0.10, radius=18)
    c.rect((28, 96, 996, 99), (170, 230, 240))
    c.rect((0, 728, WIDTH, HEIGHT), (8, 20, 48))
    return c


def purchase_background():
    c = Canvas(WIDTH, HEIGHT)
    c.vertical_gradient((70, 24, 88), (212, 110, 48))
    c.rect((0, 0, WIDTH, 96), (40, 12, 52))
    c.rect((0, 94, WIDTH, 98), (250, 190, 90))
    for i in range(3):
        left = 72 + i * 300
        c.blend_rect((left, 160, left + 260, 600), (255, 250, 240), 0.18, radius=22)
        c.rect((left + 30, 190, left + 230, 300), mix((250, 200, 80), (240, 120, 90), i / 2), radius=14)
        c.rect((left + 40, 540, left + 220, 580), (60, 170, 90), radius=12)
    c.circle(512, 680, 40, (250, 220, 120))
    c.rect((0, 736, WIDTH, HEIGHT), (30, 10, 40))
    return c


def pointer_frames(count=4, size=32):
    """An arrow with a soft shadow and an outline, tip at the top left; its fill
    brightens over the frames."""
    tip = [(1, 1), (1, 23), (7, 18), (11, 27), (15, 25), (11, 17), (19, 17)]

    def inside(px, py, poly):
        result = False
        j = len(poly) - 1
        for i in range(len(poly)):
            xi, yi = poly[i]
            xj, yj = poly[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    def coverage(x, y, poly, dx=0.0, dy=0.0):
        hits = 0
        for sy in range(4):
            for sx in range(4):
                if inside(x + (sx + 0.5) / 4 - dx, y + (sy + 0.5) / 4 - dy, poly):
                    hits += 1
        return hits / 16

    frames = []
    for f in range(count):
        fill = mix((240, 240, 255), (255, 220, 120), f / (count - 1))
        c = Canvas(size, size)
        for y in range(size):
            for x in range(size):
                shadow = coverage(x, y, tip, 2.0, 2.0) * 0.45
                body = coverage(x, y, tip)
                if body <= 0 and shadow <= 0:
                    continue
                # Outline: the body less a shrunk copy of it.
                core = coverage(x, y, [(2.2, 3.6), (2.2, 20.5), (7.4, 16.0), (11.5, 24.8), (13.6, 23.8),
                                       (9.6, 15.8), (16.2, 15.8)])
                colour = mix((20, 20, 30), fill, core)
                alpha = body + shadow * (1 - body)
                if alpha <= 0:
                    continue
                # The shadow is black: the colour is the body's share of the alpha.
                r, g, b = (lerp(0, colour[i], body / alpha) for i in range(3))
                c.rows[y][x] = (r, g, b, int(round(alpha * 255)))
        frames.append(c)
    return frames


# ------------------------------------------------------------ files

def tga_rle(canvas, with_alpha):
    """Type 10 (run-length true colour), top row first; packets stay in their row."""
    depth = 32 if with_alpha else 24
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, canvas.width, canvas.height, depth,
                         0x20 | (8 if with_alpha else 0))
    out = bytearray(header)

    def pixel(p):
        r, g, b, a = p
        return bytes((b, g, r, a)) if with_alpha else bytes((b, g, r))

    for row in canvas.rows:
        x = 0
        n = len(row)
        while x < n:
            run = 1
            while x + run < n and run < 128 and row[x + run] == row[x]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += pixel(row[x])
                x += run
                continue
            start = x
            x += 1
            while x < n and x - start < 128 and not (x + 1 < n and row[x + 1] == row[x]):
                x += 1
            out.append(x - start - 1)
            for p in row[start:x]:
                out += pixel(p)
    return bytes(out)


def compressed_block(data):
    packed = zlib.compress(bytes(data), 9)
    return struct.pack("<BII", 1, len(packed), len(data)) + packed


def delta(plane):
    out = bytearray(len(plane))
    previous = 0
    for i, v in enumerate(plane):
        out[i] = (v - previous) & 255
        previous = v
    return out


def frame_container(canvas):
    """Mode 1: delta-coded R, G, B, A planes in one block, then width and height."""
    planes = [bytearray(), bytearray(), bytearray(), bytearray()]
    for row in canvas.rows:
        for r, g, b, a in row:
            planes[0].append(r)
            planes[1].append(g)
            planes[2].append(b)
            planes[3].append(a)
    body = b"".join(bytes(delta(p)) for p in planes)
    return b"\x01" + compressed_block(body) + struct.pack("<II", canvas.width, canvas.height)


def frame_source(canvas, hot_x=0, hot_y=0):
    return struct.pack("<ii", hot_x, hot_y) + frame_container(canvas)


def sequence_source(frames, fps, blit_type, flags, was_rle):
    """Header text (CSequenceFrameInfoList) in a block, then the strip of cells."""
    lines = ["CSequenceFrameInfoList", "{", "\tFrame Infos=Array", "\t{", "\t\tItem Count=%d" % len(frames)]
    left = 0
    for f in frames:
        lines += ["\t\tFrame Info=CFrameInfo", "\t\t{", "\t\t\tLeft=%d" % left, "\t\t\tTop=0",
                  "\t\t\tRight=%d" % (left + f.width), "\t\t\tBottom=%d" % f.height,
                  "\t\t\tUpperLeftXOffset=0", "\t\t\tUpperLeftYOffset=0", "\t\t}"]
        left += f.width
    lines += ["\t}", "\tWasRLE=%d" % (1 if was_rle else 0), "\tFlags=%d" % flags, "\tBlitType=%d" % blit_type,
              "\tFPS=%g" % fps, "}", ""]
    text = "\r\n".join(lines).encode("ascii")
    strip = Canvas(left, max(f.height for f in frames))
    x = 0
    for f in frames:
        for y in range(f.height):
            strip.rows[y][x:x + f.width] = f.rows[y]
        x += f.width
    return compressed_block(text) + frame_container(strip)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ------------------------------------------------------------ skin images

def checker(width, height, c0, c1, cell):
    c = Canvas(width, height)
    for y in range(height):
        c.rows[y] = [(c0 if ((x // cell) + (y // cell)) % 2 == 0 else c1) + (255,) for x in range(width)]
    return c


def stripes(width, height, c0, c1, period):
    c = Canvas(width, height)
    for y in range(height):
        c.rows[y] = [mix(c0, c1, ((x + y) % period) / (period - 1)) + (255,) for x in range(width)]
    return c


def corner_shape(size, corner):
    """A quarter disc: opaque where the background shows, clear outside the
    rounding. Only the alpha matters (the colours are retextured when drawn)."""
    c = Canvas(size, size)
    cx = size if corner in ("tl", "bl") else -1
    cy = size if corner in ("tl", "tr") else -1
    for y in range(size):
        for x in range(size):
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= size * size
            c.rows[y][x] = (128, 128, 128, 255) if inside else (0, 0, 0, 0)
    return c


def bar(width, height, colour, edge):
    c = Canvas(width, height)
    c.rect((0, 0, width, height), colour)
    c.rect((0, 0, width, 1), edge)
    c.rect((0, height - 1, width, height), edge)
    return c


def knob(size, colour, ring):
    c = Canvas(size, size)
    r = size // 2
    c.circle(r, r, r - 1, ring)
    c.circle(r, r, r - 3, colour)
    return c


def skin_images():
    """(name below "Resources", canvas, hot spot x, y, alpha kept, frame options).
    Options None: the defaults (run-length encoded, dithered)."""
    plain = {"Run Length Encode": 0, "Do Dither": 0}
    copy_rle = {"RLE All Copy": 1}
    images = [
        ("!None", Canvas(1, 1), 0, 0, True, plain),
        ("Window Texture", checker(64, 64, (120, 128, 140), (104, 112, 124), 8), 0, 0, False, plain),
        ("Inactive Window Texture", checker(64, 64, (96, 96, 100), (84, 84, 88), 8), 0, 0, False, plain),
        ("Window Title Tile", stripes(64, 64, (30, 60, 130), (60, 110, 190), 16), 0, 0, False, plain),
        ("Inactive Window Title Tile", stripes(64, 64, (70, 70, 80), (100, 100, 110), 16), 0, 0, False, plain),
        ("Frames/Skin/Texture 64", checker(64, 64, (40, 90, 70), (60, 120, 90), 16), 0, 0, False, plain),
        ("Frames/Skin/Texture 100x64", stripes(100, 64, (90, 50, 40), (150, 90, 60), 20), 0, 0, False, plain),
    ]
    size = 12
    # Corners: the hot spot is the outer corner, so the bounds reach inwards.
    for corner, name, hx, hy in (("tl", "Top Left", 0, 0), ("tr", "Top Right", size, 0),
                                 ("bl", "Bottom Left", 0, size), ("br", "Bottom Right", size, size)):
        images.append(("Frames/Skin/Corner " + name, corner_shape(size, corner), hx, hy, True, copy_rle))
    # Highlights: corners 10 x 10 whose hot spots sit 3 pixels inside them, so they
    # reach 3 pixels past the window; edge strips 3 pixels thick across the edge.
    gold, dark = (220, 180, 80), (120, 80, 20)
    for name, hx, hy in (("Top Left", 3, 3), ("Top Right", 7, 3), ("Bottom Left", 3, 7), ("Bottom Right", 7, 7),
                         ("Special Top Right", 7, 3)):
        colour = (200, 60, 60) if name.startswith("Special") else gold
        images.append(("Frames/Skin/Highlight " + name, knob(10, colour, dark), hx, hy, True, None))
    images += [
        ("Frames/Skin/Highlight Top Center", bar(8, 4, gold, dark), 0, 2, True, None),
        ("Frames/Skin/Highlight Bottom Center", bar(8, 4, gold, dark), 0, 2, True, None),
        ("Frames/Skin/Highlight Center Left", bar(4, 8, gold, dark), 2, 0, True, None),
        ("Frames/Skin/Highlight Center Right", bar(4, 8, gold, dark), 2, 0, True, None),
    ]
    for name, colour in (("Top", (240, 240, 240)), ("Bottom", (200, 200, 240)), ("Left", (240, 200, 200)),
                         ("Right", (200, 240, 200))):
        images.append(("Frames/Skin/Decal " + name, knob(12, colour, dark), 6, 6, True, None))
    for name, colour in (("Pressed", (200, 60, 40)), ("Hover", (250, 200, 60)), ("Disabled", (120, 120, 120)),
                         ("Default", (60, 140, 220))):
        images.append(("Frames/Skin/Button " + name, knob(24, colour, (20, 20, 20)), 0, 0, True, None))
    picture = Canvas(48, 32)
    picture.vertical_gradient((250, 220, 120), (200, 80, 60))
    picture.circle(24, 16, 10, (255, 255, 255))
    images.append(("Frames/Skin/Picture", picture, 0, 0, False, None))
    return images


def simple_frames(count, size, draw):
    """count frames of size x size; draw(canvas, frame index) paints each."""
    frames = []
    for f in range(count):
        c = Canvas(size, size)
        draw(c, f)
        frames.append(c)
    return frames


def text_pointer(c, f):
    """An I-beam."""
    for y in range(4, 28):
        c.rows[y][15] = (250, 250, 250, 255)
        c.rows[y][16] = (20, 20, 30, 255)
    for x in range(10, 22):
        for y in (3, 28):
            c.rows[y][x] = (250, 250, 250, 255)


def finger_pointer(c, f):
    """A raised finger over a palm."""
    c.rect((12, 2, 18, 18), (250, 235, 210), radius=3)
    c.rect((6, 14, 26, 30), (250, 235, 210), radius=5)
    c.rect((12, 2, 13, 18), (40, 30, 20))


def spinner(c, f):
    """Eight dots, the bright one moving round."""
    import math
    for i in range(8):
        angle = math.pi * 2 * i / 8
        cx, cy = 16 + 11 * math.cos(angle), 16 + 11 * math.sin(angle)
        level = 255 if i == f else 110
        c.circle(int(round(cx)), int(round(cy)), 3, (level, level, 90))


def form_images():
    """Images the sample forms name: (name, canvas)."""
    images = []
    for state, colour in (("Default", (60, 110, 200)), ("Hover", (90, 150, 240)), ("Pressed", (30, 70, 150)),
                          ("Disabled", (110, 110, 120))):
        c = Canvas(120, 40)
        c.rect((0, 0, 120, 40), colour, radius=10)
        c.blend_rect((8, 8, 112, 14), (255, 255, 255), 0.35, radius=3)
        images.append(("Frames/Forms/Order " + state, c))
    odd = Canvas(97, 31)  # odd-sized on purpose: the button scales it to its own size
    odd.rect((0, 0, 97, 31), (240, 160, 40), radius=7)
    images.append(("Frames/Forms/Order Glow", odd))
    banner = Canvas(200, 60)
    banner.vertical_gradient((40, 20, 90), (160, 60, 120))
    banner.circle(30, 30, 18, (250, 220, 120))
    images.append(("Frames/Forms/Banner", banner))
    return images
def folder_icon(open_):
    """A 12 x 12 folder: a tab on top, the body below; an open one shows a lighter flap."""
    c = Canvas(12, 12)
    edge, body, flap = (120, 80, 20), (230, 180, 70), (250, 215, 120)
    c.rect((1, 2, 6, 4), edge)
    c.rect((1, 3, 11, 11), edge)
    c.rect((2, 4, 10, 10), body)
    if open_:
        c.rect((3, 6, 11, 10), flap)
        c.rect((3, 6, 11, 7), edge)
    return c


def file_icon():
    """A 12 x 12 page with a folded corner and three text lines."""
    c = Canvas(12, 12)
    edge, paper, ink = (70, 70, 90), (245, 245, 250), (120, 130, 170)
    c.rect((2, 0, 10, 12), edge)
    c.rect((3, 1, 9, 11), paper)
    c.rect((7, 0, 10, 3), (0, 0, 0))
    c.rows[0][7] = c.rows[0][8] = c.rows[0][9] = c.rows[1][8] = c.rows[1][9] = c.rows[2][9] = (0, 0, 0, 0)
    c.rect((7, 1, 8, 3), edge)
    c.rect((7, 2, 9, 3), edge)
    for y in (4, 6, 8):
        c.rect((4, y, 8, y + 1), ink)
    return c


def list_icons():
    """The list controls' icons, at the top of "Resources", alpha kept, not run-length encoded."""
    plain = {"Run Length Encode": 0, "Do Dither": 0}
    return [
        ("Folder Open Icon", folder_icon(True), 0, 0, True, plain),
        ("Folder Closed Icon", folder_icon(False), 0, 0, True, plain),
        ("File Icon", file_icon(), 0, 0, True, plain),
    ]


# ------------------------------------------------------------ catalogue images

EXPAND5 = (0, 8, 16, 25, 33, 41, 49, 58, 66, 74, 82, 91, 99, 107, 115, 123, 132, 140, 148, 156, 165, 173, 181, 189,
           197, 206, 214, 222, 230, 239, 247, 255)
EXPAND6 = tuple((v * 510 + 63) // 126 for v in range(64))
# Channel values that survive the library's reduction to 5 or 6 bits and its
# expansion back unchanged (the reduction rounds, so only these do).
KEPT5 = tuple(v for v in range(256) if EXPAND5[min((v + 4) >> 3, 31)] == v)
KEPT6 = tuple(v for v in range(256) if EXPAND6[min((v + 2) >> 2, 63)] == v)


def exact(colour):
    """The nearest colour that the library's 16-bit (5-6-5) surface keeps
    unchanged: flat areas of these colours read back exactly in snapshots."""
    def near(v, table):
        return min(table, key=lambda t: abs(t - v))
    return (near(colour[0], KEPT5), near(colour[1], KEPT6), near(colour[2], KEPT5))


# A 3 x 5 block font for the few letters the badges and logos carry.
GLYPHS = {
    "0": ("###", "#.#", "#.#", "#.#", "###"), "1": (".#.", "##.", ".#.", ".#.", "###"),
    "3": ("###", "..#", ".##", "..#", "###"), "+": ("...", ".#.", "###", ".#.", "..."),
    "?": ("###", "..#", ".##", "...", ".#."), "A": (".#.", "#.#", "###", "#.#", "#.#"),
    "B": ("##.", "#.#", "##.", "#.#", "##."), "E": ("###", "#..", "##.", "#..", "###"),
    "F": ("###", "#..", "##.", "#..", "#.."), "I": ("###", ".#.", ".#.", ".#.", "###"),
    "K": ("#.#", "#.#", "##.", "#.#", "#.#"), "L": ("#..", "#..", "#..", "#..", "###"),
    "N": ("#.#", "###", "###", "#.#", "#.#"), "O": ("###", "#.#", "#.#", "#.#", "###"),
    "P": ("##.", "#.#", "##.", "#..", "#.."), "R": ("##.", "#.#", "##.", "#.#", "#.#"),
    "S": ("###", "#..", "###", "..#", "###"), "W": ("#.#", "#.#", "###", "###", "#.#"),
}


def block_text(c, text, left, top, cell, colour):
    """Block letters, each cell x cell pixels per dot, one dot apart."""
    x = left
    for ch in text:
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, dot in enumerate(row):
                if dot == "#":
                    c.rect((x + gx * cell, top + gy * cell, x + (gx + 1) * cell, top + (gy + 1) * cell), colour)
        x += 4 * cell


def block_width(text, cell):
    return len(text) * 4 * cell - cell


# Each game's look: a flat ground (kept exact, so its middle can be probed),
# an accent colour and a motif drawn over the right part of the picture.
GAMES = {
    # Bitmap Name: (ground, accent, motif, ApplicationID)
    "PebbleDrop": ((66, 125, 255), (240, 250, 255), "ripples", 3101),
    "PebbleDropDeluxe": ((41, 85, 123), (250, 210, 80), "ripples", None),
    "MossRunner": ((49, 125, 66), (250, 240, 200), "runner", 3102),
    "LanternMaze": ((33, 36, 74), (255, 202, 66), "maze", 3103),
    "TidePoolRally": ((255, 255, 123), (33, 130, 189), "tide", 3104),
    "Untitled": ((115, 117, 123), (230, 231, 239), "unknown", 3105),
    "CloudKite": ((123, 125, 255), (239, 65, 58), "kite", 3106),
    "QuillQuest": ((255, 255, 255), (82, 45, 25), "quill", 3107),
}


def draw_motif(c, motif, accent, ground, box):
    """The motif inside box (left, top, right, bottom), scaled to it."""
    left, top, right, bottom = box
    w, h = right - left, bottom - top
    cx, cy = left + w // 2, top + h // 2
    darker = mix(ground, (0, 0, 0), 0.35)
    if motif == "ripples":
        for i, r in enumerate((0.45, 0.33, 0.21)):
            c.circle(cx, cy, int(min(w, h) * r), accent if i % 2 == 0 else ground)
        c.circle(cx, cy, max(int(min(w, h) * 0.09), 2), darker)
    elif motif == "runner":
        c.rect((left, bottom - h // 5, right, bottom), darker)
        c.circle(cx + w // 8, top + h // 4, max(h // 9, 2), accent)
        c.rect((cx - w // 10, top + h // 3, cx + w // 6, top + 2 * h // 3), accent, radius=max(h // 20, 1))
    elif motif == "maze":
        step = max(w // 6, 4)
        for i in range(6):
            x = left + i * step
            if i % 2 == 0:
                c.rect((x, top, x + max(step // 4, 1), bottom - step), darker)
            else:
                c.rect((x, top + step, x + max(step // 4, 1), bottom), darker)
        c.circle(cx, cy, max(min(w, h) // 7, 2), accent)
    elif motif == "tide":
        c.rect((left, top, right, top + h // 2), accent)
        for i in range(3):
            c.circle(left + w // 4 + i * w // 4, top + 3 * h // 4, max(h // 10, 2), (206, 61, 41))
    elif motif == "unknown":
        cell = max(min(w, h) // 8, 1)
        block_text(c, "?", cx - block_width("?", cell) // 2, cy - 5 * cell // 2, cell, accent)
    elif motif == "kite":
        for i in range(h // 2):
            half = int(i * w / h * 0.6)
            c.rect((cx - half, top + h // 8 + i, cx + half + 1, top + h // 8 + i + 1), accent)
        c.rect((cx, top + 5 * h // 8, cx + max(w // 60, 1), bottom), darker)
    elif motif == "quill":
        for i in range(w):
            y = bottom - 1 - int(i * h / w)
            c.rect((left + i, y - max(h // 12, 1), left + i + 1, y + 1), accent)


def game_picture(ground, accent, motif, width, height):
    """Flat ground on the left half, the motif on the right half, a frame."""
    ground = exact(ground)
    c = Canvas(width, height)
    c.rect((0, 0, width, height), ground)
    draw_motif(c, motif, accent, ground, (width // 2, height // 8, width - width // 12, height - height // 8))
    edge = mix(ground, (0, 0, 0), 0.5)
    c.rect((0, 0, width, 2), edge)
    c.rect((0, height - 2, width, height), edge)
    c.rect((0, 0, 2, height), edge)
    c.rect((width - 2, 0, width, height), edge)
    return c


def front_picture(ground, accent, motif):
    """The front page's larger picture of a game ("<id>L"): its motif large,
    a darker band at the foot."""
    c = game_picture(ground, accent, motif, 440, 264)
    c.blend_rect((2, 212, 438, 262), (0, 0, 0), 0.45)
    c.rect((24, 230, 180, 244), accent, radius=6)
    return c


def logo(name, colour, mark):
    """A studio's logo: its mark and its initials on a light card."""
    c = Canvas(120, 40)
    c.rect((0, 0, 120, 40), (250, 248, 240), radius=6)
    c.rect((0, 0, 120, 40), colour, radius=6)
    c.rect((2, 2, 118, 38), (250, 248, 240), radius=5)
    if mark == "leaf":
        c.circle(20, 20, 12, colour)
        c.circle(26, 14, 8, (250, 248, 240))
    elif mark == "drop":
        c.circle(20, 24, 10, colour)
        for i in range(12):
            c.rect((20 - i // 2, 6 + i, 21 + i // 2, 7 + i), colour)
    elif mark == "spiral":
        for r, col in ((13, colour), (10, (250, 248, 240)), (7, colour), (4, (250, 248, 240))):
            c.circle(20, 21, r, col)
    block_text(c, name, 40, 12, 3, colour)
    return c


def badge(text, colour):
    """An age badge of our own: a rounded plate, a band on top, the age mark."""
    c = Canvas(48, 56)
    c.rect((0, 0, 48, 56), (20, 20, 24), radius=8)
    c.rect((3, 3, 45, 53), colour, radius=6)
    c.rect((3, 40, 45, 44), (20, 20, 24))
    cell = 4 if len(text) <= 2 else 3
    block_text(c, text, 24 - block_width(text, cell) // 2, 20 - 5 * cell // 2, cell, (255, 255, 255))
    for i in range(3):
        c.rect((10 + i * 11, 47, 16 + i * 11, 50), (255, 255, 255))
    return c


def radio(pressed):
    """The filter list's radio images, 16 x 16, clear corners; the pressed one
    has a flat centre (probed by the tests)."""
    c = Canvas(16, 16)
    c.circle(8, 8, 7, (40, 45, 66))
    c.circle(8, 8, 5, exact((255, 125, 0)) if pressed else (255, 255, 255))
    return c


def info_backdrop():
    """A 640 x 400 backdrop for the game information page, drawn stretched."""
    c = Canvas(640, 400)
    c.vertical_gradient((24, 36, 70), (40, 90, 110))
    c.blend_rect((16, 16, 624, 384), (255, 255, 255), 0.10, radius=14)
    for i in range(4):
        c.circle(40 + i * 28, 360 - i * 10, 12 - i * 2, mix((70, 150, 190), (120, 210, 200), i / 3))
    return c


def front_placeholder():
    """What the front page's picture buttons show until they are wired (and
    keep when their list is empty): a quiet card, 440 x 264 like "<id>L"."""
    c = Canvas(440, 264)
    c.rect((0, 0, 440, 264), (33, 53, 82))
    c.rect((4, 4, 436, 260), (41, 65, 99))
    for i in range(3):
        c.circle(180 + i * 40, 132, 10, (66, 97, 132))
    return c


# Pictures whose flat parts the tests probe: drawn without error diffusion, so
# a flat colour stays flat on the 16-bit surface.
FLAT = {"Do Dither": 0}


def catalogue_images():
    """(package, name below "Resources", canvas, alpha kept, frame options)."""
    images = []
    for name, (ground, accent, motif, app_id) in GAMES.items():
        size = (101, 75) if name == "MossRunner" else (200, 150)  # 101 x 75: a thumbnail of 50 x 37
        images.append(("Channel", "Frames/Games/" + name, game_picture(ground, accent, motif, *size), False, FLAT))
        if app_id is not None:
            images.append(("Channel", "Frames/Front/%dL" % app_id, front_picture(ground, accent, motif), False,
                           FLAT))
    for name, colour, mark in (("Fernbrook", (41, 130, 66), "leaf"), ("Inkwell", (33, 45, 115), "drop"),
                               ("Slowpoke", (181, 93, 33), "spiral")):
        initials = {"Fernbrook": "FERN", "Inkwell": "INK", "Slowpoke": "SLOW"}[name]
        images.append(("Channel", "Frames/Studios/Logo_" + name, logo(initials, colour, mark), True, None))
    for name, text, colour in (("All", "A", (49, 150, 74)), ("Ten", "10+", (41, 97, 181)),
                               ("Pending", "?", (115, 117, 123))):
        images.append(("Channel", "Frames/Badges/Badge_" + name, badge(text, colour), True, None))
    images.append(("Ludora", "Frames/Main_Radio_Normal", radio(False), True, FLAT))
    images.append(("Ludora", "Frames/Main_Radio_Pressed", radio(True), True, FLAT))
    images.append(("Ludora", "Frames/Info_Backdrop", info_backdrop(), False, None))
    images.append(("Ludora", "Frames/Front_Placeholder", front_placeholder(), False, None))
    return images


def frame_options(options):
    lines = ["CStandAloneFrame", "{"] + ["\t%s=%s" % (k, v) for k, v in options.items()] + ["}", ""]
    return "\r\n".join(lines).encode("ascii")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", default=os.path.join(here, "..", "data"))
    args = parser.parse_args()
    package = os.path.join(args.data, "Ludora")
    for name, draw in (("Referral_Background", referral_background), ("Purchase_Background", purchase_background)):
        canvas = draw()
        write(os.path.join(package, "Resources", "Frames", name + ".TGA"), tga_rle(canvas, False))
        write(os.path.join(package, "Cache", "Resources", "Frames", name + ".Frame"), frame_source(canvas))
    for name, canvas, hot_x, hot_y, alpha, options in skin_images() + list_icons():
        write(os.path.join(package, "Resources", name + ".TGA"), tga_rle(canvas, alpha))
        # A frame's bounds start at its hot spot: the point (hot_x, hot_y) of the
        # image lands on the drawing position when the hot spot is its negation.
        write(os.path.join(package, "Cache", "Resources", name + ".Frame"), frame_source(canvas, -hot_x, -hot_y))
        if options:
            write(os.path.join(package, "Resources", name + ".txt"), frame_options(options))
    # The font no skin property names: index 0 of the font collection.
    write(os.path.join(package, "Resources", "!Unused.FONT.TXT"),
          b"CFont\r\n{\r\n\tFont Family=!default.ttf\r\n\tBlit Type=Transparent Mask\r\n"
          b"\tGenerated Color=255,255,255,255\r\n\tPoint Size=8\r\n\tGenerate All Caps=0\r\n}\r\n")
    frames = pointer_frames()
    # Blit type 1 is "Transparent Mask"; flags 0x17 are the load defaults.
    write(os.path.join(package, "Cache", "Resources", "Sequences", "MousePointer.Sequence"),
          sequence_source(frames, 6.0, 1, 0x17, True))
    for name, draw in (("MouseText", text_pointer), ("MouseFinger", finger_pointer)):
        write(os.path.join(package, "Cache", "Resources", "Sequences", name + ".Sequence"),
              sequence_source(simple_frames(1, 32, draw), 6.0, 1, 0x17, True))
    write(os.path.join(package, "Cache", "Resources", "Sequences", "Spinner.Sequence"),
          sequence_source(simple_frames(8, 32, spinner), 8.0, 1, 0x17, True))
    for name, canvas in form_images():
        write(os.path.join(package, "Resources", name + ".TGA"), tga_rle(canvas, True))
        write(os.path.join(package, "Cache", "Resources", name + ".Frame"), frame_source(canvas))
    for folder, name, canvas, alpha, options in catalogue_images():
        write(os.path.join(args.data, folder, "Resources", name + ".TGA"), tga_rle(canvas, alpha))
        write(os.path.join(args.data, folder, "Cache", "Resources", name + ".Frame"), frame_source(canvas))
        if options:
            write(os.path.join(args.data, folder, "Resources", name + ".txt"), frame_options(options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
