#!/usr/bin/env python3
"""Joins the catalogue fragments of resources/i18n/ into the one catalogue
"Corvantilex_Languages.i18n" that the program loads next to its executable.

Fragment format (UTF-8 JSON): {"cultures": [...] (only in _cultures.json),
"texts": {"English source": {"de": "German text"}, ...}}.
A source text listed in two fragments must carry the same translations."""
import json
import sys


def main(out_path, fragments):
    cultures = None
    texts = {}
    for path in sorted(fragments):
        with open(path, encoding="utf-8") as f:
            frag = json.load(f)
        if "cultures" in frag:
            cultures = frag["cultures"]
        for src, tr in frag.get("texts", {}).items():
            if src in texts and texts[src] != tr:
                sys.exit(f"{path}: conflicting translation for {src!r}")
            texts[src] = tr
    if cultures is None:
        sys.exit("no fragment lists the cultures")
    data = {"cultures": cultures, "texts": dict(sorted(texts.items()))}
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
    import os
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
