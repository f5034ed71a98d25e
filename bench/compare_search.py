#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times whole searches through the real window (bench/window_search) side by
side with find and grep on the same tree, and prints medians and ratios.
With --cli, the command-line companion runs the same searches as well.

    bench/compare_search.py --harness build/bench/window_search --root /work/bench-tree \
        [--cli build/bin/dateisuche-cli]

Scenarios:
  name      window: Memo1 = MASK
            cli:    dateisuche-cli -q --include MASK ROOT
            find ROOT -name MASK -printf '%p|%s|%T@\\n'
  content   window: Edit2 = NEEDLE, "Groß- Kleinschreibung" ticked
            cli:    dateisuche-cli -q --contains NEEDLE --case-sensitive ROOT
            grep -rlF NEEDLE ROOT
  nocase    window: Edit2 = needle in lower case, not ticked
            cli:    dateisuche-cli -q --contains needle ROOT
            grep -rliF needle ROOT

Each command runs once to warm the cache and to check that the window and the
tool find the same files; then every round runs all commands in a shuffled
order. Times are wall-clock times of whole processes; the window's own search
time (click to end of walk) is given as well, since the process also starts
Qt and builds the window.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start, proc


def harness_ms(proc):
    for field in proc.stdout.decode().split():
        if field.startswith("ms="):
            return int(field[3:]) / 1000.0
    raise RuntimeError("no search time in: %r" % proc.stdout)


def paths_of(output, separator=None):
    lines = [l for l in output.split(b"\n") if l]
    if separator:
        lines = [l.split(separator)[0] for l in lines]
    return set(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--harness", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--mask", default="*.log")
    ap.add_argument("--needle", default="Zaunkoenig7319")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", choices=["name", "content", "nocase"], action="append")
    ap.add_argument("--cli", help="dateisuche-cli, run side by side with the window")
    ap.add_argument("--slow-pumps", action="store_true",
                    help="let the window handle events once a second (see window_search)")
    args = ap.parse_args()

    root = os.path.abspath(args.root)
    out = "/tmp/window_search.rows"
    h = os.path.abspath(args.harness)
    extra = ["--slow-pumps"] if args.slow_pumps else []
    scenarios = {
        "name": ([h, "--root", root, "--include", args.mask] + extra,
                 ["find", root, "-name", args.mask, "-printf", "%p|%s|%T@\n"], b"|"),
        "content": ([h, "--root", root, "--text", args.needle, "--case"] + extra,
                    ["grep", "-rlF", args.needle, root], None),
        "nocase": ([h, "--root", root, "--text", args.needle.lower()] + extra,
                   ["grep", "-rliF", args.needle.lower(), root], None),
    }
    chosen = args.only or list(scenarios)
    cli = os.path.abspath(args.cli) if args.cli else None
    cli_commands = {
        "name": [cli, "-q", "--include", args.mask, root],
        "content": [cli, "-q", "--contains", args.needle, "--case-sensitive", root],
        "nocase": [cli, "-q", "--contains", args.needle.lower(), root],
    }
    kinds = ("window", "tool", "cli") if cli else ("window", "tool")

    print("load average before:", os.getloadavg())
    for name in chosen:
        window, tool, sep = scenarios[name]
        _, wp = run(window + ["--out", out])
        _, tp = run(tool)
        with open(out, "rb") as f:
            found = paths_of(f.read())
        expected = paths_of(tp.stdout, sep)
        if wp.returncode != 0 or found != expected:
            print("%s: the window and %s disagree: %d vs %d files"
                  % (name, tool[0], len(found), len(expected)))
            return 1
        if cli:
            _, cp = run(cli_commands[name])
            by_cli = paths_of(cp.stdout, b"|")
            if cp.returncode != 0 or by_cli != expected:
                print("%s: dateisuche-cli and %s disagree: %d vs %d files"
                      % (name, tool[0], len(by_cli), len(expected)))
                return 1
        print("%s: %s find %d files" % (name, "all" if cli else "both", len(found)))

    times = {(name, kind): [] for name in chosen for kind in kinds + ("search",)}
    rng = random.Random(args.seed)
    for _ in range(args.rounds):
        jobs = [(name, kind) for name in chosen for kind in kinds]
        rng.shuffle(jobs)
        for name, kind in jobs:
            window, tool, _ = scenarios[name]
            if kind == "window":
                wall, proc = run(window)
                times[(name, "window")].append(wall)
                times[(name, "search")].append(harness_ms(proc))
            elif kind == "cli":
                wall, _ = run(cli_commands[name])
                times[(name, "cli")].append(wall)
            else:
                wall, _ = run(tool)
                times[(name, "tool")].append(wall)
    print("load average after:", os.getloadavg())

    print("\nmedians of %d rounds (seconds)" % args.rounds)
    print("%-8s %10s %10s %10s %14s %14s" % ("", "tool", "window", "search",
                                             "window/tool", "search/tool")
          + (" %10s %10s" % ("cli", "cli/tool") if cli else ""))
    for name in chosen:
        tool = statistics.median(times[(name, "tool")])
        window = statistics.median(times[(name, "window")])
        search = statistics.median(times[(name, "search")])
        line = ("%-8s %10.3f %10.3f %10.3f %14.2f %14.2f"
                % (name, tool, window, search, window / tool, search / tool))
        if cli:
            by_cli = statistics.median(times[(name, "cli")])
            line += " %10.3f %10.2f" % (by_cli, by_cli / tool)
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
