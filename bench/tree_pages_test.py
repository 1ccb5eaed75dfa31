#!/usr/bin/env python3
"""bench/tree_pages.py on a process tree whose pages are known: a parent and
its forked child (the tree) and this test (outside it). Needs root; exits 77
(skipped) without it."""

import ctypes
import mmap
import os
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import tree_pages  # noqa: E402

PAGES = 16
PAGE = tree_pages.PAGE


def address(buffer):
    return ctypes.addressof(ctypes.c_char.from_buffer(buffer))


def mapped_at(path):
    """The start of this process's mapping of path."""
    for line in Path("/proc/self/maps").read_text().splitlines():
        if line.endswith(" " + str(path)):
            return int(line.split("-", 1)[0], 16)
    raise RuntimeError(f"{path} is not mapped")


def frames(pid, start, pages):
    """The frame of each page of pid from start on; None where not present."""
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        pagemap.seek(start // PAGE * 8)
        data = pagemap.read(pages * 8)
    found = []
    for index in range(pages):
        entry = int.from_bytes(data[index * 8:index * 8 + 8], "little")
        found.append(entry & tree_pages.PFN_MASK if entry & tree_pages.PRESENT else None)
    return found


def file_of_pages(folder, name):
    path = Path(folder) / name
    path.write_bytes(b"k" * (PAGES * PAGE))
    return path


def main():
    if not tree_pages.available():
        print("skipped: reading frame numbers and /proc/kpagecount needs root")
        return 77
    folder = tempfile.mkdtemp(prefix="tree-pages-test-")
    shared_outside = file_of_pages(folder, "shared-outside")
    tree_only = file_of_pages(folder, "tree-only")

    # Outside the tree: this process maps and touches the first file.
    with open(shared_outside, "rb") as file:
        outside = mmap.mmap(file.fileno(), PAGES * PAGE, prot=mmap.PROT_READ)
    assert outside[::PAGE] == b"k" * PAGES

    ready_read, ready_write = os.pipe()
    stop_read, stop_write = os.pipe()
    parent = os.fork()
    if parent == 0:
        os.close(ready_read)
        os.close(stop_write)
        # The tree's parent: anonymous memory written before the fork (shared
        # with the child until either writes), half of it left untouched;
        # the two files mapped and read.
        anonymous = mmap.mmap(-1, 2 * PAGES * PAGE, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        for page in range(PAGES):
            anonymous[page * PAGE] = 1
        files = []
        for path in (shared_outside, tree_only):
            with open(path, "rb") as file:
                files.append(mmap.mmap(file.fileno(), PAGES * PAGE, prot=mmap.PROT_READ))
            assert files[-1][::PAGE] == b"k" * PAGES
        child_ready_read, child_ready_write = os.pipe()
        child = os.fork()
        if child == 0:
            # The child writes one anonymous page: its own copy from then on.
            anonymous[0] = 2
            os.write(child_ready_write, b"x")
            os.read(stop_read, 1)
            os._exit(0)
        os.read(child_ready_read, 1)
        line = f"{os.getpid()} {child} {address(anonymous)} {mapped_at(shared_outside)} {mapped_at(tree_only)}\n"
        os.write(ready_write, line.encode())
        os.read(stop_read, 1)
        os.waitpid(child, 0)
        os._exit(0)

    os.close(ready_write)
    os.close(stop_read)
    failures = []
    try:
        with os.fdopen(ready_read) as ready:
            parent_pid, child_pid, anonymous, shared_file, tree_file = map(int, ready.readline().split())
        tree = [parent_pid, child_pid]
        mapped, own, _, ended = tree_pages.own_frames(tree)
        alone_mapped, alone_own, _, _ = tree_pages.own_frames([parent_pid])

        def check(what, condition):
            if not condition:
                failures.append(what)

        check("no process of the tree ended", ended == 0)
        parent_anonymous = frames(parent_pid, anonymous, 2 * PAGES)
        child_anonymous = frames(child_pid, anonymous, 2 * PAGES)
        check("the parent's written pages are present", all(parent_anonymous[:PAGES]))
        check("untouched pages hold no frame", parent_anonymous[PAGES:] == [None] * PAGES)
        check("the child's written page is a copy of its own", child_anonymous[0] != parent_anonymous[0])
        shared_anonymous = set(parent_anonymous[1:PAGES])
        check("parent and child share the other written pages",
              shared_anonymous == set(child_anonymous[1:PAGES]))
        check("pages shared inside the tree are the tree's own, counted once",
              shared_anonymous <= own and all(mapped[frame] == 2 for frame in shared_anonymous))
        check("each side's copy of the page written after the fork is the tree's own",
              {parent_anonymous[0], child_anonymous[0]} <= own)
        tree_file_frames = set(frames(parent_pid, tree_file, PAGES))
        check("a file only the tree maps is the tree's own", tree_file_frames <= own)
        shared_file_frames = set(frames(parent_pid, shared_file, PAGES))
        check("a file an outside process maps too is not the tree's own",
              None not in shared_file_frames and not shared_file_frames & own)
        check("the pages the child also maps are not the parent's alone",
              not shared_anonymous & alone_own and shared_anonymous <= set(alone_mapped))
        check("the parent's own copy of the written page is its alone", parent_anonymous[0] in alone_own)
        result = tree_pages.tree_pages(tree)
        known = len(shared_anonymous | tree_file_frames) + 2
        check("the totals hold the known own pages once, within every frame the tree maps",
              known * PAGE // 1024 <= result["own_kib"] <= result["frames_kib"])
    finally:
        os.write(stop_write, b"xx")
        os.waitpid(parent, 0)
        outside.close()
        for path in (shared_outside, tree_only):
            path.unlink()
        os.rmdir(folder)
    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print("tree_pages: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
