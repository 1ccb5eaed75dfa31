"""What a keyboard or screen-reader user meets of the shell's own widgets, in
the real engine with the accessibility bus on (AT-SPI in the test's private
session): every button of the menu bar, the find bar, the download bar and
the permission question has a name in the UI language and the application is
called by the product's name; Tab and Shift+Tab visit each control of the
download bar and of the permission question once, in the order they are
shown, and go on into the page; a window of the build tree's program carries
the product's icon."""

import json
import os
import subprocess
import unittest
from pathlib import Path

from harness import ShellTestCase, wait_until, xdotool

HERE = Path(__file__).resolve().parent
DEBIAN_PYTHON = "/usr/bin/python3"  # python3-gi is Debian's
FOLDER_NAME = "private-downloads"
BUTTON_ROLES = {"push button", "toggle button", "menu item", "check menu item", "radio menu item", "menu"}
DESKTOP_ID = "com.kestrune.desktop"


class AccessibleShell(ShellTestCase):
    executable_variable = "KESTRUNE_CAPTURE_SHELL"  # the engine's made-up camera, for the question
    shell_env = {"NO_AT_BRIDGE": "0"}

    def prepare_home(self, home):
        self.folder = home / FOLDER_NAME
        (home / "config").mkdir(parents=True, exist_ok=True)
        (home / "config" / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n')

    def accessible(self):
        """The application's name and its own accessible objects (atspi_probe.py)."""
        probe = subprocess.run([DEBIAN_PYTHON, str(HERE / "atspi_probe.py"), str(self.shell.process.pid)],
                               capture_output=True, text=True, timeout=60)
        if probe.returncode != 0:
            raise AssertionError(f"atspi_probe failed: {probe.stderr}")
        return json.loads(probe.stdout)

    def shown_buttons(self, tree):
        return {entry["name"] for entry in tree["objects"] if entry["showing"] and entry["role"] == "push button"}

    def wait_for_buttons(self, names, timeout=30):
        def probe():
            self.shell.check_running()
            tree = self.accessible()
            return tree if tree and set(names) <= self.shown_buttons(tree) else None
        return wait_until(probe, timeout, f"the buttons {sorted(names)} on screen")

    def download(self, window, page):
        self.activate_element(window, page, "download-report")
        wait_until(lambda: (self.folder / "report.csv").exists(), 30, "the download to be saved")

    def ask_camera(self, page):
        self.assertEqual(self.app.value(page, "camera"), "asked")

    def keyboard(self, page):
        """Where the keyboard is: the name of the shell's focused button, or
        ("page", the focused element) when the page has it."""
        focused = [entry for entry in self.accessible()["objects"]
                   if entry["focused"] and entry["showing"] and entry["role"] in BUTTON_ROLES]
        if focused:
            return focused[0]["name"] if len(focused) == 1 else [entry["name"] for entry in focused]
        return ("page", self.app.value(page, "focused"))

    def walk(self, window, page, steps):
        """Presses each key and checks where the keyboard went."""
        for key, expected in steps:
            xdotool("windowactivate", "--sync", window)
            xdotool("key", "--clearmodifiers", key)
            where = wait_until(lambda: (lambda now: now if now == expected else None)(self.keyboard(page)), 10,
                               f"{key} to move the keyboard to {expected} (it is at {self.keyboard(page)})")
            self.assertEqual(where, expected)


class InPolish(AccessibleShell):
    language = "pl"

    def test_every_button_of_the_shell_has_a_name_in_the_ui_language(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.download(window, page)
        self.ask_camera(page)
        self.press(window, "ctrl+f")
        tree = self.wait_for_buttons({
            "Otw\u00f3rz", "Poka\u017c w folderze", "Zamknij",    # the download bar
            "Zezw\u00f3l", "Odm\u00f3w",                           # the permission question
            "Poprzedni wynik", "Nast\u0119pny wynik", "Zamknij pasek wyszukiwania",  # the find bar
        })
        self.assertEqual(tree["name"], "Kestrune")
        menus = {entry["name"] for entry in tree["objects"] if entry["role"] == "menu"}
        self.assertLessEqual({"Plik", "Edycja"}, menus)
        # What is on screen (a toolkit's never-shown spare buttons, such as the
        # question bar's close button, reach no one).
        unnamed = [entry for entry in tree["objects"]
                   if entry["showing"] and entry["role"] in BUTTON_ROLES and not entry["name"].strip()]
        self.assertEqual(unnamed, [])


class KeyboardOrder(AccessibleShell):

    def test_tab_visits_the_download_bar_in_order_and_returns_to_the_page(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.download(window, page)
        self.wait_for_buttons({"Open", "Show in folder", "Close"})
        self.assertTrue(self.app.value(page, "focusEdge", last=True))
        last = self.app.value(page, "focused")
        self.walk(window, page, [
            ("Tab", "Open"), ("Tab", "Show in folder"), ("Tab", "Close"),
            ("shift+Tab", "Show in folder"), ("shift+Tab", "Open"), ("shift+Tab", ("page", last)),
        ])
        # On from the last control: back into the page, which takes the keys.
        self.walk(window, page, [("Tab", "Open"), ("Tab", "Show in folder"), ("Tab", "Close")])
        xdotool("key", "--clearmodifiers", "Tab")
        wait_until(lambda: self.keyboard(page)[0] == "page" and self.keyboard(page)[1] is not None, 10,
                   "Tab from the bar's last control to reach the page")

    def test_shift_tab_reaches_the_question_at_allow_then_deny(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.ask_camera(page)
        self.wait_for_buttons({"Allow", "Deny"})
        self.assertTrue(self.app.value(page, "focusEdge", last=False))
        first = self.app.value(page, "focused")
        self.walk(window, page, [
            ("shift+Tab", "Allow"), ("shift+Tab", "Deny"), ("Tab", "Allow"), ("Tab", ("page", first)),
        ])

class BuildTreeProgram(ShellTestCase):
    """The program as the build tree has it (build/kestrune_desktop)."""

    def test_the_window_carries_the_products_icon(self):
        window = self.shell_window()
        self.wait_ready("/dashboard")
        icons = window_icons(window)
        # What title bars, panels and task switchers draw; nothing larger,
        # which the program would keep in memory for nothing.
        self.assertEqual(sorted(icons), [(size, size) for size in (16, 24, 32, 48, 64, 128)])
        share = Path(os.environ["KESTRUNE_BUILD_DIR"]) / "share" / "icons" / "hicolor"
        expected = png_pixels(share / "32x32" / "apps" / f"{DESKTOP_ID}.png")
        shown = icons[(32, 32)]
        differing = sum(1 for a, b in zip(shown, expected) if max(abs(x - y) for x, y in zip(a, b)) > 24)
        self.assertLess(differing, 32, "the window's 32x32 icon is not the product's")


def window_icons(window):
    """The window's _NET_WM_ICON: {(width, height): [(r, g, b, a), ...]}."""
    shown = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"], capture_output=True,
                           text=True, timeout=10)
    if "=" not in shown.stdout:
        return {}
    values = [int(value) for value in shown.stdout.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    at = 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        pixels = values[at + 2:at + 2 + width * height]
        icons[(width, height)] = [((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255) for p in pixels]
        at += 2 + width * height
    return icons


def png_pixels(path):
    raw = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], capture_output=True, check=True,
                         timeout=20).stdout
    return [tuple(raw[at:at + 4]) for at in range(0, len(raw), 4)]


if __name__ == "__main__":
    unittest.main()
