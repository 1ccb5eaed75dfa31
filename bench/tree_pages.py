#!/usr/bin/env python3
"""The physical pages a process tree holds that nobody outside it maps.

    bench/tree_pages.py PID [PID...] [--by-mapping N]

Summing each process's USS (its Private_* pages) misses every page two
processes of the same tree share: such a page is in neither one's USS, though
the tree alone holds it, and a tree whose UI process stops touching a library
page sees the web process's USS rise by it. This counts instead, for every
resident page of every given process, its physical frame (from
/proc/<pid>/pagemap), each frame once, and calls a frame the tree's own when
the kernel's map count for it (/proc/kpagecount) equals the number of times
the tree maps it: all its mappers are in the tree.

Details, after the kernel's Documentation/admin-guide/mm/pagemap.rst:
- a pagemap entry is 64 bits: bit 63 present, bit 62 swapped, bits 0-54 the
  frame number when present. Swapped and non-present pages are not counted
  (they hold no frame); the shared zero page has a map count of 0 and so is
  never the tree's own.
- pagemap is read only over the mappings /proc/<pid>/smaps lists with a
  resident size, in large reads; the vsyscall page is left out.
- pages of a large folio (a transparent huge page, a large page-cache folio;
  /proc/kpageflags bits 15 and 16 mark its head and tail frames): the kernel
  may report for them only the average map count over the folio, rounded, and
  at least 1. The tree's count for such a folio is compared the same way: the
  tree's mappings of all its frames, over the folio's size, rounded. A few
  outside mappings of a large folio may therefore go unseen.
- a process that ends while it is read is left out; the pages it shared with
  the rest of the tree then count as mapped from outside, so a run where that
  happens reads low, never high. Pages mapped or unmapped between the reads of
  pagemap and of kpagecount can tip a frame either way; at rest these are few.
Needs root (frame numbers read as 0 otherwise, kpagecount is root's only).
"""

import argparse
import os
import sys
from array import array
from collections import Counter

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1
COMPOUND_HEAD = 1 << 15
COMPOUND_TAIL = 1 << 16
USER_SPACE_END = 1 << 47  # the vsyscall page lies above
ENTRIES_PER_READ = 1 << 17  # 1 MiB of pagemap, 512 MiB of address space
FRAMES_PER_BLOCK = 512  # kpagecount/kpageflags read 4 KiB at a time


def available():
    """Whether this process may read frame numbers and map counts."""
    return os.access("/proc/kpagecount", os.R_OK) and os.access("/proc/kpageflags", os.R_OK)


def resident_ranges(pid):
    """(first page, page count, what is mapped) of each mapping of pid with a
    resident size."""
    ranges = []
    start = end = name = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            if line.startswith("Rss:"):
                if start is not None and int(line.split()[1]) > 0 and end <= USER_SPACE_END:
                    ranges.append((start // PAGE, (end - start) // PAGE, name))
            elif "-" in line.split(" ", 1)[0]:
                fields = line.split(None, 5)
                low, _, high = fields[0].partition("-")
                try:
                    start, end = int(low, 16), int(high, 16)
                except ValueError:
                    start = None
                name = fields[5].strip() if len(fields) > 5 else f"[anonymous {fields[1]}]"
    return ranges


def count_frames(pid, mapped, names=None):
    """Adds each present page of pid to mapped (frame -> mappings), and to
    names (frame -> what maps it, the first seen) when given; False when the
    process ended before it was read."""
    try:
        ranges = resident_ranges(pid)
        fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return False
    try:
        for first, count, name in ranges:
            done = 0
            while done < count:
                step = min(ENTRIES_PER_READ, count - done)
                data = os.pread(fd, step * 8, (first + done) * 8)
                if not data:
                    break
                entries = array("Q")
                entries.frombytes(data[: len(data) // 8 * 8])
                present = [entry & PFN_MASK for entry in entries if entry & PRESENT]
                mapped.update(present)
                if names is not None:
                    for frame in present:
                        names.setdefault(frame, name)
                done += step
    except OSError:
        return False
    finally:
        os.close(fd)
    return True


class FrameTable:
    """One 64-bit value per frame from /proc/kpagecount or /proc/kpageflags,
    read a block at a time. Frames past the end read as 0."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY)
        self.blocks = {}

    def __getitem__(self, frame):
        index = frame // FRAMES_PER_BLOCK
        block = self.blocks.get(index)
        if block is None:
            block = array("Q")
            try:
                data = os.pread(self.fd, FRAMES_PER_BLOCK * 8, index * FRAMES_PER_BLOCK * 8)
            except OSError:
                data = b""
            block.frombytes(data[: len(data) // 8 * 8])
            self.blocks[index] = block
        offset = frame % FRAMES_PER_BLOCK
        return block[offset] if offset < len(block) else 0

    def close(self):
        os.close(self.fd)


def folio_of(frame, flags):
    """(head frame, frame count) of the large folio frame belongs to, or None
    for a frame of its own."""
    if not flags[frame] & (COMPOUND_HEAD | COMPOUND_TAIL):
        return None
    head = frame
    while flags[head] & COMPOUND_TAIL and head > 0:
        head -= 1
    end = head + 1
    while flags[end] & COMPOUND_TAIL:
        end += 1
    return head, end - head


def own_frames(pids, names=None):
    """(frame -> the processes' mappings of it, the set of frames only they
    map, the frames of that set in large folios, processes that ended while
    read). names: as for count_frames."""
    mapped = Counter()
    ended = sum(1 for pid in pids if not count_frames(pid, mapped, names))
    counts = FrameTable("/proc/kpagecount")
    flags = FrameTable("/proc/kpageflags")
    own, large, folios = set(), set(), {}
    try:
        for frame, inside in mapped.items():
            folio = folio_of(frame, flags)
            if folio is None:
                if counts[frame] == inside:
                    own.add(frame)
                continue
            head, size = folio
            if head not in folios:
                inside_folio = sum(mapped.get(head + offset, 0) for offset in range(size))
                folios[head] = counts[head] == max((inside_folio + size // 2) // size, 1)
            if folios[head]:
                own.add(frame)
                large.add(frame)
    finally:
        counts.close()
        flags.close()
    return mapped, own, large, ended


def tree_pages(pids, top=12):
    """For the processes pids: {"own_kib": frames only they map, each once,
    "frames_kib": every frame they map, each once, "large_folio_kib": of the
    own, those in large folios, "own_by_mapping_kib": the top mappings
    holding the own frames, "ended": processes that ended while read}, or
    None without the rights to read frames."""
    if not available():
        return None
    names = {}
    mapped, own, large, ended = own_frames(pids, names)
    kib = PAGE // 1024
    by_name = Counter(names[frame] for frame in own).most_common(top)
    return {"own_kib": len(own) * kib, "frames_kib": len(mapped) * kib, "large_folio_kib": len(large) * kib,
            "own_by_mapping_kib": {name: frames * kib for name, frames in by_name}, "ended": ended}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pids", nargs="+", type=int)
    parser.add_argument("--by-mapping", type=int, metavar="N", default=0,
                        help="also list the N mappings holding most of these pages (each frame under the first "
                             "mapping seen)")
    options = parser.parse_args()
    if not available():
        sys.exit("tree_pages: reading frame numbers and /proc/kpagecount needs root")
    names = {} if options.by_mapping else None
    mapped, own, large, ended = own_frames(options.pids, names)
    kib = PAGE // 1024
    print(f"pages only these processes map, each counted once: {len(own) * kib} KiB "
          f"(of which in large folios {len(large) * kib} KiB); every frame they map, each once: "
          f"{len(mapped) * kib} KiB" + (f"; {ended} ended while read" if ended else ""))
    if names is not None:
        by_name = Counter(names[frame] for frame in own)
        every = Counter(names.values())
        print(f"{'own KiB':>9} {'all KiB':>9}  mapping")
        for name, frames in by_name.most_common(options.by_mapping):
            print(f"{frames * kib:>9} {every[name] * kib:>9}  {name}")


if __name__ == "__main__":
    main()
