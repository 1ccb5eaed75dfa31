"""The first window and a restored oversized one fit the screen the session
gives them (KESTRUNE_E2E_SCREEN, GDK_SCALE): the whole frame is on screen and
the download bar under the page shows. With KESTRUNE_E2E_SCREENSHOTS set, the
screen is written there as window-fit-<size>-<scale>x.png."""

import json
import os
import subprocess
import unittest
from pathlib import Path

from harness import ShellTestCase, count_pixels, screenshot, wait_until, xdotool

SCREEN = tuple(int(v) for v in os.environ.get("KESTRUNE_E2E_SCREEN", "1600x1000").split("x"))
SCALE = int(os.environ.get("GDK_SCALE", "1"))
FOLDER_NAME = "private-downloads"


def frame(window):
    """(x, y, width, height) of the window with its decorations, in screen pixels."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    x, y, width, height = (int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                         "Height"))
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    left, right, top, bottom = (0, 0, 0, 0)
    if "=" in extents:
        left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
    return x - left, y - top, width + left + right, height + top + bottom


class WindowFit(ShellTestCase):

    saved = None  # the main window's saved record, if any

    def prepare_home(self, home):
        (home / "config").mkdir(parents=True, exist_ok=True)
        (home / "config" / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n')
        if self.saved is not None:
            folder = home / "config" / "com.kestrune.desktop"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / ".window-state.json").write_text(json.dumps({"main": self.saved}))
        self.folder = home / FOLDER_NAME

    def check_fits_and_shows_the_download_bar(self, name):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]

        def inside():
            x, y, width, height = frame(window)
            return x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1]
        wait_until(inside, 15, f"the window's frame {frame(window)} to lie inside the screen {SCREEN}")

        # The download bar under the page: the bottom rows of the window turn
        # to the toolkit's bar (light, unlike the page's dark footer band).
        _, _, width, height = frame(window)
        def bottom_band():
            shot = screenshot(window)
            w, h, pixels = shot
            band = pixels[(h - 20) * w * 3:]
            return count_pixels((w, 20, band), lambda r, g, b: abs(r - 246) < 6 and abs(g - 245) < 6 and abs(b - 244) < 6)
        before = bottom_band()
        self.activate_element(window, page, "download-report")
        wait_until(lambda: self.folder.exists() and any(self.folder.iterdir()), 30, "the download to land")
        wait_until(lambda: bottom_band() > before + 200, 15, "the download bar to show at the window's bottom")
        shots = os.environ.get("KESTRUNE_E2E_SCREENSHOTS")
        if shots:
            subprocess.run(["import", "-window", "root", str(Path(shots) / f"{name}-{SCREEN[0]}x{SCREEN[1]}-{SCALE}x.png")],
                           check=True)

    def test_the_first_window_fits_the_screen(self):
        self.check_fits_and_shows_the_download_bar("window-fit")


class RestoredOversized(WindowFit):

    saved = {"width": 2400 * SCALE, "height": 1600 * SCALE, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
             "maximized": False, "visible": True, "decorated": True, "fullscreen": False}

    def test_the_first_window_fits_the_screen(self):
        self.check_fits_and_shows_the_download_bar("window-fit-restored")


if __name__ == "__main__":
    unittest.main()
