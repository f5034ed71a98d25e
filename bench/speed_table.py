#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every search of the speed table side by side with its reference
(find, grep) in the same shuffled rounds, checks that all of them find the
same files, and prints medians of the per-round ratios; then runs the row
benchmarks. bench/run.sh builds what this needs and calls it.

    bench/speed_table.py --build build-rel --root /work/bench-tree --big /work/bench-tree-big

Commands (ROOT the tree, BIG the folder of large files, N the needle):
  find      find ROOT -type f -name MASK -printf '%p|%s|%T@\\n'
  grep      grep -rlF N ROOT             grep -rliF n ROOT (n in lower case)
  grep-big  grep -rlF N BIG
  cli-*     dateisuche-cli -q ... the same search (cli-*-j1 with -j1)
  window-*  bench/window_search ... the same search through the window
            offscreen, rows included; its ratio takes the time from the click
            to the end of the walk (the window's start-up is measured apart);
            the whole process is shown for reference
  startup   bench/window_search --startup: process start to the shown window
  read-big  bench/read_floor BIG: reads every file to its end and searches
            nothing, the floor of a search that reads
  cli-re    dateisuche-cli --regex with a pattern every match of which holds a
            literal (N's letters, then \\d+ and its last digit), with case and
            without (cli-rei); cli-re-free one without such a literal
            ([A-Z][a-z]+[0-9]{4}); grep -rlP the same (grep-re, grep-rei,
            grep-re-free) checks their hits
  cli-word  dateisuche-cli -w: N as a whole word (grep -rlwF is run beside
            it but not compared: grep counts only alphabetic combining marks
            as word characters, rg and the companion every mark, which
            differs in a binary file of the tree)
  cli-lines dateisuche-cli --matches: the lines of N (grep -rnHF checks them)
  cli-ctx   the same with -C 2: two lines of context around each (grep -rnHF -C 2
            checks them)
  rg        rg -lF --no-ignore N ROOT     rg -ilF --no-ignore n ROOT (rgi)
  rg-re     rg -l --no-ignore with the patterns of cli-re (rg-rei, rg-re-free)
  rg-lines  rg -n -H --no-heading --no-ignore -F N ROOT (rg-ctx: with -C 2)
  rg-big    rg -lF --no-ignore N BIG
  fd        fdfind --no-ignore -t f -g MASK ROOT
            (each at its default thread count; they skip hidden files, and rg
            binary ones, so their hits are only counted, not compared)
  base-*    with --baseline OLD-BUILD: the same searches by an older build,
            to show that a change made nothing slower

--cold drops the page cache (as root) before every run of every command;
--only NAME,... runs just those commands.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

from compare_search import paths_of

TARGETS = [
    # (label, numerator, denominator, target)
    ("companion name / find", "cli-name", "find", 0.75),
    ("companion content / grep -rlF", "cli-case", "grep", 0.95),
    ("companion no case / grep -rliF", "cli-nocase", "grepi", 0.95),
    ("companion no case / companion case", "cli-nocase", "cli-case", 1.1),
    ("companion big files / grep -rlF", "cli-big", "grep-big", 0.6),
    # no goal: what reading alone costs, the floor of any reading search
    ("reading alone (big) / grep -rlF", "read-big", "grep-big", None),
    # The window's searches from the click to the end of the walk, rows
    # included, against the whole companion process (its start included):
    # the window's own start-up has a row of its own.
    ("window name / companion", "window-name:search", "cli-name", 1.15),
    ("window content / companion", "window-case:search", "cli-case", 1.15),
    ("window no case / companion", "window-nocase:search", "cli-nocase", 1.15),
    # For reference: the whole window process, start-up and close included.
    ("  whole window process, name", "window-name", "cli-name", None),
    ("  whole window process, content", "window-case", "cli-case", None),
    ("  whole window process, no case", "window-nocase", "cli-nocase", None),
    # Patterns, whole words and matching lines.
    ("companion pattern / rg -l", "cli-re", "rg-re", 1.0),
    ("companion pattern no case / rg -il", "cli-rei", "rg-rei", 1.0),
    ("companion pattern, no literal / rg -l", "cli-re-free", "rg-re-free", 1.5),
    ("companion whole word / literal", "cli-word", "cli-case", 1.05),
    ("companion --matches / rg -nH -F", "cli-lines", "rg-lines", 1.0),
    ("companion --matches -C 2 / rg -C 2", "cli-ctx", "rg-ctx", 1.0),
    ("window, preview shown / hidden", "window-case:search", "window-case-nopreview:search", 1.03),
    # The tools users run, each at its default thread count: no goals yet.
    ("companion content / rg -lF", "cli-case", "rg", None),
    ("companion no case / rg -ilF", "cli-nocase", "rgi", None),
    ("companion name / fdfind -g", "cli-name", "fd", None),
    ("companion big files / rg -lF", "cli-big", "rg-big", None),
    # One thread against several, and against an older build.
    ("companion content -j / -j1", "cli-case", "cli-case-j1", None),
    ("companion no case -j / -j1", "cli-nocase", "cli-nocase-j1", None),
    ("companion content -j1 / before", "cli-case-j1", "base-cli-case", 1.05),
    ("processor time, content -j / -j1", "cli-case:cpu", "cli-case-j1:cpu", 1.3),
    # --baseline: this build against an older one (1.00 = as fast).
    ("companion name / before", "cli-name", "base-cli-name", 1.0),
    ("companion content / before", "cli-case", "base-cli-case", 1.0),
    ("companion no case / before", "cli-nocase", "base-cli-nocase", 1.0),
    ("companion big files / before", "cli-big", "base-cli-big", 1.0),
    ("window name / before", "window-name:search", "base-window-name:search", 1.0),
    ("window content / before", "window-case:search", "base-window-case:search", 1.0),
    ("window no case / before", "window-nocase:search", "base-window-nocase:search", 1.0),
]


CPU_SECONDS = []  # processor time of each run, children only


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w", encoding="ascii") as f:
        f.write("3\n")


def children_cpu():
    t = os.times()
    return t.children_user + t.children_system


def run(cmd, env=None, cold=False):
    if cold:
        drop_caches()
    cpu_before = children_cpu()
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          env=env)
    wall = time.perf_counter() - start
    CPU_SECONDS.append(children_cpu() - cpu_before)
    return wall, proc


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build-rel")
    ap.add_argument("--root", default="/work/bench-tree")
    ap.add_argument("--big", default="/work/bench-tree-big")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--mask", default="*.log")
    ap.add_argument("--needle", default="Zaunkoenig7319")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--no-window", action="store_true", help="leave out the window's searches")
    ap.add_argument("--no-rows", action="store_true", help="leave out the row benchmarks")
    ap.add_argument("--baseline", metavar="OLD-BUILD",
                    help="also run the companion and window of an older build")
    ap.add_argument("--cold", action="store_true",
                    help="drop the page cache before every run (needs root)")
    ap.add_argument("--only", help="comma-separated names of the commands to run")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    cli = os.path.join(build, "bin", "dateisuche-cli")
    harness = os.path.join(build, "bench", "window_search")
    root = os.path.abspath(args.root)
    big = os.path.abspath(args.big)
    needle, lower = args.needle, args.needle.lower()
    # The needle's letters, then its digits as a pattern: every match holds
    # the letters, which the search may look for first.
    letters = needle.rstrip("0123456789")
    pattern = letters + "\\d+" + needle[-1]
    free = "[A-Z][a-z]+[0-9]{4}"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    # name: (command, how its output names files: None = one path a line,
    # b"|" = path before the first bar, "window" = written by --out)
    commands = {
        "find": (["find", root, "-type", "f", "-name", args.mask, "-printf", "%p|%s|%T@\n"],
                 b"|"),
        "grep": (["grep", "-rlF", needle, root], None),
        "grepi": (["grep", "-rliF", lower, root], None),
        "grep-big": (["grep", "-rlF", needle, big], None),
        "cli-name": ([cli, "-q", "--include", args.mask, root], b"|"),
        "cli-case": ([cli, "-q", "--contains", needle, "--case-sensitive", root], b"|"),
        "cli-nocase": ([cli, "-q", "--contains", lower, root], b"|"),
        "cli-big": ([cli, "-q", "--contains", needle, "--case-sensitive", big], b"|"),
        "cli-case-j1": ([cli, "-q", "-j1", "--contains", needle, "--case-sensitive", root], b"|"),
        "cli-nocase-j1": ([cli, "-q", "-j1", "--contains", lower, root], b"|"),
        "read-big": ([os.path.join(build, "bench", "read_floor"), big], "nohits"),
        "cli-re": ([cli, "-q", "--regex", "--contains", pattern, "--case-sensitive", root], b"|"),
        "cli-rei": ([cli, "-q", "--regex", "--contains", pattern.lower(), root], b"|"),
        "cli-re-free": ([cli, "-q", "--regex", "--contains", free, "--case-sensitive", root],
                        b"|"),
        "cli-word": ([cli, "-q", "-w", "--contains", needle, "--case-sensitive", root], b"|"),
        "cli-lines": ([cli, "-q", "--matches", "--contains", needle, "--case-sensitive", root],
                      "lines"),
        "cli-ctx": ([cli, "-q", "--matches", "-C", "2", "--contains", needle, "--case-sensitive",
                     root], "lines"),
        "grep-re": (["grep", "-rlP", pattern, root], None),
        "grep-rei": (["grep", "-rliP", pattern.lower(), root], None),
        "grep-re-free": (["grep", "-rlP", free, root], None),
        "grep-word": (["grep", "-rlwF", needle, root], None),
        # -a: grep writes the lines of binary files too, as the companion does.
        "grep-lines": (["grep", "-rnHFa", needle, root], "lines"),
        "grep-ctx": (["grep", "-rnHFa", "-C", "2", needle, root], "lines"),
    }
    if not args.no_window:
        commands.update({
            "window-name": ([harness, "--root", root, "--include", args.mask], "window"),
            "window-case": ([harness, "--root", root, "--text", needle, "--case"], "window"),
            "window-nocase": ([harness, "--root", root, "--text", lower], "window"),
            "window-case-nopreview": ([harness, "--root", root, "--text", needle, "--case",
                                       "--no-preview"], "window"),
            "startup": ([harness, "--startup"], "startup"),
        })
    reference = {"find": None, "grep": None, "grepi": None, "grep-big": None,
                 "cli-name": "find", "cli-case": "grep", "cli-nocase": "grepi",
                 "cli-big": "grep-big", "cli-case-j1": "grep", "cli-nocase-j1": "grepi",
                 "window-name": "find", "window-case": "grep", "window-nocase": "grepi",
                 "cli-re": "grep-re", "cli-rei": "grep-rei", "cli-re-free": "grep-re-free",
                 "cli-lines": "grep-lines", "cli-ctx": "grep-ctx",
                 "window-case-nopreview": "grep"}
    # Other tools' hits are counted only: they skip hidden and binary files.
    if shutil.which("rg"):
        commands.update({
            "rg": (["rg", "-lF", "--no-ignore", needle, root], "other"),
            "rgi": (["rg", "-ilF", "--no-ignore", lower, root], "other"),
            "rg-big": (["rg", "-lF", "--no-ignore", needle, big], "other"),
            "rg-re": (["rg", "-l", "--no-ignore", pattern, root], "other"),
            "rg-rei": (["rg", "-il", "--no-ignore", pattern.lower(), root], "other"),
            "rg-re-free": (["rg", "-l", "--no-ignore", free, root], "other"),
            "rg-lines": (["rg", "-n", "-H", "--no-heading", "--no-ignore", "-F", needle, root],
                         "other"),
            "rg-ctx": (["rg", "-n", "-H", "--no-heading", "--no-ignore", "-F", "-C", "2", needle,
                        root], "other"),
        })
    if shutil.which("fdfind"):
        commands["fd"] = (["fdfind", "--no-ignore", "-t", "f", "-g", args.mask, root], "other")
    if args.baseline:
        old = os.path.abspath(args.baseline)
        for name in list(commands):
            if name.endswith("-j1"):  # older builds know no -j
                continue
            if name.startswith("cli-") or (name.startswith("window-") and not args.no_window):
                cmd, kind = commands[name]
                binary = cli if name.startswith("cli-") else harness
                program = (os.path.join(old, "bin", "dateisuche-cli") if binary == cli
                           else os.path.join(old, "bench", "window_search"))
                commands["base-" + name] = ([program] + cmd[1:], kind)
                reference["base-" + name] = name
    if args.only:
        wanted = set(args.only.split(","))
        commands = {n: c for n, c in commands.items() if n in wanted}

    print("load average before:", os.getloadavg())
    # One run of each warms the cache and gives the files to compare.
    found = {}
    out = "/tmp/speed-table-window.rows"
    for name, (cmd, kind) in commands.items():
        if kind in ("startup", "nohits"):
            continue
        extra = ["--out", out] if kind == "window" else []
        _, proc = run(cmd + extra, env, args.cold)
        if proc.returncode != 0:
            print("%s failed (%d): %s" % (name, proc.returncode, proc.stderr.decode()[:500]))
            return 1
        if kind == "window":
            with open(out, "rb") as f:
                found[name] = paths_of(f.read())
        elif kind == "lines":
            found[name] = set(proc.stdout.splitlines())
        else:
            found[name] = paths_of(proc.stdout, None if kind == "other" else kind)
    bad = False
    for name, ref in reference.items():
        if ref is None or name not in found or ref not in found:
            continue
        if found[name] != found[ref]:
            print("%s and %s disagree: %d vs %d files" % (name, ref, len(found[name]),
                                                          len(found[ref])))
            bad = True
    if bad:
        return 1
    print("hits: " + ", ".join("%s %d" % (n, len(f)) for n, f in found.items()))

    times = {name: [] for name in commands}
    search_times = {name: [] for name in commands}
    cpu_times = {name: [] for name in commands}
    rng = random.Random(args.seed)
    for _ in range(args.rounds):
        jobs = list(commands)
        rng.shuffle(jobs)
        for name in jobs:
            cmd, kind = commands[name]
            started = time.clock_gettime(time.CLOCK_MONOTONIC)
            wall, proc = run(cmd, env, args.cold)
            cpu_times[name].append(CPU_SECONDS[-1])
            if kind == "startup":
                shown = [f for f in proc.stdout.decode().split() if f.startswith("shown_ns=")]
                times[name].append(int(shown[0][9:]) / 1e9 - started)
                continue
            times[name].append(wall)
            if kind == "window":
                ms = [f for f in proc.stdout.decode().split() if f.startswith("ms=")]
                search_times[name].append(int(ms[0][3:]) / 1000.0)
    print("load average after:", os.getloadavg())

    print("\nmedians of %d rounds (seconds, whole processes)" % args.rounds)
    for name in commands:
        line = "  %-14s %8.3f  cpu %7.3f" % (name, statistics.median(times[name]),
                                             statistics.median(cpu_times[name]))
        if search_times[name]:
            line += "   (click to end of walk %.3f)" % statistics.median(search_times[name])
        print(line)

    print("\n%-38s %8s %8s %8s %8s  %s" % ("ratio (median of the rounds' ratios)", "median",
                                            "min", "max", "target", ""))
    for label, num, den, target in TARGETS:
        name, _, part = num.partition(":")
        den_name, _, den_part = den.partition(":")
        if name not in times or den_name not in times:
            continue
        pick = {"search": search_times, "cpu": cpu_times}
        nums = pick.get(part, times)[name]
        dens = pick.get(den_part, times)[den_name]
        ratios = [a / b for a, b in zip(nums, dens)]
        median = statistics.median(ratios)
        if target is None:
            print("%-38s %8.2f %8.2f %8.2f %8s" % (label, median, min(ratios), max(ratios), "-"))
            continue
        print("%-38s %8.2f %8.2f %8.2f %8.2f  %s" % (label, median, min(ratios), max(ratios),
                                                     target,
                                                     "ok" if median <= target else "ABOVE"))
    if "startup" in times:
        median = statistics.median(times["startup"])
        print("%-38s %7.3fs %7.3fs %7.3fs %7.2fs  %s" % ("start-up to a shown window", median,
                                                         min(times["startup"]),
                                                         max(times["startup"]), 0.3,
                                                  "ok" if median <= 0.3 else "ABOVE"))

    if not args.no_rows and not args.only:
        for bench in ("rows_bench", "saveopen_bench"):
            cmd = [os.path.join(build, "bench", bench), "--rows", "1000000", "--reps", "3"]
            if bench == "saveopen_bench":
                cmd += ["--tree", root]
            print("\n$ " + " ".join(cmd))
            sys.stdout.flush()
            proc = subprocess.run(cmd, env=env, check=False)
            if proc.returncode != 0:
                print("%s failed (%d)" % (bench, proc.returncode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
