"""What a page makes cannot take the shell down: menus that double or nest
out of hand are refused as they are made, one too long a message is refused
without the shell parsing it, and the shell answers the page's next call at
once (the commands' time-outs are what holds each step to seconds)."""

import os
import struct
import threading
import unittest
import zlib
from pathlib import Path

from harness import ShellTestCase

TOO_MANY = "a menu holds at most 2048 entries, counting an item once for each place it appears"
TOO_DEEP = "submenus nest at most 32 levels deep"
OVERSIZED = "message larger than 4 MiB"
UNUSABLE = "not a readable image file"
MIB = 1 << 20


class PageLimits(ShellTestCase):

    def run_in(self, page, action, **args):
        outcome = self.app.command(page, action, timeout=30, **args)
        self.assertTrue(outcome["ok"], outcome)
        return outcome["value"]

    def grow(self, page, rounds, copies):
        return self.run_in(page, "menu-growth", rounds=rounds, copies=copies)

    def answers(self, page):
        self.assertEqual(self.app.value(page, "invoke", name="path.basename", args={"path": "/a/b"}), "b")

    def test_doubling_submenus_are_refused_and_the_menu_bar_installs_and_closes(self):
        self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        outcomes = self.grow(page, rounds=16, copies=2)
        made = [outcome for outcome in outcomes if outcome["name"] == "menu.new"]
        # 2 entries, then 5, 11, ... 1535: the tenth doubling (3071) and
        # every one after it are refused.
        self.assertTrue(all(outcome["ok"] for outcome in made[:10]), made[:10])
        self.assertEqual([outcome.get("error") for outcome in made[10:17]], [TOO_MANY] * 7)
        self.assertTrue(made[17]["ok"])  # the menu bar holding the last one taken
        self.assertEqual([(o["name"], o["ok"]) for o in outcomes[-2:]],
                         [("menu.set_as_window_menu", True), ("resources.close", True)])
        self.answers(page)

    def test_nesting_stops_at_32_levels(self):
        self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        outcomes = self.grow(page, rounds=40, copies=1)
        made = [outcome for outcome in outcomes if outcome["name"] == "menu.new"]
        # The first submenu is one level; 31 more take it to 32.
        self.assertTrue(all(outcome["ok"] for outcome in made[:32]), made[:32])
        self.assertEqual({outcome.get("error") for outcome in made[32:41]}, {TOO_DEEP})
        # The menu bar over the deepest submenu would be 33 levels.
        self.assertEqual(made[41].get("error"), TOO_DEEP)
        self.answers(page)

    def test_a_message_over_the_limit_is_refused_before_it_is_read(self):
        self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]

        def basename_of(text, repeat):
            return self.run_in(page, "invoke-made", name="path.basename", args={}, key="path", text=text,
                               repeat=repeat)

        # Refused in the page's own process (more characters than the limit
        # has bytes) and by the shell (fewer characters, more UTF-8 bytes).
        self.assertEqual(basename_of("x", 5 * MIB), {"ok": False, "error": OVERSIZED})
        self.assertEqual(basename_of("\u20ac", 3 * MIB // 2), {"ok": False, "error": OVERSIZED})
        self.assertEqual(basename_of("x", 3 * MIB), {"ok": True, "length": 3 * MIB})
        self.answers(page)

    def test_image_from_path_opens_only_regular_files_and_answers_the_rest_alike(self):
        self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        folder = Path(self.work) / "pictures"
        folder.mkdir()
        picture = folder / "dot.png"
        row = b"\0" + bytes([255, 0, 0, 255]) * 3
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        picture.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 2, 8, 6, 0, 0, 0)) +
                            chunk(b"IDAT", zlib.compress(row * 2)) + chunk(b"IEND", b""))
        secret = folder / "id_ed25519"
        secret.write_text("-----BEGIN OPENSSH PRIVATE KEY-----\n")
        pipe = folder / "pipe"
        os.mkfifo(pipe)
        released = threading.Event()
        def writer():
            with open(pipe, "wb"):
                released.set()
        threading.Thread(target=writer, daemon=True).start()

        def from_path(path):
            return self.app.command(page, "invoke", name="image.from_path", args={"path": str(path)})

        rid = from_path(picture)["value"]
        self.assertEqual(self.app.value(page, "invoke", name="image.size", args={"rid": rid}),
                         {"width": 3, "height": 2})
        for path in (pipe, "/dev/zero", folder / "missing.png", secret, folder, "/proc/self/pagemap"):
            self.assertEqual(from_path(path), {"ok": False, "error": UNUSABLE}, path)
        self.assertFalse(released.is_set(), "the shell opened the pipe and released its writer")
        os.close(os.open(pipe, os.O_RDONLY | os.O_NONBLOCK))  # lets the writer go
        self.answers(page)


if __name__ == "__main__":
    unittest.main()
