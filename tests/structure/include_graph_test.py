#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/check-include-graph on copies of the tree's src/, each with one include planted that
breaks a layer rule: the check fails and names the include and the rule it breaks.

Usage: include_graph_test.py REPOSITORY
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")
SCRIPT = os.path.join(REPOSITORY, "scripts", "check-include-graph")

# (what is planted, the including file, the included one, a line the check must say). Either
# file is made when the tree has none of that name, so that the cases hold as files move.
PLANTED = [
    ("platform including a program's room", "platform/process/clock.h", "apps/monitor/texts.h",
     "src/platform/process/clock.h includes apps/monitor/texts.h: "
     "platform/process may not include apps/monitor"),
    # No cycle closes here (text includes nothing): the layer rule alone finds it.
    ("core including a base utility", "core/line_code.h", "text/utf8.h",
     "src/core/line_code.h includes text/utf8.h: core may not include text"),
    ("one program's room including another's", "apps/serve/board.h", "apps/monitor/texts.h",
     "src/apps/serve/board.h includes apps/monitor/texts.h: "
     "apps/serve may not include apps/monitor"),
    ("a source including a sink", "sources/planted.h", "sinks/planted.h",
     "src/sources/planted.h includes sinks/planted.h: sources may not include sinks"),
    ("the drawing reaching a device", "diagram/planted.h", "platform/ports/planted.h",
     "src/diagram/planted.h includes platform/ports/planted.h: "
     "diagram may not include platform/ports"),
    ("the engine including a sink", "engine/limits.cpp", "sinks/planted.h",
     "src/engine/limits.cpp includes sinks/planted.h: engine may not include sinks"),
    ("a known violation from where it is not named", "platform/files/line_input.h",
     "decode/e1/span.h",
     "src/platform/files/line_input.h includes decode/e1/span.h: "
     "platform/files may not include decode"),
    ("a folder of no layer", "widgets/widget.h", "core/line_code.h",
     "src/widgets/widget.h: no layer of LAYERS"),
]


def run(repository):
    done = subprocess.run([sys.executable, SCRIPT, repository], capture_output=True, text=True,
                          check=False)
    return done.returncode, done.stdout + done.stderr


class IncludeGraphTest(unittest.TestCase):
    def test_the_tree_keeps_every_rule(self):
        status, said = run(REPOSITORY)
        self.assertEqual(status, 0, said)
        self.assertIn("every layer rule kept", said)

    def test_a_planted_include_fails_naming_its_rule(self):
        for name, including, included, expected in PLANTED:
            with self.subTest(name), tempfile.TemporaryDirectory() as copy:
                src = os.path.join(copy, "src")
                shutil.copytree(os.path.join(REPOSITORY, "src"), src)
                for path in (including, included):
                    os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
                    open(os.path.join(src, path), "a", encoding="utf-8").close()
                with open(os.path.join(src, including), "a", encoding="utf-8") as source:
                    source.write(f'\n#include "{included}"\n')
                status, said = run(copy)
                self.assertEqual(status, 1, said)
                self.assertIn(expected, said)
                # The tree's own includes pass as they did: the planted one is all that is said.
                broken = [line for line in said.splitlines() if " may not include " in line]
                self.assertLessEqual(len(broken), 1, said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
