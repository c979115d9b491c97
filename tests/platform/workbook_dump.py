#!/usr/bin/env python3
"""Reads a workbook with openpyxl (an independent reader) and prints what the
workbook tests check, as JSON: cells with type, value and style, merged
ranges, row heights, column widths; plus the picture anchors and raw sheet
XML straight from the archive."""
import datetime
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

XDR = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"


def value(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    return v


def main(path):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": [], "anchors": {}, "parts": {}}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                cells[c.coordinate] = {
                    "type": c.data_type, "value": value(c.value), "fmt": c.number_format,
                    "italic": bool(c.font.i), "bold": bool(c.font.b), "wrap": bool(c.alignment.wrap_text),
                    "halign": c.alignment.horizontal, "bottom": c.border.bottom.style if c.border.bottom else None,
                }
        out["sheets"].append({
            "name": ws.title, "cells": cells,
            "merged": sorted(str(m) for m in ws.merged_cells.ranges),
            "heights": {str(r): d.height for r, d in ws.row_dimensions.items() if d.height},
            "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
            "max_row": ws.max_row,
        })
    with zipfile.ZipFile(path) as z:
        for n in z.namelist():
            if n.startswith("xl/drawings/") and n.endswith(".xml"):
                root = ET.fromstring(z.read(n))
                anchors = []
                for a in root:
                    f = a.find(XDR + "from")
                    ext = a.find(XDR + "ext")
                    # The picture's own size, whatever kind of anchor holds it.
                    xfrm = a.find(XDR + "pic/" + XDR + "spPr/" + A + "xfrm/" + A + "ext")
                    anchors.append({"kind": a.tag.replace(XDR, ""), "col": int(f.find(XDR + "col").text),
                                    "row": int(f.find(XDR + "row").text),
                                    "cx": int(ext.get("cx")) if ext is not None else None,
                                    "cy": int(ext.get("cy")) if ext is not None else None,
                                    "pic_cx": int(xfrm.get("cx")) if xfrm is not None else None,
                                    "pic_cy": int(xfrm.get("cy")) if xfrm is not None else None})
                out["anchors"][n] = anchors
            if (n.startswith(("xl/worksheets/", "xl/charts/")) and n.endswith(".xml")) or n == "xl/workbook.xml":
                out["parts"][n] = z.read(n).decode("utf-8")
        out["names"] = z.namelist()
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
