#!/usr/bin/env python3
"""Zips a workbook kept as XML sources into an .xlsx.

Usage: make_xlsx.py <source folder> <output.xlsx> [<translation.json>]

The placeholder pictures the template needs (listed in PICTURES) are drawn
here as plain PNG files, so the repository holds only text.

A translation (JSON: "sheets" and "strings", each a map from the English
text to the translated one) gives the same workbook in another language:
the sheet names and the shared strings are replaced, the placeholders ("$...")
are never touched."""
import json
import os
import re
import struct
import sys
import zipfile
import zlib
from xml.sax.saxutils import escape, unescape

# media name -> (width, height): a light frame the report replaces.
PICTURES = {"xl/media/chart.png": (960, 540), "xl/media/spectrum.png": (960, 440)}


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


def translated(name, data, translation):
    """The part's bytes with the translation applied (other parts unchanged)."""
    if not translation:
        return data
    text = data.decode("utf-8")
    if name == "xl/sharedStrings.xml":
        strings = translation.get("strings", {})

        def swap(m):
            source = unescape(m.group(2))
            if source.startswith("$"):
                return m.group(0)
            return m.group(1) + escape(strings.get(source, source)) + m.group(3)

        text = re.sub(r"(<t[^>]*>)(.*?)(</t>)", swap, text, flags=re.S)
    elif name == "xl/workbook.xml":
        sheets = translation.get("sheets", {})
        text = re.sub(r'(<sheet name=")([^"]*)(")',
                      lambda m: m.group(1) + escape(sheets.get(unescape(m.group(2)), unescape(m.group(2))),
                                                    {'"': "&quot;"}) + m.group(3), text)
    return text.encode("utf-8")


def main(src, out, translation_file=None):
    translation = None
    if translation_file:
        with open(translation_file, encoding="utf-8") as f:
            translation = json.load(f)
    names = []
    for base, _dirs, files in os.walk(src):
        for f in files:
            names.append(os.path.relpath(os.path.join(base, f), src).replace(os.sep, "/"))
    # The content types first, as spreadsheet programs write them.
    names.sort(key=lambda n: (n != "[Content_Types].xml", n))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for n in names:
            with open(os.path.join(src, n), "rb") as f:
                z.writestr(n, translated(n, f.read(), translation))
        for n, (w, h) in PICTURES.items():
            if n not in names:
                z.writestr(n, png(w, h))
    os.replace(tmp, out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
