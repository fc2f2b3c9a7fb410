#!/usr/bin/env python3
"""Screens for the benchmarks, written for this project, deterministic:

  python3 bench/screens.py art BYTES     BBS art: a collection of screens as
                                         drawing programs save them
  python3 bench/screens.py dense BYTES   one sequence-dense screen, again and again

The art is what a board's screens look like: code page 437 blocks and
shades in dense colour (a change every few characters, the intensity going
on and off), box-drawing frames around titles and text, blank stretches
written as cursor moves, rows placed with the cursor now and then, the
screen cleared at each new one, and rows that fill all 80 columns and wrap
there instead of ending in CR LF. No @-codes and no Ctrl-Z: what the door
sends is the file as it is.

The dense screen: a colour change every two or three characters, the cursor
moved forward now and then, every row placed, the screen cleared every 25
rows; it never reaches the right edge.
"""
import random
import sys

BLOCKS = [0xDB, 0xDC, 0xDF, 0xDD, 0xDE]
SHADES = [0xB0, 0xB1, 0xB2]
LETTERS = b"abcdefghijklmnopqrstuvwxyz"


def sgr(r, bright_only=False):
    fg = r.randint(30, 37)
    kind = r.random()
    if bright_only or kind < 0.3:
        return b"\x1b[%d;%dm" % (r.randint(0, 1), fg)
    if kind < 0.6:
        return b"\x1b[0;%d;%d;%dm" % (r.choice((1, 1, 5)), fg, r.randint(40, 47))
    if kind < 0.85:
        return b"\x1b[%dm" % fg
    return b"\x1b[%dm" % r.randint(40, 47)


def logo_row(r, width):
    """Blocks and shades in runs of one to eight, a colour change between most."""
    out, col = bytearray(), 0
    while col < width:
        if r.random() < 0.12:
            n = min(r.randint(1, 12), width - col)
            out += b"\x1b[%dC" % n
            col += n
            continue
        if r.random() < 0.7:
            out += sgr(r)
        n = min(r.randint(1, 8), width - col)
        out += bytes([r.choice(BLOCKS + SHADES)]) * n
        col += n
    return out


def frame(r, width, lines):
    """A box around a title and lines of text."""
    rows = []  # (bytes, columns drawn)
    inner = width - 2
    title = bytes(r.choice(LETTERS) for _ in range(r.randint(6, 20))).upper()
    left = (inner - len(title) - 2) // 2
    rows.append((sgr(r, True) + b"\xc9" + b"\xcd" * left + b"\xb5" + sgr(r, True) + title + sgr(r, True) + b"\xc6" +
                 b"\xcd" * (inner - left - len(title) - 2) + b"\xbb", width))
    for _ in range(lines):
        words = bytearray()
        while len(words) < inner - 12:
            words += bytes(r.choice(LETTERS) for _ in range(r.randint(2, 9))) + b" "
        words = bytes(words[: inner - 2]).ljust(inner - 2)
        rows.append((sgr(r, True) + b"\xba " + sgr(r) + words + sgr(r, True) + b" \xba", width))
    rows.append((b"\xc8" + b"\xcd" * inner + b"\xbc", width))
    return rows


def screen(r):
    out = bytearray(b"\x1b[0m\x1b[2J")
    rows = []
    for _ in range(r.randint(2, 12)):
        what = r.random()
        if what < 0.55:
            rows += [(logo_row(r, 80), 80) for _ in range(r.randint(3, 14))]
        elif what < 0.85:
            rows += frame(r, r.choice((80, 80, 60, 40)), r.randint(2, 10))
        else:
            rows += [(b"\x1b[0m" + b"\xc4" * 80, 80)]
    for row, columns in rows:
        if r.random() < 0.05:
            out += b"\x1b[%d;%dH" % (r.randint(1, 24), r.randint(1, 40))
        out += row
        # A row that fills its 80 columns wraps there (saved with no line
        # end), most end with CR LF.
        out += b"" if (columns == 80 and r.random() < 0.3) else b"\r\n"
    out += b"\x1b[0m"
    return out


def art(size):
    r = random.Random(437)
    out = bytearray()
    while len(out) < size:
        out += screen(r)
    return bytes(out[:size])


def dense(size):
    r = random.Random(25)
    out = bytearray()
    row = 0
    while len(out) < size:
        if row % 25 == 0:
            out += b"\x1b[2J"
        out += b"\x1b[%d;%dH" % (row % 24 + 1, 1 + row % 3)
        col = 0
        while col < 76:
            if r.random() < 0.1:
                n = r.randint(1, 4)
                out += b"\x1b[%dC" % n
                col += n
                continue
            out += sgr(r)
            n = r.randint(2, 3)
            out += bytes(r.choice(BLOCKS + SHADES + [0x20, 0x61]) for _ in range(n))
            col += n
        out += b"\r\n"
        row += 1
    return bytes(out[:size])


if __name__ == "__main__":
    kind, size = sys.argv[1], int(sys.argv[2])
    sys.stdout.buffer.write({"art": art, "dense": dense}[kind](size))
