#!/usr/bin/env python3
"""The harvest of one listing page done the plain way in Python, as a yardstick for the C++ core.

The same work as the program's run: find the list's start and end markers in the page bytes
(ignoring ASCII case, never on the trail byte of a two-byte character), decode the section from
GBK, collect group 1 of every match of the title, date and link patterns (ignore case, multiline)
and pair them into rows of (number, title, date, site root + link).

  harvest_peer.py core PAGE_FILE REPEATS START END TITLE DATE LINK
      runs the core REPEATS times on the page and prints "<rows> <seconds per run>", the time
      being the process's CPU time of the core alone.
  harvest_peer.py fetch URL SITE_ROOT START END TITLE DATE LINK
      downloads URL and prints one line per row, as `activity-harvester-cli harvest N` does.
Markers and patterns are given in UTF-8.
"""

import re
import sys
import time
import urllib.request

FLAGS = re.IGNORECASE | re.MULTILINE


def find_on_boundary(folded, sought, start):
    """First offset of sought at or after start that begins a character, or -1."""
    boundary = start
    found = folded.find(sought, start)
    while found != -1:
        # Bytes of 0x80 and above before the candidate pair up into characters.
        run = found
        while run > boundary and folded[run - 1] >= 0x80:
            run -= 1
        if (found - run) % 2 == 0:
            return found
        boundary = found + 1
        found = folded.find(sought, found + 1)
    return -1


def cut_section(page, start_marker, end_marker):
    folded = page.lower()  # bytes.lower folds ASCII letters only
    start = find_on_boundary(folded, start_marker.lower(), 0)
    if start < 0:
        return b""
    after = start + len(start_marker)
    end = find_on_boundary(folded, end_marker.lower(), after)
    return page[after:end] if end >= 0 else b""


def harvest(page, site_root, rule):
    start_marker, end_marker, title, date, link = rule
    page = page.split(b"\0", 1)[0]
    section = cut_section(page, start_marker, end_marker).decode("gbk", errors="replace")
    titles = [m.group(1) or "" for m in re.finditer(title, section, FLAGS)]
    dates = [m.group(1) or "" for m in re.finditer(date, section, FLAGS)]
    links = [m.group(1) or "" for m in re.finditer(link, section, FLAGS)]
    return [
        (
            str(i + 1),
            text,
            dates[i] if i < len(dates) else "",
            site_root + (links[i] if i < len(links) else ""),
        )
        for i, text in enumerate(titles)
    ]


def rule_from(args):
    start, end, title, date, link = args
    return (start.encode("gbk"), end.encode("gbk"), title, date, link)


def main(argv):
    if len(argv) == 9 and argv[1] == "core":
        with open(argv[2], "rb") as file:
            page = file.read()
        repeats = int(argv[3])
        rule = rule_from(argv[4:9])
        rows = []
        began = time.process_time()
        for _ in range(repeats):
            rows = harvest(page, "", rule)
        took = (time.process_time() - began) / repeats
        print(len(rows), f"{took:.6f}")
        return 0
    if len(argv) == 9 and argv[1] == "fetch":
        with urllib.request.urlopen(argv[2]) as response:
            page = response.read()
        rows = harvest(page, argv[3], rule_from(argv[4:9]))
        controls = {c: " " for c in list(range(0x20)) + [0x7F]}
        out = sys.stdout
        for row in rows:
            out.write("\t".join(field.translate(controls) for field in row) + "\n")
        return 0 if rows else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
