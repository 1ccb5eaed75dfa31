"""The main window on the reference app: its size and title, the View menu's
accelerators, and closing it, which only hides it until the app is launched
again."""

import subprocess
import unittest

from harness import APP_ORIGIN, ShellTestCase, wait_until, xdotool

# innerWidth of the page, in CSS pixels, at 100 % in a 1200-pixel-wide view.
NATURAL_WIDTH = 1200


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

    def test_view_menu_reloads_and_zooms_the_page(self):
        window = self.shell_window()
        first = self.wait_ready("/dashboard")["documentId"]
        self.press(window, "ctrl+r")
        page = self.wait_ready("/dashboard", after={first})["documentId"]
        self.assertEqual(self.state(page)["innerWidth"], NATURAL_WIDTH)

        # The page sees the zoom as a narrower or wider viewport in CSS pixels.
        for keys, factor in (("ctrl+plus", 1.1), ("ctrl+plus", 1.2), ("ctrl+0", 1.0), ("ctrl+minus", 0.9)):
            self.press(window, keys)
            expected = NATURAL_WIDTH / factor
            wait_until(lambda: abs(self.state(page)["innerWidth"] - expected) <= 1, 10,
                       f"the page's width after {keys} to be {expected:.0f}")

    def test_closing_hides_the_window_and_a_second_launch_brings_it_back_as_it_was(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.assertTrue(self.app.value(page, "focus", element="note"))
        xdotool("windowactivate", "--sync", window)
        xdotool("type", "--delay", "20", "kept draft")
        wait_until(lambda: self.state(page)["note"] == "kept draft", 10, "the typed text in the page")

        close_menu_item = lambda: self.press(window, "ctrl+shift+w")  # noqa: E731
        close_button = lambda: subprocess.run(["wmctrl", "-i", "-c", window], check=True)  # noqa: E731
        for close in (close_menu_item, close_button):
            close()
            wait_until(lambda: not self.visible_windows(), 10, "the main window to hide")
            self.assertIsNone(self.shell.process.poll())

            self.assertEqual(self.shell.launch_again(), 0)
            wait_until(lambda: self.visible_windows() == [window], 10, "the main window to come back")
            wait_until(lambda: xdotool("getactivewindow") == window, 10, "the main window to have the focus")
            state = self.state(page)
            self.assertEqual((state["documentId"], state["href"], state["note"]),
                             (page, f"{APP_ORIGIN}/dashboard", "kept draft"))


if __name__ == "__main__":
    unittest.main()
