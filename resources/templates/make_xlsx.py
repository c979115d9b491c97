#!/usr/bin/env python3
"""Zips a workbook kept as XML sources into an .xlsx.

Usage: make_xlsx.py <source folder> <output.xlsx>

The placeholder pictures the template needs (listed in PICTURES) are drawn
here as plain PNG files, so the repository holds only text."""
import os
import struct
import sys
import zipfile
import zlib

# media name -> (width, height): a light frame the report replaces.
PICTURES = {"xl/media/chart.png": (400, 300), "xl/media/spectrum.png": (400, 200)}


def png(width, height):
    rows = []
    for y in range(height):
        edge = y < 2 or y >= height - 2
        row = bytearray(b"\x00")
        for x in range(width):
            v = 0x99 if edge or x < 2 or x >= width - 2 else 0xEE
            row += bytes((v, v, v))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def main(src, out):
    names = []
    for base, _dirs, files in os.walk(src):
        for f in files:
            names.append(os.path.relpath(os.path.join(base, f), src).replace(os.sep, "/"))
    # The content types first, as spreadsheet programs write them.
    names.sort(key=lambda n: (n != "[Content_Types].xml", n))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for n in names:
            z.write(os.path.join(src, n), n)
        for n, (w, h) in PICTURES.items():
            if n not in names:
                z.writestr(n, png(w, h))
    os.replace(tmp, out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
