#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""README.md is the front door, not the reference: at most 300 lines (the reference is in the man
pages, the architecture and the figures in docs/), and every file it links to and every man page
it names exists.

Usage: check_readme.py SOURCE_DIR. Prints each fault and exits 1; exits 0 when there is none.
"""
import os
import re
import sys

README_LIMIT = 300  # lines: issue 31 wants the README at most about 250, never over 300
LINK = re.compile(r"\]\(([^)#:]+)\)")  # a Markdown link or image to a file of the tree
MAN_PAGE = re.compile(r"\b(veltrano[a-z-]*)\(1\)")


def faults(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    count = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
    if count > README_LIMIT:
        yield (f"README.md has {count} lines, more than {README_LIMIT}: move the reference into "
               "the man page of its program (man/*.md) or into docs/")
    for path in sorted(set(LINK.findall(text))):
        if not os.path.exists(os.path.join(root, path)):
            yield f"README.md links to {path}, which does not exist"
    for program in sorted(set(MAN_PAGE.findall(text))):
        if not os.path.exists(os.path.join(root, "man", f"{program}.1.md")):
            yield f"README.md names {program}(1), but man/{program}.1.md does not exist"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check_readme.py SOURCE_DIR\n")
        return 2
    found = list(faults(argv[1]))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
