#!/usr/bin/env python3
"""Writes generated seeds into OUT/NAME/ for a few targets whose inputs a fuzzer seldom
builds from nothing: valid animation frames (PCX of each depth, BMP 24-bit and RLE8)
with image property files of every kind for anm_fuzz and imageprop_fuzz, for
builtins_fuzz every built-in called with each argument of its pools in turn, and for
guifile_fuzz sessions of the property editor over a layout. A
campaign started on OUT (its inputs directory) takes them in, and its --merge keeps
what they reach:
    fuzz/make_seeds.py build/fuzz/campaign
    fuzz/campaign.sh -t 300 anm_fuzz imageprop_fuzz builtins_fuzz guifile_fuzz
    fuzz/campaign.sh --merge anm_fuzz imageprop_fuzz builtins_fuzz guifile_fuzz"""
import hashlib
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_seed import pack  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rle_pcx_row(row):
    out = bytearray()
    i = 0
    while i < len(row):
        n = 1
        while i + n < len(row) and row[i + n] == row[i] and n < 63:
            n += 1
        if n > 1 or row[i] >= 0xC0:
            out += bytes([0xC0 | n, row[i]])
        else:
            out.append(row[i])
        i += n
    return bytes(out)


def pcx(w, h, bits=8, planes=1, pixel=lambda x, y: (x + y) % 7):
    line = ((w * bits + 7) // 8 + 1) & ~1  # bytes per plane line, even
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1, bits])
    struct.pack_into('<HHHHHH', head, 4, 0, 0, w - 1, h - 1, 72, 72)
    for i in range(16):
        head[16 + 3 * i:19 + 3 * i] = bytes([i * 16, 255 - i * 16, i * 8])
    head[65] = planes
    struct.pack_into('<HH', head, 66, line, 1)
    data = bytearray()
    for y in range(h):
        if bits == 8:
            row = bytes(pixel(x, y) for x in range(w)) + bytes(line - w)
            data += rle_pcx_row(row)
            continue
        for p in range(planes):
            row = bytearray(line)
            for x in range(w):
                if (pixel(x, y) >> p) & 1:
                    row[x // 8] |= 0x80 >> (x % 8)
            data += rle_pcx_row(bytes(row))
    tail = b''
    if bits == 8:
        tail = b'\x0c' + bytes((i * 37 + c * 91) % 256 for i in range(256) for c in range(3))
    return bytes(head) + bytes(data) + tail


def bmp(w, h, bits=24, pixel=lambda x, y: (x * 40 % 256, y * 60 % 256, (x + y) * 20 % 256)):
    colours = 16 if bits == 8 else 0
    palette = b''.join(bytes([i * 16, i * 8, 255 - i * 16, 0]) for i in range(colours))
    if bits == 24:
        stride = (w * 3 + 3) & ~3
        data = b''.join(bytes(c for x in range(w) for c in reversed(pixel(x, y))) + bytes(stride - 3 * w)
                        for y in reversed(range(h)))
        compression = 0
    else:
        data = bytearray()
        for y in reversed(range(h)):
            x = 0
            while x < w:
                n = min(w - x, 1 + (x + y) % 4)
                data += bytes([n, (x + y) % colours])
                x += n
            data += b'\x00\x00'
        if w >= 3:  # one row again in absolute mode, odd length with its pad byte
            data[-2:] = b''
            data += bytes([0, 3, 1, 2, 3, 0, 0, 0])
        data += b'\x00\x01'
        data = bytes(data)
        compression = 1
    head = b'BM' + struct.pack('<IHHI', 54 + len(palette) + len(data), 0, 0, 54 + len(palette))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, len(data), 2835, 2835, colours, 0)
    return head + info + palette + data


def props(entries):
    return ('{\n' + ''.join(f'  {k} = {v};\n' for k, v in entries) + '}\n').encode()


image_props = [
    [('OffsetX', 2), ('OffsetY', -1)],
    [('Type', 'TILE9'), ('X1', 1), ('Y1', 1), ('X2', 3), ('Y2', 2)],
    [('Type', 'NORMAL'), ('PreservePalette', 1), ('Uncompress', 1)],
    [('CollisionMaskType', 'TRANSPARENCY')],
    [('CollisionMaskType', 'FILE'), ('CollisionMaskFilename', '"MASK"')],
    [('SkipMiddle', 1), ('Type', 'TILE9'), ('X1', 0), ('Y1', 0), ('X2', 5), ('Y2', 4)],
    [('Type', 'SINGLE'), ('OffsetX', -3), ('Uncompress', 0)],
]

frames = {
    'pcx8': lambda: pcx(6, 5),
    'pcx8wide': lambda: pcx(17, 3, pixel=lambda x, y: 0xC5 if x % 3 else x),
    'pcx1': lambda: pcx(12, 4, 1, 1, lambda x, y: (x ^ y) & 1),
    'pcx4': lambda: pcx(9, 4, 1, 4, lambda x, y: (x + 2 * y) % 16),
    'bmp24': lambda: bmp(5, 4),
    'bmp8': lambda: bmp(7, 3, 8),
}


def anm_seeds():
    # anm_fuzz's names: walk.anm.p, walk1.pcx, walk2.pcx, walk3.bmp, walk1.pcx.p,
    # walking.pcx, dirlist.txt, walk2.pcx.p, other.pcx (all in anim/).
    pcxs = [k for k in frames if k.startswith('pcx')]
    bmps = [k for k in frames if k.startswith('bmp')]
    anims = [[], [('OffsetX', 4), ('OffsetY', 3)], [('DefaultAnimationStrID', '"anim/other.pcx"')]]
    n = 0
    for i, first in enumerate(pcxs):
        for j, b in enumerate(bmps):
            for k, p in enumerate(image_props):
                second = pcxs[(i + k + 1) % len(pcxs)]
                mask = props([(a, v.replace('MASK', 'anim/other.pcx') if isinstance(v, str) else v) for a, v in p])
                files = [(0, props(anims[n % len(anims)])), (1, frames[first]()), (2, frames[second]()),
                         (3, frames[b]()), (4, mask), (8, frames['pcx1']())]
                if n % 3 == 0:
                    files.append((5, frames[pcxs[k % len(pcxs)]]()))
                if n % 4 == 1:
                    files.append((7, props(image_props[(k + 2) % len(image_props)]).replace(b'MASK', b'anim/other.pcx')))
                if n % 5 == 2:
                    listing = ''.join(f'{f}|{1000 + x}|{50 + x}\n' for x, f in
                                      enumerate(['walk1.pcx', 'walk2.pcx', 'walk3.bmp', 'other.pcx']))
                    files.append((6, listing.encode()))
                yield pack(files)
                n += 1


def imageprop_seeds():
    # imageprop_fuzz's names: fz.pcx.p, fz.pcx, fz.bmp.p, fz.bmp, fz_mask.pcx,
    # images/button_up.pcx.p, default_palette.pcx, fz.jpg, fz.jpg.p.
    for k, p in enumerate(image_props):
        text = props(p).replace(b'MASK', b'fz_mask.pcx')
        for name in ('pcx8', 'pcx1', 'pcx4'):
            yield pack([(0, text), (1, frames[name]()), (4, frames['pcx1']())])
        for name in ('bmp24', 'bmp8'):
            yield pack([(2, text), (3, frames[name]()), (4, frames['pcx1']()), (5, text)])


def builtins_seeds():
    """Each built-in, 32 calls in a seed; the argument bytes of call j pick entry j of each
    parameter's pool (ints, strings or resource ids), the next seed entries 32 to 63."""
    table = re.findall(r'^\| (\d+) \| `[a-z.]+ \w+\(([^)]*)\)`', open(os.path.join(root, 'docs/builtins.md')).read(),
                       re.M)
    if len(table) < 100:
        sys.exit('make_seeds.py: docs/builtins.md has changed its form')
    for number, params in table:
        kinds = [p.split()[0] for p in params.split(', ') if p]
        for first in (0, 32) if kinds else (0,):
            out = bytearray(struct.pack('<ii', 7 + first, -5 - first))  # the two ints of the input's own
            for j in range(first, first + 32):
                out += struct.pack('<H', int(number))
                for k, kind in enumerate(kinds):
                    if kind == '...':
                        out += bytes([j % 4])  # further arguments, each a kind and a pick
                        for e in range(j % 4):
                            out += bytes([(j + e) % 3, (j + 5 * e) % 256])
                        break
                    out.append((j + 3 * k) % 256)
            yield bytes(out)


# guifile_fuzz: the places of its files in the target's list, and the editor's events.
GL, EDITOR_GEL, LABEL_P, RES_SRC_P, EVENTS = 0, 3, 4, 7, 9
KEY, CLICK, MOTION, FRAME, POSITION, SELECT, SAVE, FOCUS = range(8)
E, ESCAPE, SPACE, UP, LEFT, RIGHT, DOWN, BACKSPACE = range(8)
LETTER_A, DIGIT_0 = 14, 15
ALT, SHIFT, CONTROL, PRESS, RELEASE, REPEAT = 1, 2, 4, 8, 16, 32

editor_layout = b"""{ ChildID = {
  Gui("a") { X = 12; Y = 20; Width = 40; Height = 40; },
  Gui("b") { X = 30; Y = 30; Width = 40; Height = 40; ChildID = {
    GuiAnimation("pic") { X = 2; Y = 2; AnimationID = "images/title.pcx"; TextID = "Brume"; } }; },
  GuiTextinput("t") { X = 200; Y = 200; InputText = 16:"abc"; },
  Gui("shut") { X = 10; Y = 10; Width = 50; Height = 50; Hidden = 1;
    ChildID = { Gui("inner") { Width = 10; Height = 10; } }; }
}; }
"""


def key(code, flags=PRESS):
    return bytes([KEY, code, flags])


def at(kind, x, y):
    """A click or motion at the screen point (x, y), as near as the event's steps go."""
    return bytes([kind, x // 3, y // 2])


def guifile_seeds():
    """The editor turned on over a layout, clicks cycling through the guis stacked at a
    point, the lock, every arrow with each modifier, the panel clicked and its rows typed
    into, saves, picks by tree order and the editor turned off and on again; then the same
    with the input's own editor file whose label names a font, and the events with the
    editor left off."""
    session = b''.join([
        key(E, CONTROL | PRESS), bytes([FRAME, 0, 0]), at(MOTION, 35, 35),
        at(CLICK, 35, 35), at(CLICK, 35, 35), at(CLICK, 35, 35), bytes([FRAME, 0, 0]),
        key(SPACE), key(RIGHT), key(RIGHT, SHIFT | PRESS), key(LEFT, CONTROL | PRESS),
        key(UP, ALT | PRESS), key(DOWN, ALT | CONTROL | SHIFT | PRESS), key(RIGHT, REPEAT),
        key(LEFT, SHIFT | PRESS), bytes([SAVE, 0, 0, FRAME, 0, 0]),
        bytes([SELECT, 3, 0, SELECT, 255, 0, POSITION, 0, 0]), at(CLICK, 690, 20),
        key(LETTER_A), key(BACKSPACE), bytes([FOCUS, 5, 0]), key(LETTER_A), key(BACKSPACE),
        key(DIGIT_0, SHIFT | PRESS), bytes([FOCUS, 2, 1]), key(LETTER_A), key(SPACE),
        key(RIGHT), bytes([FRAME, 0, 0]), key(ESCAPE), key(RIGHT), key(E, CONTROL | PRESS),
        at(CLICK, 225, 225), at(CLICK, 600, 470), bytes([SAVE, 0, 0, FRAME, 0, 0])])
    yield pack([(GL, editor_layout), (EVENTS, session)])
    own = (b'{ ChildID = {\n'
           b'  GuiTextinput("selected_display_name") { X = 650; Y = 2; InputFontID = "font/default_aliased.tf"; },\n'
           b'  GuiButtonGroup("SelectionLock") { X = 650; Y = 300; ChildID = {\n'
           b'    GuiButton("UnLocked") { }, GuiButton("Locked") { } }; }\n}; }\n')
    yield pack([(GL, editor_layout), (EDITOR_GEL, own), (LABEL_P, b'{ InputText = 64:""; Width = 80; }\n'),
                (RES_SRC_P, b'{ ChildID = { GuiTextinput("text") { }, Gui("expand") { Hidden = 1; } }; }\n'),
                (EVENTS, session)])
    yield pack([(GL, editor_layout), (EVENTS, session[3:])])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, seeds in (('anm_fuzz', anm_seeds()), ('imageprop_fuzz', imageprop_seeds()),
                        ('builtins_fuzz', builtins_seeds()), ('guifile_fuzz', guifile_seeds())):
        d = os.path.join(sys.argv[1], name)
        os.makedirs(d, exist_ok=True)
        count = 0
        for seed in seeds:
            with open(os.path.join(d, 'seed-' + hashlib.sha1(seed).hexdigest()), 'wb') as f:
                f.write(seed)
            count += 1
        print(f'{name}: {count} seeds in {d}')


main()
