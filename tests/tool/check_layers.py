#!/usr/bin/env python3
"""The vorn tool's folders are layers: a file includes from its own folder
and the folders below it, never from one above, and names every header of
the tool by its folder ("account/settings.h").

    check_layers.py TOOL_DIR LAYER...

The layers come lowest first; files directly in TOOL_DIR (main.cpp) sit on
top of them all. A folder with sources that is no layer, an include that
runs upward and an include of the tool's own that hides its folder each fail
the check with a line naming the file."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PUBLIC = {"vorn.h"}  # the plug-in's public header, beside every layer
SOURCES = (".cpp", ".h")


def main(tool_dir, layers):
    rank = {name: i for i, name in enumerate(layers)}
    top = len(layers)
    faults = []
    for entry in sorted(os.listdir(tool_dir)):
        path = os.path.join(tool_dir, entry)
        if os.path.isdir(path) and entry not in rank:
            if any(f.endswith(SOURCES) for _, _, files in os.walk(path) for f in files):
                faults.append("%s/ holds sources but is no layer of %s" % (entry, " < ".join(layers)))
    for folder, _, files in sorted(os.walk(tool_dir)):
        layer = os.path.relpath(folder, tool_dir).split(os.sep)[0]
        own = top if layer == "." else rank.get(layer)
        if own is None:
            continue
        for name in sorted(f for f in files if f.endswith(SOURCES)):
            shown = os.path.relpath(os.path.join(folder, name), tool_dir)
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                if header in PUBLIC:
                    continue
                named = header.split("/")[0]
                if "/" not in header or named not in rank:
                    faults.append("%s includes \"%s\": name the tool's headers by their folder" % (shown, header))
                elif rank[named] > own:
                    faults.append("%s includes \"%s\": %s/ lies above %s/" % (shown, header, named, layer))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("every include of %s stays in its layer or goes down (%s)" % (tool_dir, " < ".join(layers)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
