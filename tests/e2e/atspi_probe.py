"""What assistive technologies see of one program: prints, as JSON, the
application's accessible name and its own accessible objects (role, name,
whether shown, whether they have the keyboard focus and where they are on
the screen: [x, y, width, height]), depth first.
Objects of other processes embedded in it (the web engine's pages) are left
out. Reads the accessibility bus of the session it runs in; runs with
Debian's python3-gi (/usr/bin/python3).

    atspi_probe.py PID
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None and child.get_process_id() == pid:
            return child
    return None


def walk(node, pid, depth, path, found):
    if depth > MAX_DEPTH:
        return
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is None:
            continue
        try:
            if child.get_process_id() != pid:
                continue
            states = child.get_state_set()
            entry = {
                "role": child.get_role_name(),
                "name": child.get_name() or "",
                "showing": states.contains(Atspi.StateType.SHOWING),
                "focused": states.contains(Atspi.StateType.FOCUSED),
                "path": path + [index],
            }
            extents = child.get_extents(Atspi.CoordType.SCREEN)
            entry["extents"] = [extents.x, extents.y, extents.width, extents.height]
        except gi.repository.GLib.Error:
            continue  # gone while we looked
        found.append(entry)
        walk(child, pid, depth + 1, entry["path"], found)


def main():
    pid = int(sys.argv[1])
    Atspi.init()
    app = application(pid)
    if app is None:
        print(json.dumps(None))
        return
    found = []
    walk(app, pid, 0, [], found)
    print(json.dumps({"name": app.get_name(), "objects": found}))


if __name__ == "__main__":
    main()
