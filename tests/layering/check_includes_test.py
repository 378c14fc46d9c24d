#!/usr/bin/env python3
"""Runs scripts/check-includes on small trees: a sound one passes; each fault fails with its
own message."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def run(files, targets, folders=("low", "high")):
    with tempfile.TemporaryDirectory() as root:
        build = os.path.join(root, "build")
        os.makedirs(build)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        with open(os.path.join(build, "layering.txt"), "w") as f:
            f.write("folders %s\n\n" % ";".join(folders))
            for name, (folder, sources, links, public) in targets.items():
                f.write("target %s\ntype STATIC_LIBRARY\ndir %s\nsources %s\nlinks %s\npublic %s\n\n"
                        % (name, os.path.join(root, folder), ";".join(sources), ";".join(links), ";".join(public)))
        done = subprocess.run([sys.executable, CHECK, build, root], capture_output=True, text=True)
        return done.returncode, done.stdout


BASE = {
    "low/Low.h": "#pragma once\n",
    "low/Low.cpp": '#include "low/Low.h"\n',
    "high/High.h": '#pragma once\n#include "low/Low.h"\n',
    "high/High.cpp": '#include "high/High.h"\n',
}
SOUND = {"low": ("low", ["Low.cpp"], [], []), "high": ("high", ["High.cpp"], ["low"], ["low"])}

CASES = [
    ("sound tree", BASE, SOUND, ("low", "high"), 0, "every include follows"),
    ("wrong-way include", dict(BASE, **{"low/Low.cpp": '#include "high/High.h"\n'}), SOUND, ("low", "high"), 1,
     'low includes "high/High.h" of high, which it does not link'),
    ("link against the build order", BASE, SOUND, ("high", "low"), 1, "high links low, whose folder builds after its own"),
    ("unused link", dict(BASE, **{"high/High.h": "#pragma once\n"}), SOUND, ("low", "high"), 1,
     "high links low but includes nothing of it"),
    ("link cycle", BASE, dict(SOUND, low=("low", ["Low.cpp"], ["high"], [])), ("low", "high"), 1, "link cycle"),
]

failures = 0
for name, files, targets, folders, code, expected in CASES:
    rc, out = run(files, targets, folders)
    if rc != code or expected not in out:
        failures += 1
        print("FAIL %s: exit %d\n%s" % (name, rc, out))
    else:
        print("ok   %s" % name)
sys.exit(1 if failures else 0)
