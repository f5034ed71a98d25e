#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the benchmark tree: about 200,000 files in 10,000 folders with varied
names, sizes and dates; about 1% of the files contain the needle.

The tree depends on the seed alone (its own generator, no library randomness),
so every run and every machine gets the same tree. A finished tree carries a
stamp file and is left alone when asked for again.

    bench/make_tree.py /work/bench-tree
    bench/make_tree.py --big /work/bench-tree-big   # 12 text files of 32 MiB
    bench/make_tree.py --big --big-sizes 50,100,150,200 /tmp/bench-big4
"""

import argparse
import os
import shutil
import sys

NEEDLE = "Zaunkoenig7319"
STAMP = "BENCH-TREE-v1"

WORDS = (
    "und der die das ist nicht mit von auf fuer eine einer zeile datei ordner suche "
    "bericht daten wert liste eintrag ende anfang laden speichern fenster knopf text "
    "haus baum wasser feld weg stadt land fluss zeit jahr monat woche tag stunde "
    "rechnung angebot kunde auftrag lager preis menge summe betrag konto buchung "
    "static int return void const char struct class public private include define "
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor"
).split()
STEMS = [
    "bericht", "rechnung", "notiz", "protokoll", "Übersicht", "größe", "Bücher",
    "main", "util", "readme", "IMG", "scan", "export", "backup", "liste", "daten",
    "config", "test", "modul", "kapitel", "Ärger", "foto", "plan", "entwurf",
]
EXTENSIONS = [
    ("txt", 20), ("log", 10), ("c", 8), ("h", 6), ("cpp", 8), ("md", 6), ("csv", 6),
    ("json", 5), ("xml", 4), ("html", 4), ("py", 5), ("ini", 3), ("dat", 4),
    ("jpg", 4), ("png", 3), ("pdf", 3),
]
BINARY = {"jpg", "png", "pdf", "dat"}
FOLDER_NAMES = [
    "projekt", "src", "lib", "docs", "daten", "archiv", "bilder", "test", "build",
    "module", "kunden", "2023", "alt", "neu", "Entwürfe", "export",
]


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def unit(self):
        return (self.next() >> 11) / float(1 << 53)

    def pick(self, items):
        return items[self.below(len(items))]


def weighted(rng, pairs):
    total = sum(w for _, w in pairs)
    r = rng.below(total)
    for item, w in pairs:
        if r < w:
            return item
        r -= w
    return pairs[-1][0]


def text_pool(rng, size):
    lines = []
    length = 0
    while length < size:
        line = " ".join(rng.pick(WORDS) for _ in range(3 + rng.below(12))) + "\n"
        lines.append(line)
        length += len(line)
    return "".join(lines).encode()


def binary_pool(rng, size):
    out = bytearray()
    while len(out) < size:
        out += rng.next().to_bytes(8, "little")
    return bytes(out[:size])


def file_size(rng):
    u = rng.unit()
    if u < 0.75:
        return rng.below(4096)
    if u < 0.97:
        return 4096 + rng.below(28 * 1024)
    if u < 0.998:
        return 32 * 1024 + rng.below(224 * 1024)
    return 256 * 1024 + rng.below(1792 * 1024)


def build(root, folders, files, seed, reach=40):
    rng = SplitMix64(seed)
    pool = text_pool(rng, 4 << 20)
    bpool = binary_pool(rng, 4 << 20)

    # Folders: each below an earlier one, mostly a recent one, so that the
    # tree has depth as well as breadth.
    paths = [root]
    for i in range(1, folders):
        if rng.unit() < 0.7:
            parent = max(0, i - 1 - rng.below(reach))
        else:
            parent = rng.below(i)
        name = "%s_%d" % (rng.pick(FOLDER_NAMES), i)
        paths.append(os.path.join(paths[parent], name))
    for p in paths:
        os.makedirs(p, exist_ok=True)

    needle = NEEDLE.encode()
    hits = 0
    base_time = 1420070400  # 2015-01-01
    span = 11 * 365 * 86400
    for i in range(files):
        folder = paths[int(folders * rng.unit() ** 1.5)]
        ext = weighted(rng, EXTENSIONS)
        name = "%s_%d.%s" % (rng.pick(STEMS), i, ext)
        size = file_size(rng)
        src = bpool if ext in BINARY else pool
        start = rng.below(len(src) - size) if size < len(src) else 0
        data = bytearray(src[start:start + size])
        if rng.below(100) == 0 and size >= len(needle):
            at = rng.below(size - len(needle) + 1)
            data[at:at + len(needle)] = needle
            hits += 1
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        t = base_time + rng.below(span)
        os.utime(path, (t, t))
    return hits


BIG_STAMP = "BENCH-BIG-v1"


def build_big(root, sizes, seed):
    """A folder of a few large text files of the given sizes; every third one
    holds the needle near its end, so a search reads nearly all of it."""
    rng = SplitMix64(seed)
    pool = text_pool(rng, 4 << 20)
    needle = NEEDLE.encode()
    os.makedirs(root, exist_ok=True)
    hits = 0
    for i, size in enumerate(sizes):
        path = os.path.join(root, "gross_%02d.txt" % i)
        with open(path, "wb") as f:
            left = size
            while left > 0:
                start = rng.below(len(pool) // 2)
                piece = pool[start:start + min(left, len(pool) // 2)]
                f.write(piece)
                left -= len(piece)
            if i % 3 == 0:
                f.seek(size - 1000 - rng.below(100000))
                f.write(needle)
                hits += 1
    return hits


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("--folders", type=int, default=10_000)
    ap.add_argument("--files", type=int, default=200_000)
    ap.add_argument("--seed", type=int, default=20240401)
    ap.add_argument("--reach", type=int, default=40,
                    help="most folders hang below one of the last REACH folders: "
                         "a small value gives a deeper tree")
    ap.add_argument("--force", action="store_true", help="rebuild an existing tree")
    ap.add_argument("--big", action="store_true",
                    help="write the folder of large files instead (--files of --big-mib each)")
    ap.add_argument("--big-mib", type=int, default=32)
    ap.add_argument("--big-sizes", metavar="MIB,MIB,...",
                    help="with --big: one file of each size instead (e.g. 50,100,150,200)")
    args = ap.parse_args()
    sizes = None
    if args.big_sizes:
        sizes = [int(m) << 20 for m in args.big_sizes.split(",")]

    root = os.path.abspath(args.root)
    stamp_file = root + ".stamp"
    if args.big:
        if args.files == 200_000:
            args.files = 12
        if sizes:
            stamp = "%s sizes=%s seed=%d\n" % (BIG_STAMP, args.big_sizes, args.seed)
        else:
            stamp = "%s files=%d mib=%d seed=%d\n" % (BIG_STAMP, args.files, args.big_mib,
                                                      args.seed)
            sizes = [args.big_mib << 20] * args.files
    else:
        stamp = "%s folders=%d files=%d seed=%d" % (STAMP, args.folders, args.files, args.seed)
        stamp += (" reach=%d\n" % args.reach) if args.reach != 40 else "\n"
    if not args.force and os.path.exists(stamp_file):
        with open(stamp_file) as f:
            if f.read() == stamp:
                print("tree is ready:", root)
                return 0
    if os.path.exists(root):
        shutil.rmtree(root)
    if os.path.exists(stamp_file):
        os.remove(stamp_file)
    if args.big:
        hits = build_big(root, sizes, args.seed)
    else:
        hits = build(root, args.folders, args.files, args.seed, args.reach)
    with open(stamp_file, "w") as f:
        f.write(stamp)
    print("tree written:", root, "files with the needle:", hits)
    return 0


if __name__ == "__main__":
    sys.exit(main())
