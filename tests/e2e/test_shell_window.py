"""The main window on the reference app: its size, title, menu accelerators
and the events they send to the page."""

import subprocess
import unittest

from harness import ShellTestCase, wait_until, xdotool


def geometry(window):
    """(width, height) of the window's client area."""
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    return int(values["WIDTH"]), int(values["HEIGHT"])


class MainWindow(ShellTestCase):

    def test_opens_at_its_size_with_its_title_and_keeps_its_minimum(self):
        self.wait_ready("/dashboard")
        window = self.shell_window()
        self.assertEqual(xdotool("getwindowname", window), "Kestrune")
        self.assertEqual(geometry(window), (1200, 820))

        xdotool("windowsize", "--sync", window, "400", "300")
        width, height = wait_until(lambda: geometry(window) != (1200, 820) and geometry(window), 10,
                                   "the window to take a new size")
        self.assertEqual((width, height), (820, 600))

    def test_a_menu_accelerator_sends_its_event_to_the_page(self):
        self.wait_ready("/dashboard")
        window = self.shell_window()
        self.press(window, "ctrl+comma")
        record = self.app.wait_for("LOG", lambda value: value.get("kind") == "menu")
        self.assertEqual(record["data"], {"event": "menu://settings", "payload": None})

    def test_close_window_hides_the_main_window_and_keeps_the_shell_running(self):
        self.wait_ready("/dashboard")
        window = self.shell_window()
        self.press(window, "ctrl+shift+w")
        wait_until(lambda: self._visible_window() is None, 10, "the main window to hide")
        self.assertIsNone(self.shell.process.poll())


if __name__ == "__main__":
    unittest.main()
