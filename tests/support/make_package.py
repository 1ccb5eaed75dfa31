#!/usr/bin/env python3
"""Writes update packages for the updater's tests: a gzip-compressed tar of
an install folder whose program is a stand-in, optionally with one hostile
entry after the good ones.

    make_package.py OUT --version V --record FILE [--identifier ID] [--marker-version M]
                    [--folder NAME] [--hostile KIND] [--target PATH] [--zeros MIB]

The stand-in program, bin/kestrune_desktop, appends "V <its own path>" to
FILE each time it starts. The install marker names version M (default V;
"none": no version). Hostile kinds:
  dotdot          FOLDER/../../escaped-dotdot
  absolute        a file at the absolute path --target
  symlink-out     FOLDER/share/outside -> ../../.. and a file written through it
  link-chain      FOLDER/share/d -> . and FOLDER/share/e -> d/d/d/../../.., which reads as
                  FOLDER/share but leads three folders above it
  hardlink        FOLDER/share/passwd, a hard link to /etc/passwd
  device          FOLDER/share/null, a character device
  fifo            FOLDER/share/pipe, a FIFO
  outside-folder  a file in another top folder
  zeros           FOLDER/share/zeros, --zeros MiB of zero bytes (a small package)
  no-program      no bin/kestrune_desktop
  other-app       an install marker naming another application
  plain-tar       the same files, not compressed
"""

import argparse
import gzip
import io
import json
import re
import sys
from pathlib import Path
import tarfile


class Zeros(io.RawIOBase):
    """size zero bytes, read without holding them in memory."""

    def __init__(self, size):
        self.left = size

    def readable(self):
        return True

    def readinto(self, buffer):
        count = min(len(buffer), self.left)
        buffer[:count] = bytes(count)
        self.left -= count
        return count


def add(archive, name, kind=tarfile.REGTYPE, data=b"", mode=0o644, **fields):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mode = mode
    info.mtime = 1_700_000_000
    for key, value in fields.items():
        setattr(info, key, value)
    if kind == tarfile.REGTYPE and "size" not in fields:
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    elif kind == tarfile.REGTYPE:
        archive.addfile(info, data)
    else:
        archive.addfile(info)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--version", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--identifier", default="com.kestrune.desktop")
    parser.add_argument("--marker-version")
    parser.add_argument("--folder", default="kestrune-desktop")
    parser.add_argument("--hostile")
    parser.add_argument("--target")
    parser.add_argument("--zeros", type=int, default=64)
    parser.add_argument("--installer", action="store_true",
                        help="with the per-user installer and the desktop entry, metadata (of --version) and an icon")
    options = parser.parse_args()
    top = options.folder
    hostile = options.hostile

    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        add(archive, top, tarfile.DIRTYPE, mode=0o755)
        identifier = "com.example.other" if hostile == "other-app" else options.identifier
        marker = {"identifier": identifier}
        marker_version = options.marker_version or options.version
        if marker_version != "none":
            marker["version"] = marker_version
        add(archive, f"{top}/install-folder.json", data=json.dumps(marker).encode())
        add(archive, f"{top}/bin", tarfile.DIRTYPE, mode=0o755)
        if hostile != "no-program":
            program = f"#!/bin/sh\nprintf '%s %s\\n' '{options.version}' \"$0\" >> '{options.record}'\n"
            add(archive, f"{top}/bin/kestrune_desktop", data=program.encode(), mode=0o755)
        add(archive, f"{top}/share", tarfile.DIRTYPE, mode=0o755)
        add(archive, f"{top}/share/version.txt", data=f"{options.version}\n".encode())
        if options.installer:
            linux = Path(__file__).resolve().parent.parent.parent / "packaging" / "linux"
            add(archive, f"{top}/install-for-user", data=(linux / "install-for-user").read_bytes(), mode=0o755)
            identifier = "com.kestrune.desktop"
            for folder in ("applications", "metainfo", "icons", "icons/hicolor", "icons/hicolor/16x16",
                           "icons/hicolor/16x16/apps"):
                add(archive, f"{top}/share/{folder}", tarfile.DIRTYPE, mode=0o755)
            add(archive, f"{top}/share/applications/{identifier}.desktop",
                data=(linux / f"{identifier}.desktop").read_bytes())
            metainfo = re.sub(r'<release version="[^"]*"', f'<release version="{options.version}"',
                              (linux / f"{identifier}.metainfo.xml").read_text(), count=1)
            add(archive, f"{top}/share/metainfo/{identifier}.metainfo.xml", data=metainfo.encode())
            add(archive, f"{top}/share/icons/hicolor/16x16/apps/{identifier}.png", data=b"\x89PNG icon")
        if hostile == "dotdot":
            add(archive, f"{top}/../../escaped-dotdot", data=b"escaped\n")
        elif hostile == "absolute":
            add(archive, options.target, data=b"escaped\n")
        elif hostile == "symlink-out":
            add(archive, f"{top}/share/outside", tarfile.SYMTYPE, linkname="../../..", mode=0o777)
            add(archive, f"{top}/share/outside/escaped-symlink", data=b"escaped\n")
        elif hostile == "link-chain":
            add(archive, f"{top}/share/d", tarfile.SYMTYPE, linkname=".", mode=0o777)
            add(archive, f"{top}/share/e", tarfile.SYMTYPE, linkname="d/d/d/../../..", mode=0o777)
        elif hostile == "hardlink":
            add(archive, f"{top}/share/passwd", tarfile.LNKTYPE, linkname="/etc/passwd")
        elif hostile == "device":
            add(archive, f"{top}/share/null", tarfile.CHRTYPE, devmajor=1, devminor=3, mode=0o666)
        elif hostile == "fifo":
            add(archive, f"{top}/share/pipe", tarfile.FIFOTYPE)
        elif hostile == "outside-folder":
            add(archive, "elsewhere/escaped", data=b"escaped\n")
        elif hostile == "zeros":
            size = options.zeros << 20
            add(archive, f"{top}/share/zeros", data=Zeros(size), size=size)
    data = buffer.getvalue()
    if hostile != "plain-tar":
        data = gzip.compress(data, mtime=0)
    with open(options.out, "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
