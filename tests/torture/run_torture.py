#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Searches a torture tree with the window and with dateisuche-cli.

The tree holds link loops and links to "/", a folder that loses its
permissions during the walk, files that vanish between listing and test, a
folder swapped for a link to "/" and back, a FIFO, a socket, names that are
not valid UTF-8, names with "|", "=", line breaks, a leading "-" and 255
bytes, a deep chain of folders (5,000 levels: far beyond the system's path
limit), a folder with 200,000 entries and a 3 GiB sparse file with the search
text at its end.

Both programs search it with and without a search text. Every run must end
(a time limit catches a hang) with exit status 0 (the companion: 1, for the
entries it cannot read), no sanitizer report on
standard error, and exactly the hits this script works out itself: outside
the changing part, the same list; inside it, nothing that never existed
there. The peak memory (maximum resident set) and the time of every run are
printed.

    tests/torture/run_torture.py --cli build-asan/bin/dateisuche-cli \\
        --window build-asan/bench/window_search [--root DIR] [--keep]

The tree is made in a new temporary folder (or below --root) and removed at
the end unless --keep is given. Run as root, the programs run without the
right to bypass file permissions (setpriv), so that a folder without
permissions is one for them too.
"""

import argparse
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

NEEDLE = b"Zaunkoenig4711"
NEEDLE_FOLDED = NEEDLE.lower()
CHURN = b"churn"  # the part of the tree that changes during the walk


# --- the tree ----------------------------------------------------------------


def write(dirfd, name, content=b"", mode=0o644):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode, dir_fd=dirfd)
    try:
        if content:
            os.write(fd, content)
    finally:
        os.close(fd)


def mkdir(dirfd, name):
    os.mkdir(name, 0o755, dir_fd=dirfd)
    return os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=dirfd)


def make_tree(top, args):
    """Makes the tree below top (bytes)."""
    os.mkdir(top)
    t = os.open(top, os.O_RDONLY | os.O_DIRECTORY)

    # Plain files, with and without the text, in other case too.
    d = mkdir(t, b"plain")
    write(d, b"hit.txt", b"before " + NEEDLE + b" after\n")
    write(d, b"HIT-upper.txt", NEEDLE.upper() + b"\n")
    write(d, b"miss.txt", b"nothing here\n")
    write(d, b"empty.txt")
    write(d, b".hidden.txt", NEEDLE)
    hd = mkdir(d, b".hidden-folder")
    write(hd, b"inside.txt", NEEDLE)
    os.close(hd)
    write(d, b"unreadable.txt", NEEDLE, mode=0o000)
    os.close(d)

    # Links: loops, to "/", to the tree's top, to a file, dangling.
    d = mkdir(t, b"links")
    os.symlink(b"/", b"to-root", dir_fd=d)
    os.symlink(b"..", b"to-parent", dir_fd=d)
    os.symlink(b".", b"to-self", dir_fd=d)
    os.symlink(top, b"to-top", dir_fd=d)
    os.symlink(b"loop-a", b"loop-b", dir_fd=d)
    os.symlink(b"loop-b", b"loop-a", dir_fd=d)
    os.symlink(b"itself", b"itself", dir_fd=d)
    os.symlink(b"../plain/hit.txt", b"to-file.txt", dir_fd=d)
    os.symlink(b"missing", b"dangling", dir_fd=d)
    sub = mkdir(d, b"sub")
    os.symlink(b"../..", b"up-two", dir_fd=sub)
    write(sub, b"below-links.txt", NEEDLE)
    os.close(sub)
    os.close(d)

    # A FIFO, a socket and a device-like special: none is ever read.
    d = mkdir(t, b"special")
    os.mkfifo(b"fifo", dir_fd=d)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(os.path.join(top, b"special", b"socket"))
    s.close()
    write(d, b"next-to-specials.txt", NEEDLE)
    os.close(d)

    # Names that are hard on every layer.
    d = mkdir(t, b"names")
    for name in [
        b"bad-\xff\xfe-utf8.txt",
        b"\xc3\x28 broken.txt",
        b"pipe|in|name.txt",
        b"key=value.txt",
        b"ListItem0=x|1|01.01.2000",
        b"line\nbreak.txt",
        b"carriage\rreturn.txt",
        b"-rf",
        b"--help",
        b"-",
        b" leading and trailing blank ",
        b"tab\tin name",
        b"x" * 251 + b".txt",
        ("ü" * 127 + "x").encode(),
        b"\xe2\x80\xae right-to-left.txt",
    ]:
        assert len(name) <= 255
        write(d, name, NEEDLE + b"\n")
    sub = mkdir(d, b"folder|with=odd\nname-\xff")
    write(sub, b"inside.txt", NEEDLE)
    os.close(sub)
    os.close(d)

    # A folder without any rights from the start.
    d = mkdir(t, b"locked")
    write(d, b"behind-lock.txt", NEEDLE)
    os.fchmod(d, 0o000)
    os.close(d)

    # The deep chain, made relative to descriptors: no path reaches its end.
    d = mkdir(t, b"chain")
    for level in range(args.chain):
        if level % 500 == 0 or level == args.chain - 1:
            write(d, b"level%d.txt" % level, NEEDLE if level % 1000 == 0 else b"hay")
        n = mkdir(d, b"d")
        os.close(d)
        d = n
    write(d, b"bottom.txt", NEEDLE)
    os.close(d)

    # The sparse file with the text at its very end.
    d = mkdir(t, b"sparse")
    fd = os.open(b"huge.bin", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=d)
    os.ftruncate(fd, args.sparse_gib * (1 << 30) - len(NEEDLE))
    os.lseek(fd, 0, os.SEEK_END)
    os.write(fd, NEEDLE)
    os.close(fd)
    os.close(d)

    # The big folder; one entry in a thousand holds the text.
    d = mkdir(t, b"big")
    for i in range(args.big):
        write(d, b"f%06d.dat" % i, NEEDLE if i % 1000 == 7 else b"")
    os.close(d)

    # What the mutator changes while the programs walk.
    d = mkdir(t, CHURN)
    for name in (b"perm", b"vanish", b"swap"):
        os.close(mkdir(d, name))
    os.close(d)
    fill_churn(os.path.join(top, CHURN))
    os.close(t)


def fill_churn(churn):
    perm = os.path.join(churn, b"perm")
    os.chmod(perm, 0o755)
    for i in range(50):
        with open(os.path.join(perm, b"p%02d.txt" % i), "wb") as f:
            f.write(NEEDLE)
    os.makedirs(os.path.join(perm, b"sub"), exist_ok=True)
    with open(os.path.join(perm, b"sub", b"deeper.txt"), "wb") as f:
        f.write(NEEDLE)
    swap = os.path.join(churn, b"swap", b"sub")
    aside = os.path.join(churn, b"swap", b"sub.aside")
    if os.path.islink(swap):
        os.unlink(swap)
    if os.path.isdir(aside) and not os.path.lexists(swap):
        os.rename(aside, swap)
    os.makedirs(swap, exist_ok=True)
    for i in range(20):
        with open(os.path.join(swap, b"s%02d.txt" % i), "wb") as f:
            f.write(NEEDLE)


def churn_allowed(top):
    """Every hit the changing part may give: what the mutator ever makes."""
    churn = os.path.join(top, CHURN)
    allowed = set()
    for i in range(50):
        allowed.add(os.path.join(churn, b"perm", b"p%02d.txt" % i))
    allowed.add(os.path.join(churn, b"perm", b"sub", b"deeper.txt"))
    for i in range(200):
        allowed.add(os.path.join(churn, b"vanish", b"v%03d.txt" % i))
        allowed.add(os.path.join(churn, b"vanish", b"dir%d" % (i % 5), b"inner.txt"))
    for i in range(20):
        allowed.add(os.path.join(churn, b"swap", b"sub", b"s%02d.txt" % i))
        allowed.add(os.path.join(churn, b"swap", b"sub.aside", b"s%02d.txt" % i))
    return allowed


def mutate(top):
    """Changes the churn part until it is killed: the permissions of a folder
    come and go, files and folders appear and vanish, and a folder is swapped
    for a link to "/" and back."""
    churn = os.path.join(top, CHURN)
    perm = os.path.join(churn, b"perm")
    vanish = os.path.join(churn, b"vanish")
    swap = os.path.join(churn, b"swap", b"sub")
    aside = os.path.join(churn, b"swap", b"sub.aside")
    i = 0
    while True:
        i += 1
        try:
            os.chmod(perm, 0o000 if i % 2 else 0o755)
            name = os.path.join(vanish, b"v%03d.txt" % (i % 200))
            if i % 3:
                with open(name, "wb") as f:
                    f.write(NEEDLE)
            else:
                os.unlink(name)
            folder = os.path.join(vanish, b"dir%d" % (i % 5))
            if i % 2:
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, b"inner.txt"), "wb") as f:
                    f.write(NEEDLE)
            else:
                shutil.rmtree(folder, ignore_errors=True)
            if i % 4 == 0:
                os.rename(swap, aside)
                os.symlink(b"/", swap)
            elif i % 4 == 2:
                os.unlink(swap)
                os.rename(aside, swap)
        except OSError:
            pass
        time.sleep(0.0005)


# --- the hits the programs must give ------------------------------------------


def contains_needle(dirfd, name):
    """The content test as the programs do it for an ASCII text, case ignored."""
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK, dir_fd=dirfd)
    except OSError:
        return False
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return False
        tail = b""
        while True:
            try:
                chunk = os.read(fd, 16 << 20)
            except OSError:
                return False
            if not chunk:
                return False
            data = (tail + chunk).lower()
            if NEEDLE_FOLDED in data:
                return True
            tail = data[-(len(NEEDLE) - 1):]
    finally:
        os.close(fd)


def expected_hits(top, with_text):
    """The rows of a search of top without masks or dates: every file (links
    followed, dangling links left out) whose name does not begin with a dot,
    in every folder reached without following a link, and with a text only
    regular files that contain it. Walks by changing into each folder, so the
    depth of the tree does not matter."""
    hits = []
    start = os.open(b".", os.O_RDONLY | os.O_DIRECTORY)
    os.chdir(top)
    stack = [(top + b"/", None)]
    try:
        while stack:
            path, pending = stack[-1]
            if pending is None:
                try:
                    names = os.listdir(b".")
                except OSError:
                    names = []
                pending = []
                for name in names:
                    if name.startswith(b"."):
                        continue
                    try:
                        st = os.stat(name)
                    except OSError:
                        continue  # dangling
                    if stat.S_ISDIR(st.st_mode):
                        if not os.path.islink(name):
                            pending.append(name)
                        continue
                    if not with_text or contains_needle(None, name):
                        hits.append(path + name)
                stack[-1] = (path, pending)
            if pending:
                name = pending.pop()
                try:
                    fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
                except OSError:
                    continue
                os.fchdir(fd)
                os.close(fd)
                stack.append((path + name + b"/", None))
            else:
                stack.pop()
                if stack:
                    os.chdir(b"..")
    finally:
        os.fchdir(start)
        os.close(start)
    return hits


# --- running the programs -----------------------------------------------------

ROW = re.compile(rb"(.+?)\|(-?\d+)\|(\d\d\.\d\d\.\d{4}(?: \d\d:\d\d:\d\d)?)\n", re.S)
SANITIZER = re.compile(rb"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")


def unprivileged(argv):
    """Root bypasses file permissions; the programs must meet them."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return argv
    drop = "-dac_override,-dac_read_search,-fowner"
    return ["setpriv", "--inh-caps=" + drop, "--bounding-set=" + drop, "--"] + argv


def run(argv, timeout, env):
    """Runs argv; returns (exit status, stdout, stderr, seconds, peak KiB)."""
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    begin = time.monotonic()
    proc = subprocess.Popen(argv, stdout=out, stderr=err, env=env)
    deadline = begin + timeout
    status = None
    while status is None:
        pid, wstatus, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            status = os.waitstatus_to_exitcode(wstatus)
            break
        if time.monotonic() > deadline:
            proc.kill()
            pid, wstatus, usage = os.wait4(proc.pid, 0)
            status = "hang: killed after %d s" % timeout
            break
        time.sleep(0.05)
    proc.returncode = 0  # reaped above
    seconds = time.monotonic() - begin
    out.seek(0)
    err.seek(0)
    return status, out.read(), err.read(), seconds, usage.ru_maxrss


def parse_cli(data):
    rows, pos = [], 0
    for m in ROW.finditer(data):
        if m.start() != pos:
            raise ValueError("unreadable output at byte %d" % pos)
        rows.append(m.group(1))
        pos = m.end()
    if pos != len(data):
        raise ValueError("unreadable output at byte %d" % pos)
    return rows


def compare(top, got, expected):
    """The faults of a run's rows against the expected ones."""
    churn = os.path.join(top, CHURN) + b"/"
    allowed = churn_allowed(top)
    faults = []
    stable_got = sorted(p for p in got if not p.startswith(churn))
    stable_expected = sorted(p for p in expected if not p.startswith(churn))
    if len(set(got)) != len(got):
        faults.append("rows listed twice: %d" % (len(got) - len(set(got))))
    missing = sorted(set(stable_expected) - set(stable_got))
    extra = sorted(set(stable_got) - set(stable_expected))
    strange = sorted(p for p in got if p.startswith(churn) and p not in allowed)
    for what, paths in (("missing", missing), ("not expected", extra),
                        ("never existed", strange)):
        if paths:
            faults.append("%s: %d, e.g. %s" % (what, len(paths),
                                                 [p[-120:] for p in paths[:3]]))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", required=True, help="dateisuche-cli")
    ap.add_argument("--window", required=True, help="bench/window_search")
    ap.add_argument("--root", help="folder to make the tree in (default: a new temporary one)")
    ap.add_argument("--keep", action="store_true", help="leave the tree in place")
    ap.add_argument("--big", type=int, default=200000, help="entries of the big folder")
    ap.add_argument("--chain", type=int, default=5000, help="levels of the deep chain")
    ap.add_argument("--sparse-gib", type=int, default=3, help="size of the sparse file")
    ap.add_argument("--timeout", type=int, default=3600, help="seconds a run may take")
    ap.add_argument("--only", choices=["cli", "window"], help="run one program only")
    args = ap.parse_args()

    base = os.fsencode(tempfile.mkdtemp(prefix="torture-", dir=args.root))
    top = os.path.join(os.path.realpath(base), b"t")
    env = dict(os.environ)
    env.update({"LC_ALL": "de_DE.UTF-8", "QT_QPA_PLATFORM": "offscreen",
                "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0",
                "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"})
    failed = False
    try:
        began = time.monotonic()
        make_tree(top, args)
        print("tree made in %.0f s: %s" % (time.monotonic() - began, os.fsdecode(top)),
              flush=True)
        # What may be found is worked out with the programs' own rights.
        expected = {}
        for with_text in (False, True):
            status, out, err, _, _ = run(
                unprivileged([sys.executable, os.path.abspath(__file__), "--expect",
                              os.fsdecode(top)] + (["--text"] if with_text else [])),
                args.timeout, env)
            if status != 0:
                raise SystemExit("working out the hits failed: " + err.decode(errors="replace"))
            expected[with_text] = [p for p in out.split(b"\0") if p]
            print("expected %s a text: %d hits" % ("with" if with_text else "without",
                                                    len(expected[with_text])), flush=True)

        # For scale: the system's tools over the same tree, without changes.
        for label, argv in (("find", ["find", os.fsdecode(top), "-type", "f"]),
                            ("grep -r", ["grep", "-rli", NEEDLE.decode(), os.fsdecode(top)])):
            status, out, _, seconds, peak = run(unprivileged(argv), args.timeout, env)
            print("%-6s (for scale): %d lines, %.1f s, peak %.0f MiB" % (
                label, out.count(b"\n"), seconds, peak / 1024), flush=True)

        for program in ("cli", "window"):
            if args.only and args.only != program:
                continue
            for with_text in (False, True):
                rows_file = os.path.join(base, b"rows")
                # No run may pass on the rows of the run before it.
                if os.path.exists(rows_file):
                    os.unlink(rows_file)
                if program == "cli":
                    argv = [args.cli, "-q"] + (["--contains", NEEDLE.decode()] if with_text
                                               else []) + [os.fsdecode(top)]
                else:
                    argv = [args.window, "--root", os.fsdecode(top), "--null", "--out",
                            os.fsdecode(rows_file)] + (["--text", NEEDLE.decode()]
                                                       if with_text else [])
                mutator = subprocess.Popen([sys.executable, os.path.abspath(__file__),
                                            "--mutate", os.fsdecode(top)])
                try:
                    status, out, err, seconds, peak = run(unprivileged(argv), args.timeout, env)
                finally:
                    mutator.send_signal(signal.SIGTERM)
                    mutator.wait()
                fill_churn(os.path.join(top, CHURN))
                faults = []
                # The companion says with 1 that it met what it could not read,
                # as it must in this tree (a locked folder, a locked file).
                if status != (1 if program == "cli" else 0):
                    faults.append("exit status %s" % status)
                if SANITIZER.search(err):
                    faults.append("sanitizer report")
                try:
                    if program == "cli":
                        got = parse_cli(out)
                    else:
                        with open(rows_file, "rb") as f:
                            got = [p for p in f.read().split(b"\0") if p]
                except (OSError, ValueError) as e:
                    got = []
                    faults.append("rows unreadable: %s" % e)
                faults += compare(top, got, expected[with_text])
                label = "%-6s %s text" % (program, "with" if with_text else "no")
                print("%s: %s, %d rows, %.1f s, peak %.0f MiB" % (
                    label, "ok" if not faults else "FAILED", len(got), seconds, peak / 1024),
                    flush=True)
                for fault in faults:
                    print("    " + fault)
                if faults:
                    failed = True
                    sys.stderr.write(err[-4000:].decode(errors="replace"))
    finally:
        if args.keep:
            print("tree kept: " + os.fsdecode(top))
        else:
            for folder in (os.path.join(top, b"locked"), os.path.join(top, CHURN, b"perm")):
                try:
                    os.chmod(folder, 0o755)
                except OSError:
                    pass
            # rm walks relative to descriptors and copes with any depth.
            subprocess.run(["rm", "-rf", "--one-file-system", "--", base], check=False)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--mutate":
        signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
        mutate(os.fsencode(sys.argv[2]))
    elif len(sys.argv) >= 3 and sys.argv[1] == "--expect":
        hits = expected_hits(os.fsencode(sys.argv[2]), "--text" in sys.argv[3:])
        sys.stdout.buffer.write(b"".join(p + b"\0" for p in hits))
    else:
        sys.exit(main())
