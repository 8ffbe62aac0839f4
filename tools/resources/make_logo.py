#!/usr/bin/env python3
"""Draws the maker's wordmark into resources/logo.png.

A white "QUORVANE" on transparency, 625 x 51 pixels, 8-bit RGBA, built from a
small block font. The file is padded to exactly 5934 bytes with a tEXt chunk,
the size the plug-in embeds.
"""
import pathlib
import struct
import zlib

WIDTH, HEIGHT, FILE_SIZE = 625, 51, 5934

GLYPHS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10101", "10011", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}

CELL_W, CELL_H, GAP = 11, 7, 26


def draw(text):
    alpha = [[0] * WIDTH for _ in range(HEIGHT)]
    glyph_w = 5 * CELL_W
    total = len(text) * glyph_w + (len(text) - 1) * GAP
    x0 = (WIDTH - total) // 2
    y0 = (HEIGHT - 7 * CELL_H) // 2
    for n, ch in enumerate(text):
        gx = x0 + n * (glyph_w + GAP)
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for y in range(y0 + row * CELL_H, y0 + (row + 1) * CELL_H):
                        for x in range(gx + col * CELL_W, gx + (col + 1) * CELL_W):
                            alpha[y][x] = 255
    return alpha


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(alpha):
    raw = b"".join(b"\x00" + b"".join(bytes((255, 255, 255, a)) for a in row) for row in alpha)
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    idat = chunk(b"IDAT", zlib.compress(raw, 9))
    end = chunk(b"IEND", b"")
    keyword = b"Comment\x00"
    padding = FILE_SIZE - len(head) - len(idat) - len(end) - 12 - len(keyword)
    if padding < 0:
        raise SystemExit("logo does not fit in %d bytes" % FILE_SIZE)
    text = chunk(b"tEXt", keyword + b" " * padding)
    return head + text + idat + end


def main():
    out = pathlib.Path(__file__).resolve().parents[2] / "resources" / "logo.png"
    data = png(draw("QUORVANE"))
    assert len(data) == FILE_SIZE
    out.write_bytes(data)


if __name__ == "__main__":
    main()
