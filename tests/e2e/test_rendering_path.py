"""The rendering path: pages draw and animate the same with the engine's
accelerated compositing on and off, and on a software GL (this virtual
display has no GPU) the shell turns it off by itself.

The reference app's drawing test (/dashboard/render) is screenshot in each
mode: its fixed boxes must have their colours where the page puts them, the
two modes must draw the same picture, and the moving square must move.
Whether compositing is on shows in the web process: only then does it run
its threaded compositor."""

import os
import subprocess
import time
import unittest
from pathlib import Path
from unittest import mock

from harness import APP_ORIGIN, Shell, ShellTestCase, wait_until, xdotool

PATH = "/dashboard/render"
# Where the page draws, in CSS pixels from the top-left corner of the page.
SOLID = (20, 20, 200, 100)       # #d02020
GRADIENT = (240, 20, 200, 100)   # blue to green, left to right
UNDER = (20, 140, 120, 80)       # #ffd000, half covered by a translucent blue box
TRACK = (20, 270, 440, 30)       # #e0e0e0 with the #101010 square sliding along
STILL = (0, 0, 480, 250)         # everything above the track: the same in every frame
MODES = ("on", "off")


class Picture:
    """A screenshot as RGB rows (ImageMagick's import, read as binary PPM)."""

    def __init__(self, window):
        data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                              timeout=20).stdout
        fields, at = [], 0
        while len(fields) < 4:  # P6, width, height, maximum; comments are not written by import
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError(f"unexpected screenshot format {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1:at + 1 + self.width * self.height * 3]

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def find(self, colour, tolerance=12):
        """The first pixel (row by row) of about this colour."""
        for y in range(self.height):
            for x in range(self.width):
                if close(self.at(x, y), colour, tolerance):
                    return x, y
        return None


def close(pixel, colour, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def region(picture, origin, box):
    x0, y0 = origin[0] + box[0], origin[1] + box[1]
    return [picture.at(x, y) for y in range(y0, y0 + box[3]) for x in range(x0, x0 + box[2])]


def mean_difference(first, second):
    return sum(abs(a - b) for p, q in zip(first, second) for a, b in zip(p, q)) / (3 * len(first))


def web_process_composites(shell_pid):
    """Whether the shell's web process composites with GL: its threaded
    compositor's threads are there only then (the GL driver's own library
    is mapped either way)."""
    children = subprocess.run(["pgrep", "-P", str(shell_pid)], capture_output=True, text=True).stdout.split()
    web = [pid for pid in children if Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces")]
    if not web:
        raise AssertionError("the shell has no web process")
    names = [Path(task, "comm").read_text().strip() for task in Path(f"/proc/{web[0]}/task").iterdir()]
    return any("Compositor" in name for name in names)


class RenderingPath(ShellTestCase):

    url = f"{APP_ORIGIN}{PATH}"

    def setUp(self):
        # Each test starts its own shells, with the environment it needs.
        with mock.patch.dict(os.environ):
            os.environ.pop("KESTRUNE_COMPOSITING", None)
            os.environ.pop("LIBGL_ALWAYS_SOFTWARE", None)
            super().setUp()

    def restart(self, compositing):
        """The shell again, with KESTRUNE_COMPOSITING set (None: unset)."""
        self.shell.stop()
        with mock.patch.dict(os.environ):
            os.environ.pop("KESTRUNE_COMPOSITING", None)
            if compositing is not None:
                os.environ["KESTRUNE_COMPOSITING"] = compositing
            self.shell = Shell(os.environ["KESTRUNE_SHELL"], self.url, self.work, self.language)
        self.addCleanup(self.shell.stop)

    def drawn(self):
        """(first picture, origin of the page in it, a picture 0.4 s later), once the page is ready."""
        ready = self.wait_ready(PATH, after=self.seen)
        self.seen.add(ready["documentId"])
        window = self.shell_window()
        xdotool("windowactivate", "--sync", window)

        def settled():
            picture = Picture(window)
            corner = picture.find((0xd0, 0x20, 0x20))
            return (picture, (corner[0] - SOLID[0], corner[1] - SOLID[1])) if corner else None
        # A busy machine can take a while to present the first frame.
        first, origin = wait_until(settled, 60, "the drawing test on screen")
        time.sleep(0.4)  # the square moves about 100 px in that time
        return first, origin, Picture(window)

    def check_page(self, mode, picture, origin, later):
        def pixel(x, y):
            return picture.at(origin[0] + x, origin[1] + y)
        self.assertTrue(close(pixel(120, 70), (0xd0, 0x20, 0x20)), f"{mode}: solid box {pixel(120, 70)}")
        left, right = pixel(GRADIENT[0] + 3, 70), pixel(GRADIENT[0] + GRADIENT[2] - 4, 70)
        self.assertTrue(left[2] > 200 and left[1] < 40, f"{mode}: gradient's left end {left}")
        self.assertTrue(right[1] > 200 and right[2] < 40, f"{mode}: gradient's right end {right}")
        self.assertTrue(close(pixel(40, 150), (0xff, 0xd0, 0x00)), f"{mode}: uncovered yellow {pixel(40, 150)}")
        # Half-transparent blue over yellow.
        self.assertTrue(close(pixel(110, 190), (0x80, 0x88, 0x80), 16), f"{mode}: translucent overlap {pixel(110, 190)}")
        self.assertTrue(close(pixel(190, 230), (0x80, 0xa0, 0xff), 16), f"{mode}: translucent on white {pixel(190, 230)}")
        # The square is on the track in both pictures, somewhere else in the second.
        track_before, track_after = region(picture, origin, TRACK), region(later, origin, TRACK)
        self.assertTrue(any(close(p, (0x10, 0x10, 0x10)) for p in track_before), f"{mode}: no square on the track")
        self.assertTrue(any(close(p, (0x10, 0x10, 0x10)) for p in track_after), f"{mode}: no square later")
        self.assertGreater(mean_difference(track_before, track_after), 5, f"{mode}: the square did not move")
        # Nothing else changes from one frame to the next.
        self.assertLess(mean_difference(region(picture, origin, STILL), region(later, origin, STILL)), 0.5,
                        f"{mode}: the still part changed")

    def test_both_paths_draw_the_same_page_and_animate(self):
        self.seen = set()
        stills = {}
        for mode in MODES:
            self.restart(mode)
            picture, origin, later = self.drawn()
            self.assertEqual(web_process_composites(self.shell.process.pid), mode == "on",
                             f"KESTRUNE_COMPOSITING={mode}: the web process's compositor")
            self.check_page(mode, picture, origin, later)
            stills[mode] = region(picture, origin, STILL)
        difference = mean_difference(stills["on"], stills["off"])
        self.assertLess(difference, 1.0, f"the two paths drew differently (mean difference {difference:.2f} of 255)")

    def test_software_gl_turns_compositing_off_by_itself(self):
        # This session's display has no GPU: the GL the engine would use is
        # Mesa's software rasterizer.
        self.seen = set()
        picture, origin, later = self.drawn()
        self.assertFalse(web_process_composites(self.shell.process.pid))
        self.check_page("chosen at start", picture, origin, later)


if __name__ == "__main__":
    unittest.main()
