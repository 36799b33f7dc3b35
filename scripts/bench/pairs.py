"""Whole-process timing of a command against an anchor command.

Each pair runs both commands once, the order alternating from pair to pair
so that neither always runs first; time is wall-clock time, memory the
child's peak resident set (from /usr/bin/time, since a child forked from
this script would count the script's own pages). Ratios are ours / anchor within a
pair. The machine's load average is printed with the figures, since other
work on the machine moves them.
"""

import os
import statistics
import subprocess
import tempfile
import time


def run(command, stdout=None, env=None):
    """Runs `command` (a list); returns (seconds, peak resident MiB)."""
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    with tempfile.NamedTemporaryFile("r") as peak:
        try:
            start = time.perf_counter()
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command, stdout=out,
                                  stderr=subprocess.PIPE, env=env)
            seconds = time.perf_counter() - start
        finally:
            if stdout:
                out.close()
        if done.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(command), done.returncode,
                                                       done.stderr.decode(errors="replace").strip()))
        kib = int(peak.read().strip().splitlines()[-1])
    return seconds, kib / 1024.0


def load():
    return "load average %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (os.cpu_count(),))


def spread(values):
    return min(values), statistics.median(values), max(values)


def pairs(name, ours, anchor, count=7, prepare=None):
    """Runs `count` interleaved pairs. `ours` and `anchor` are functions
    returning (seconds, MiB); `prepare`, if given, runs before each command.
    Prints and returns the per-pair figures."""
    rows = []
    load_before = load()
    for i in range(count):
        order = [("ours", ours), ("anchor", anchor)]
        if i % 2:
            order.reverse()
        figures = {}
        for which, command in order:
            if prepare:
                prepare()
            figures[which] = command()
        rows.append(figures)
    t_ratio = [r["ours"][0] / r["anchor"][0] for r in rows]
    m_ratio = [r["ours"][1] / r["anchor"][1] for r in rows]
    print("%s: %d interleaved pairs; %s before, %s after" % (name, count, load_before, load()))
    for label, values, unit in (
        ("ours time", [r["ours"][0] for r in rows], "s"),
        ("anchor time", [r["anchor"][0] for r in rows], "s"),
        ("time ratio", t_ratio, ""),
        ("ours peak", [r["ours"][1] for r in rows], "MiB"),
        ("anchor peak", [r["anchor"][1] for r in rows], "MiB"),
        ("peak ratio", m_ratio, ""),
    ):
        print("  %-12s min %8.3f  median %8.3f  max %8.3f %s" % ((label,) + spread(values) + (unit,)))
    return rows
