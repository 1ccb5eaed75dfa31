"""Looks an icon name up as tray hosts that read IconName do (Plasma,
GNOME's AppIndicator extension, lxqt-panel): in an icon theme over the
item's IconThemePath and the desktop's icon folders, with the generic
fallback that drops the name's last "-part" when the exact name is not in a
theme. Prints the file found.

  icon_lookup.py NAME FOLDER...

Runs with Debian's python3-gi (/usr/bin/python3).
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    name, folders = sys.argv[1], sys.argv[2:]
    theme = Gtk.IconTheme.new()
    theme.set_search_path(folders)
    info = theme.lookup_icon(name, 48, Gtk.IconLookupFlags.GENERIC_FALLBACK)
    if info is None:
        print(f"{name} is not found", file=sys.stderr)
        return 1
    print(info.get_filename())
    return 0


if __name__ == "__main__":
    sys.exit(main())
