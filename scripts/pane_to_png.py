#!/usr/bin/env python3
"""Renders a terminal pane, as `tmux capture-pane -e -p` prints it, to a PNG picture.

Usage: scripts/pane_to_png.py CAPTURE.txt OUT.png [COLUMNS]

Each cell becomes 8 x 16 pixels. The block characters of the terminal front end are drawn exactly
(upper half, lower half, full block, blank); any other character is drawn as a small block in its
foreground colour, enough to show where text is. Colours: 24-bit and 256-colour SGR, reverse
video; the default colours are light grey on black. Rows are padded with blanks to COLUMNS cells
(tmux leaves out the blanks at the end of a row). Only the Python standard library is used.
"""
import struct
import sys
import zlib

CELL_W, CELL_H = 8, 16
DEFAULT_FG, DEFAULT_BG = (204, 204, 204), (0, 0, 0)
BASIC = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
         (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def colour_256(n):
    if n < 16:
        return BASIC[n]
    if n < 232:
        n -= 16
        level = [0, 95, 135, 175, 215, 255]
        return (level[n // 36], level[n // 6 % 6], level[n % 6])
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


def apply_sgr(params, state):
    """Applies one SGR parameter list to state = [fg, bg, reverse]."""
    values = [int(p) if p else 0 for p in params.split(';')] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            state[:] = [DEFAULT_FG, DEFAULT_BG, False]
        elif v == 7:
            state[2] = True
        elif v == 27:
            state[2] = False
        elif 30 <= v <= 37 or 90 <= v <= 97:
            state[0] = BASIC[v - 30 if v < 90 else v - 82]
        elif 40 <= v <= 47 or 100 <= v <= 107:
            state[1] = BASIC[v - 40 if v < 100 else v - 92]
        elif v == 39:
            state[0] = DEFAULT_FG
        elif v == 49:
            state[1] = DEFAULT_BG
        elif v in (38, 48) and i + 1 < len(values):
            which = 0 if v == 38 else 1
            if values[i + 1] == 2 and i + 4 < len(values):
                state[which] = tuple(values[i + 2:i + 5])
                i += 4
            elif values[i + 1] == 5 and i + 2 < len(values):
                state[which] = colour_256(values[i + 2])
                i += 2
        i += 1


def parse(text):
    """The pane as rows of cells (character, foreground, background)."""
    rows = []
    for line in text.split('\n'):
        state = [DEFAULT_FG, DEFAULT_BG, False]
        cells, i = [], 0
        while i < len(line):
            if line[i] == '\x1b' and line[i + 1:i + 2] == '[':
                end = i + 2
                while end < len(line) and not ('@' <= line[end] <= '~'):
                    end += 1
                if end < len(line) and line[end] == 'm':
                    apply_sgr(line[i + 2:end], state)
                i = end + 1
                continue
            fg, bg = (state[1], state[0]) if state[2] else (state[0], state[1])
            cells.append((line[i], fg, bg))
            i += 1
        rows.append(cells)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def cell_pixels(char, fg, bg, y):
    """The colours of pixel row y of a cell, left to right."""
    if char == '\u2580':
        return [fg if y < CELL_H // 2 else bg] * CELL_W
    if char == '\u2584':
        return [bg if y < CELL_H // 2 else fg] * CELL_W
    if char == '\u2588':
        return [fg] * CELL_W
    if char == ' ':
        return [bg] * CELL_W
    inside = 4 <= y < CELL_H - 4
    return [fg if inside and 1 <= x < CELL_W - 1 else bg for x in range(CELL_W)]


def write_png(path, width, height, rows_of_pixels):
    raw = b''.join(b'\0' + bytes(c for pixel in row for c in pixel) for row in rows_of_pixels)
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as out:
        out.write(png)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().split('\n\n')[1])
    with open(sys.argv[1], encoding='utf-8') as capture:
        rows = parse(capture.read().rstrip('\n'))
    columns = max([len(r) for r in rows] + [int(sys.argv[3]) if len(sys.argv) == 4 else 0])
    pixels = []
    for cells in rows:
        cells = cells + [(' ', DEFAULT_FG, DEFAULT_BG)] * (columns - len(cells))
        for y in range(CELL_H):
            pixels.append([p for cell in cells for p in cell_pixels(*cell, y)])
    write_png(sys.argv[2], columns * CELL_W, len(rows) * CELL_H, pixels)


if __name__ == '__main__':
    main()
