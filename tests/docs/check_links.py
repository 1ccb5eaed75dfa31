#!/usr/bin/env python3
"""Every relative link in the README and docs/ names a file of the tree, and
every #anchor names a heading of the file it points into."""

import re
import sys
from pathlib import Path

LINK = re.compile(r"\]\(([^)\s]+)\)")
FENCE = re.compile(r"^(```|~~~)")


def anchor(heading: str) -> str:
    # GitHub's rule: lower case, punctuation dropped, spaces become hyphens.
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def headings(path: Path) -> set[str]:
    found, fenced = set(), False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            found.add(anchor(line.lstrip("#")))
    return found


def links(path: Path):
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced:
            for target in LINK.findall(line):
                yield number, target


def main(root: Path) -> int:
    documents = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    broken = []
    for document in documents:
        for number, target in links(document):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # an address outside the tree
            file_part, _, fragment = target.partition("#")
            linked = (document.parent / file_part).resolve() if file_part else document
            where = f"{document.relative_to(root)}:{number}: {target}"
            if not linked.exists():
                broken.append(f"{where}: no such file")
            elif fragment and linked.suffix == ".md" and fragment not in headings(linked):
                broken.append(f"{where}: no heading #{fragment}")
    for line in broken:
        print(line, file=sys.stderr)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]).resolve()))
