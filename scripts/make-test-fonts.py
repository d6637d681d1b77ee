#!/usr/bin/env python3
"""Writes our own small TrueType fonts for the text tests and the outline-font
fuzz target: every glyph is made of axis-aligned boxes, so its coverage is
known from its design. Run it again after changing a design and commit the
output.

  tests/text/data/QuillmossBoxes.ttf     the test font (1024 units per em)
  tests/text/data/QuillmossHostile.ttf   hostile header metrics and outlines
  fuzz/corpus/outline_font/*             seeds of the fuzz target (a point-size
                                         byte, a text, a 0, then the font)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def box(x0, y0, x1, y1):
    """One contour: the box's corners, clockwise (y up)."""
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def boxes_design():
    """Glyphs of the test font at 1024 units per em (64 units = 1 pixel at 16
    points). Each entry: code -> (advance, [boxes])."""
    g = {}
    g[0x20] = (512, [])
    # Whole-pixel edges at 16 points: coverage 255 inside, 0 outside.
    g[ord('H')] = (704, [box(64, 0, 192, 640), box(448, 0, 576, 640), box(192, 256, 448, 384)])
    g[ord('I')] = (320, [box(64, 0, 192, 640)])
    # Half-pixel edges: translucent columns beside opaque ones.
    g[ord('o')] = (576, [box(96, 0, 480, 512)])
    # Thin stems: a quarter, a sixteenth and a sixty-fourth of a pixel wide.
    g[ord('i')] = (256, [box(128, 0, 144, 512)])
    g[ord('l')] = (256, [box(128, 0, 132, 704)])
    g[ord('.')] = (256, [box(128, 0, 129, 64)])
    # Below the baseline and past the left edge.
    g[ord('j')] = (320, [box(-64, -192, 128, 512)])
    # Taller than the ascent: cut off at the top of the frame.
    g[ord('T')] = (640, [box(64, 0, 576, 1200)])
    # Every other letter and digit: a box whose size follows its code.
    for code in list(range(ord('A'), ord('Z') + 1)) + list(range(ord('a'), ord('z') + 1)) + \
            list(range(ord('0'), ord('9') + 1)) + [ord(c) for c in ",;:!?'-()"]:
        if code in g:
            continue
        w = 128 + (code * 37) % 384
        h = 256 + (code * 53) % 448
        g[code] = (w + 192, [box(64, 0, 64 + w, h)])
    return g


def u16(v):
    return struct.pack('>H', v & 0xffff)


def i16(v):
    return struct.pack('>h', v)


def u32(v):
    return struct.pack('>I', v & 0xffffffff)


def checksum(data):
    data = data + b'\0' * (-len(data) % 4)
    return sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xffffffff


def glyph_data(contours):
    if not contours:
        return b''
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = i16(len(contours)) + i16(min(xs)) + i16(min(ys)) + i16(max(xs)) + i16(max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += u16(end)
    out += u16(0)  # no instructions
    out += bytes([1] * len(points))  # on curve, 16-bit deltas
    x = y = 0
    dx = b''
    dy = b''
    for px, py in points:
        dx += i16(px - x)
        dy += i16(py - y)
        x, y = px, py
    out += dx + dy
    return out + b'\0' * (-len(out) % 4)


def cmap_table(code_to_glyph):
    codes = sorted(code_to_glyph)
    segments = [(c, c, (code_to_glyph[c] - c) & 0xffff) for c in codes] + [(0xffff, 0xffff, 1)]
    n = len(segments)
    search = 2
    selector = 0
    while search * 2 <= n * 2:
        search *= 2
        selector += 1
    search_range = search
    sub = u16(4) + u16(0) + u16(0) + u16(n * 2) + u16(search_range) + u16(selector) + u16(n * 2 - search_range)
    sub += b''.join(u16(e) for _, e, _ in segments) + u16(0)
    sub += b''.join(u16(s) for s, _, _ in segments)
    sub += b''.join(u16(d) for _, _, d in segments)
    sub += b''.join(u16(0) for _ in segments)
    sub = sub[:2] + u16(len(sub)) + sub[4:]
    return u16(0) + u16(1) + u16(3) + u16(1) + u32(12) + sub


def name_table(family):
    names = {1: family, 2: 'Regular', 4: family + ' Regular', 6: family.replace(' ', '') + '-Regular'}
    records = b''
    strings = b''
    for name_id, text in sorted(names.items()):
        data = text.encode('utf-16-be')
        records += u16(3) + u16(1) + u16(0x409) + u16(name_id) + u16(len(data)) + u16(len(strings))
        strings += data
    return u16(0) + u16(len(names)) + u16(6 + len(records)) + records + strings


def make_font(design, family, units_per_em=1024, ascender=832, descender=-256, advance=None):
    codes = sorted(design)
    glyphs = [(512, [box(64, 0, 448, 640), box(128, 64, 384, 576)])]  # .notdef: a frame
    code_to_glyph = {}
    for code in codes:
        code_to_glyph[code] = len(glyphs)
        glyphs.append(design[code])
    glyf = b''
    loca = [0]
    for _, contours in glyphs:
        glyf += glyph_data(contours)
        loca.append(len(glyf))
    points = [p for _, cs in glyphs for c in cs for p in c] or [(0, 0)]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    advances = [advance if advance else a for a, _ in glyphs]
    max_points = max([sum(len(c) for c in cs) for _, cs in glyphs] + [1])
    max_contours = max([len(cs) for _, cs in glyphs] + [1])
    tables = {}
    tables[b'head'] = (u32(0x00010000) + u32(0x00010000) + u32(0) + u32(0x5F0F3CF5) + u16(0x000B) +
                       u16(units_per_em) + b'\0' * 16 + i16(min(xs)) + i16(min(ys)) + i16(max(xs)) +
                       i16(max(ys)) + u16(0) + u16(8) + i16(2) + i16(1) + i16(0))
    tables[b'hhea'] = (u32(0x00010000) + i16(ascender) + i16(descender) + i16(0) + u16(max(advances)) +
                       i16(min(xs)) + i16(0) + i16(max(xs)) + i16(1) + i16(0) + i16(0) + b'\0' * 8 + i16(0) +
                       u16(len(glyphs)))
    tables[b'maxp'] = (u32(0x00010000) + u16(len(glyphs)) + u16(max_points) + u16(max_contours) + u16(0) +
                       u16(0) + u16(2) + u16(0) * 9)
    tables[b'hmtx'] = b''.join(u16(a) + i16(min([p[0] for c in cs for p in c] or [0]))
                               for a, (_, cs) in zip(advances, glyphs))
    tables[b'loca'] = b''.join(u32(o) for o in loca)
    tables[b'glyf'] = glyf
    tables[b'cmap'] = cmap_table(code_to_glyph)
    tables[b'name'] = name_table(family)
    tables[b'post'] = u32(0x00030000) + u32(0) + i16(-100) + i16(50) + u32(0) * 5
    tables[b'OS/2'] = (u16(0) + i16(500) + u16(400) + u16(5) + u16(0) + i16(0) * 11 + b'\0' * 10 + u32(0) * 4 +
                       b'QLMS' + u16(0x40) + u16(min(codes)) + u16(max(codes)) + i16(ascender) +
                       i16(descender) + i16(0) + u16(ascender & 0xffff) + u16(-descender & 0xffff))
    tags = sorted(tables)
    n = len(tags)
    search = 1
    selector = 0
    while search * 2 <= n:
        search *= 2
        selector += 1
    out = u32(0x00010000) + u16(n) + u16(search * 16) + u16(selector) + u16(n * 16 - search * 16)
    offset = 12 + 16 * n
    directory = b''
    body = b''
    for tag in tags:
        data = tables[tag]
        directory += tag + u32(checksum(data)) + u32(offset + len(body)) + u32(len(data))
        body += data + b'\0' * (-len(data) % 4)
    font = bytearray(out + directory + body)
    head_offset = 12 + 16 * n + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b'head')])
    font[head_offset + 8:head_offset + 12] = u32((0xB1B0AFBA - checksum(bytes(font))) & 0xffffffff)
    return bytes(font)


def write(path, data):
    path = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    print('wrote %s (%d bytes)' % (os.path.relpath(path, ROOT), len(data)))


def main():
    design = boxes_design()
    boxes = make_font(design, 'Quillmoss Boxes')
    # Hostile: a tiny em with the largest ascender and descender, advances of
    # 7000 em sixteenths (FreeType refuses 32768 pixels and more, so they stay
    # below that up to 72 points), and one glyph whose outline spans 2000 ems.
    hostile_design = dict(design)
    hostile_design[ord('W')] = (1024, [box(-16000, -16000, 16000, 16000)])
    hostile = make_font(hostile_design, 'Quillmoss Hostile', units_per_em=16, ascender=32767, descender=-32768,
                        advance=7000)
    write('tests/text/data/QuillmossBoxes.ttf', boxes)
    write('tests/text/data/QuillmossHostile.ttf', hostile)
    corpus = 'fuzz/corpus/outline_font/'
    # A seed: the point size byte (3 + byte % 70), the text up to a 0, the font.
    write(corpus + 'boxes', bytes([13]) + b'Hello, moss. Thin lines: il.\0' + boxes)
    write(corpus + 'hostile_metrics', bytes([69]) + b'WWW wide Hj\0' + hostile)
    write(corpus + 'cut_directory', bytes([9]) + b'HI\0' + boxes[:200])
    write(corpus + 'no_text', bytes([0]) + b'\0' + boxes)
    return 0


if __name__ == '__main__':
    sys.exit(main())
