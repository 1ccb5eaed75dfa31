"""Files dragged onto a page, in the real engine.

From the file manager: XFCE's Thunar shows a folder with one file; its row
(found through the accessibility bus) is dragged with real pointer events,
over XDND, onto the page. Dropped on plain content or on the file field, the
file is not opened: the window stays on the app's page with the same
document, nothing is handed to the desktop and no other window opens. Dropped
on the page's own drop zone, the page takes it. Wherever the pointer went,
the shell's drop guard prevented opening exactly when the drag carried the
"Files" type.

WebKitGTK does not report that type for a drag from the desktop (a page's
scripts get no files from it; only a file field is given the file), so what
keeps such a window in place is the navigation rule's refusal of file:
addresses, where the engine would open the dropped file. The guard itself is
checked with drags the page makes itself, which carry "Files": prevented
over plain content and over a hidden file field, left alone over a visible
file field and for a drag of text only, and seen by the page's own listeners
after it either way.
"""

import json
import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from harness import APP_ORIGIN, ShellTestCase, holds_for, wait_until, xdotool

HERE = Path(__file__).resolve().parent
DEBIAN_PYTHON = "/usr/bin/python3"  # python3-gi is Debian's
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
FILE_NAME = "report.txt"


class FileDrops(ShellTestCase):

    def page_drops(self, page):
        return self.app.value(page, "drops")

    def drags_over(self, page, element):
        return [drag for drag in self.page_drops(page)["drags"] if drag["target"] == element]

    def assert_guard_followed_the_types(self, page):
        for drag in self.page_drops(page)["drags"]:
            self.assertEqual(drag["prevented"], "Files" in drag["types"] or drag["target"] == "drop-zone", drag)

    def assert_still_on_the_page(self, page):
        self.assertEqual(self.state(page)["href"], f"{APP_ORIGIN}/dashboard")
        self.assertEqual([ready["documentId"] for ready in self.app.records("READY")], [page])
        self.assertEqual(self.shell.opened_addresses(), [])
        self.assertEqual(len(self.managed_windows()), 1)

    def managed_windows(self):
        """The shell's visible windows that the window manager manages:
        without the override-redirect ones a drag and a tooltip show."""
        return [window for window in self.visible_windows()
                if "Override Redirect State: no" in subprocess.run(
                    ["xwininfo", "-id", window], capture_output=True, text=True).stdout]


@unittest.skipUnless(shutil.which("thunar") and os.path.exists(XFCONFD),
                     "Thunar and xfconf are not installed (scripts/install-deps installs them)")
class FromTheFileManager(FileDrops):

    def setUp(self):
        super().setUp()
        self.folder = Path(self.work) / "files"
        self.folder.mkdir()
        (self.folder / FILE_NAME).write_text("the monthly figures\n")
        # Thunar's settings are xfconfd's, in the test's own configuration
        # folder: its own xfconfd on the session bus, started first, so that
        # the bus does not start one on the user's folders.
        self.manager_env = dict(os.environ, NO_AT_BRIDGE="0", HOME=str(Path(self.work) / "manager-home"),
                                XDG_CONFIG_HOME=str(Path(self.work) / "manager-config"),
                                XDG_CACHE_HOME=str(Path(self.work) / "manager-cache"))
        self.manager_output = open(Path(self.work) / "manager.out", "w")
        self.addCleanup(self.manager_output.close)
        xfconfd = self.start(XFCONFD)
        wait_until(lambda: self.bus_owner("org.xfce.Xfconf") == xfconfd.pid, 10, "xfconfd on the session bus")
        # The detailed list: a row for each file, which the accessibility bus shows.
        self.assertIsNotNone(self.xfconf("-p", "/default-view", "-n", "-t", "string", "-s", "ThunarDetailsView"))
        self.manager = self.start("thunar", str(self.folder))
        self.placed_manager = None

    def start(self, *command):
        return self.start_peer(command, self.manager_env, self.manager_output)

    @staticmethod
    def bus_owner(name):
        """The process that owns a name on the session bus, or None. Asking
        starts nothing."""
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                 "--object-path", "/org/freedesktop/DBus",
                                 "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name],
                                capture_output=True, text=True, timeout=10)
        found = re.search(r"uint32 (\d+)", result.stdout) if result.returncode == 0 else None
        return int(found.group(1)) if found else None

    def xfconf(self, *args):
        result = subprocess.run(["xfconf-query", "-c", "thunar", *args], env=self.manager_env,
                                capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def manager_window(self):
        """Thunar's window for the folder (its name is the folder's)."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.manager.pid),
                                "--name", f"^{self.folder.name} - "], capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def file_row(self):
        """The centre of the file's row in Thunar, on the screen, or None."""
        probe = subprocess.run([DEBIAN_PYTHON, str(HERE / "atspi_probe.py"), str(self.manager.pid)],
                               capture_output=True, text=True, timeout=60, env=self.manager_env)
        tree = json.loads(probe.stdout) if probe.returncode == 0 and probe.stdout.strip() else None
        for entry in (tree or {}).get("objects", []):
            if entry["name"] == FILE_NAME and entry["role"] == "table cell" and entry["showing"]:
                x, y, width, height = entry["extents"]
                if width > 0 and height > 0:
                    return x + width // 2, y + height // 2
        return None

    def element_centre(self, window, page, element):
        """The centre of a page's element on the screen, scrolled into view."""
        rect = self.app.value(page, "element-rect", element=element)
        height = int(dict(line.split("=", 1) for line in
                          xdotool("getwindowgeometry", "--shell", window).splitlines())["HEIGHT"])
        view_top = height - rect["innerHeight"]  # the web view fills the window below its menu bar
        # Where that is on the screen: the pointer put there, relative to the
        # window, tells.
        xdotool("mousemove", "--window", window, str(int(rect["left"] + min(rect["width"], 120) / 2)),
                str(int(view_top + rect["top"] + rect["height"] / 2)))
        location = dict(line.split("=", 1) for line in xdotool("getmouselocation", "--shell").splitlines())
        return int(location["X"]), int(location["Y"])

    def drag_file(self, window, page, element):
        """Drags the file's row from Thunar onto the element and drops it
        there, once the page has seen the drag over it."""
        if self.placed_manager is None:
            # Thunar in the top left corner, clear of the page's middle where
            # the elements are scrolled to.
            self.placed_manager = wait_until(self.manager_window, 20, "Thunar's window")
            xdotool("windowsize", "--sync", self.placed_manager, "600", "260")
            xdotool("windowmove", "--sync", self.placed_manager, "0", "0")
        xdotool("windowraise", self.placed_manager)
        start = wait_until(self.file_row, 30, f"{FILE_NAME}'s row in Thunar")
        end = self.element_centre(window, page, element)
        xdotool("mousemove", "--sync", *map(str, start))
        xdotool("mousedown", "1")
        # A drag is under way once the pointer has moved a few pixels with
        # the button down; then it follows each motion.
        steps = 12
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            xdotool("mousemove", str(x), str(y))
            time.sleep(0.05)

        def over_the_element():
            xdotool("mousemove", str(end[0] + int(time.monotonic() * 4) % 2), str(end[1]))  # the engine hears motion
            return self.drags_over(page, element)
        wait_until(over_the_element, 15, f"the page to see the drag over {element}")
        xdotool("mouseup", "1")

    def test_a_file_from_the_file_manager_is_opened_only_by_the_page_that_takes_it(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]

        self.drag_file(window, page, "drop-zone")
        taken = wait_until(lambda: self.page_drops(page)["zone"], 15, "the drop zone to take the drop")
        self.assertEqual(len(taken), 1)
        self.assertIn("text/uri-list", taken[0]["types"])
        if "Files" in taken[0]["types"]:
            self.assertEqual(taken[0]["files"], [FILE_NAME])

        for element in ("drop-plain", "drop-input"):
            with self.subTest(element=element):
                self.drag_file(window, page, element)
                holds_for(lambda: self.state(page)["href"] == f"{APP_ORIGIN}/dashboard", 3,
                          "the window on the app's page")
                self.assert_still_on_the_page(page)
        # The engine gives the file field the dropped file itself.
        self.assertEqual(self.page_drops(page)["chosen"], [[FILE_NAME]])
        self.assertEqual(len(self.page_drops(page)["zone"]), 1)
        self.assert_guard_followed_the_types(page)


class MadeByThePage(FileDrops):

    def test_the_guard_prevents_opening_a_file_only_where_the_page_does_not_take_it(self):
        page = self.wait_ready("/dashboard")["documentId"]
        # element, whether the drag carries a file, whether opening it is prevented
        cases = [
            ("drop-plain", True, True),
            ("drop-input-hidden", True, True),
            ("drop-input", True, False),
            ("drop-plain", False, False),
        ]
        for element, file, prevented in cases:
            with self.subTest(element=element, file=file):
                seen = len(self.page_drops(page)["drags"])
                made = self.app.value(page, "made-drag", element=element, file=file)
                self.assertEqual("Files" in made["types"], file)
                self.assertEqual(made["prevented"], {"dragover": prevented, "drop": prevented})
                # The page's own listener on window heard both, after the guard.
                heard = self.page_drops(page)["drags"][seen:]
                self.assertEqual([(drag["kind"], drag["target"], drag["prevented"]) for drag in heard],
                                 [("dragover", element, prevented), ("drop", element, prevented)])
        self.assertEqual(self.page_drops(page)["chosen"], [])
        self.assert_still_on_the_page(page)


if __name__ == "__main__":
    unittest.main()
