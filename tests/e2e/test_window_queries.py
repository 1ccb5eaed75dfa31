"""What a page reads of its window, checked against what the X server and
the window manager show: traits, geometry, state after the window manager
acts, and the monitors."""

import subprocess
import unittest

from harness import ShellTestCase, wait_until, xdotool
from test_site_windows import client_area


class WindowQueries(ShellTestCase):

    def ask(self, page, name, **args):
        return self.app.value(page, "invoke", name=name, args=args)

    def test_the_page_reads_its_window_as_the_desktop_shows_it(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]

        traits = {name: self.ask(page, f"window.is_{name}") for name in (
            "fullscreen", "always_on_top", "decorated", "resizable", "maximizable", "minimizable", "closable",
            "enabled", "visible", "minimized", "maximized")}
        self.assertEqual(traits, {
            "fullscreen": False, "always_on_top": False, "decorated": True, "resizable": True,
            "maximizable": True, "minimizable": True, "closable": True, "enabled": True, "visible": True,
            "minimized": False, "maximized": False})
        self.assertEqual(self.ask(page, "window.title"), "Kestrune")
        self.assertIn(self.ask(page, "window.theme"), ("light", "dark"))
        self.assertEqual(self.ask(page, "window.scale_factor"), 1)

        area = client_area(window)
        self.assertEqual(self.ask(page, "window.inner_position"), {"x": area["x"], "y": area["y"]})
        self.assertEqual(self.ask(page, "window.inner_size"), {"width": area["width"], "height": area["height"]})
        outer = self.ask(page, "window.outer_size")
        self.assertGreaterEqual((outer["width"], outer["height"]), (area["width"], area["height"]))

        screen = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
        width, height = next(line.split()[1] for line in screen.splitlines()
                             if "dimensions:" in line).split("x")
        monitor = self.ask(page, "window.current_monitor")
        self.assertEqual(monitor["size"], {"width": int(width), "height": int(height)})
        self.assertEqual(self.ask(page, "window.primary_monitor"), monitor)
        self.assertEqual(self.ask(page, "window.available_monitors"), [monitor])

        # The window manager maximizes and minimizes; the page reads the result.
        self.ask(page, "window.toggle_maximize")
        wait_until(lambda: self.ask(page, "window.is_maximized"), 10, "the window to be maximized")
        wait_until(lambda: client_area(window)["width"] > area["width"], 10, "the window to grow")
        self.ask(page, "window.toggle_maximize")
        wait_until(lambda: not self.ask(page, "window.is_maximized"), 10, "the window to be restored")
        self.ask(page, "window.minimize")
        wait_until(lambda: self.ask(page, "window.is_minimized"), 10, "the window to be minimized")
        xdotool("windowactivate", "--sync", window)
        wait_until(lambda: not self.ask(page, "window.is_minimized"), 10, "the window to be shown again")


if __name__ == "__main__":
    unittest.main()
