"""Downloads in the real engine: a download a page of the app starts lands in
the desktop's download folder (here a private one, named in the user's
user-dirs.dirs) with its bytes intact, under a name of the shell's making
that is unique and stays inside the folder whatever the server suggests; a
download from a page outside the access rules is refused and leaves nothing.
Download Linked File, chosen from the page's context menu with the keyboard,
saves the link's file: the user's choice in the shell's own menu.

With KESTRUNE_SCREENSHOT_DIR set, the window with its download bar is
written there as download-bar.png."""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path
from urllib.parse import quote

from harness import APP_ORIGIN, APP_PORT, ShellTestCase, wait_until, xdotool

sys.path.insert(0, os.environ["KESTRUNE_REFERENCE_APP"])
from serve import download_bytes  # noqa: E402 - the server's own bytes, to compare with

# The shell writes the engine actions each context menu offers to standard output.
os.environ["KESTRUNE_CONTEXT_MENU_TRACE"] = "1"
DOWNLOAD_LINK_TO_DISK = 3  # the engine's own item (WebKitContextMenuAction)
CUSTOM_ITEM = 10000  # an item of the shell's own

# A page the window may show that the access rules do not admit: the loopback
# address on the development origin's port, an origin of its own.
OUTSIDE_ORIGIN = f"http://127.0.0.1:{APP_PORT}"
FOLDER_NAME = "private-downloads"


class DownloadCase(ShellTestCase):

    def prepare_home(self, home):
        self.folder = home / FOLDER_NAME
        (home / "config").mkdir(parents=True, exist_ok=True)
        (home / "config" / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n')

    def saved(self):
        """The files in the download folder, by name."""
        if not self.folder.exists():
            return {}
        return {path.name: path.read_bytes() for path in self.folder.iterdir()}

    def stays_empty(self, seconds):
        """Nothing lands in the download folder for that long."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.shell.check_running()
            self.assertEqual(self.saved(), {})
            time.sleep(0.2)

    def wait_for_files(self, names, timeout=30):
        # A download's name is taken by an empty file when it starts and its
        # bytes are renamed onto it from the ".part" file when it ends; the
        # files these tests download are never empty.
        def probe():
            self.shell.check_running()
            files = self.saved()
            done = set(names) <= set(files) and all(files[name] for name in names)
            return files if done and not any(name.endswith(".part") for name in files) else None
        return wait_until(probe, timeout, f"{sorted(names)} in the download folder (has {sorted(self.saved())})")


class FromTheApp(DownloadCase):

    def test_a_link_of_the_app_downloads_its_bytes_and_twice_under_a_unique_name(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        expected = (Path(os.environ["KESTRUNE_REFERENCE_APP"]) / "static" / "report.csv").read_bytes()
        self.activate_element(window, page, "download-report")
        self.wait_for_files({"report.csv"})
        self.activate_element(window, page, "download-report")
        files = self.wait_for_files({"report.csv", "report (1).csv"})
        self.assertEqual(files, {"report.csv": expected, "report (1).csv": expected})
        # The page that downloaded is still the one shown, with its bridge.
        state = self.state(page)
        self.assertEqual((state["documentId"], state["href"]), (page, f"{APP_ORIGIN}/dashboard"))
        self.desktop_told("Download complete", "report (1).csv")
        screenshots = os.environ.get("KESTRUNE_SCREENSHOT_DIR")
        if screenshots:
            time.sleep(1)
            subprocess.run(["import", "-window", window, str(Path(screenshots) / "download-bar.png")], check=True)

    def test_names_the_server_suggests_stay_inside_the_folder(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        cases = [("../../x", 300_000, 1, "x"), ("/etc/passwd", 5000, 2, "passwd"),
                 ("..\\..\\.hidden", 100, 3, "hidden"), ("../../x", 10, 4, "x (1)")]
        expected = {}
        for suggested, size, seed, name in cases:
            url = f"{APP_ORIGIN}/__download?name={quote(suggested, safe='')}&size={size}&seed={seed}"
            self.activate_element(window, page, self.app.value(page, "place-download", url=url))
            expected[name] = download_bytes(size, seed)
            self.wait_for_files(set(expected))
        self.assertEqual(self.saved(), expected)
        home = self.folder.parent
        self.assertFalse((home / "x").exists() or (home.parent / "x").exists())
        self.assertEqual(self.state(page)["documentId"], page)

    def desktop_told(self, title, body):
        """The notification server (dunst) showed the notice."""
        if shutil.which("dunstctl") is None:
            return
        def probe():
            history = subprocess.run(["dunstctl", "history"], capture_output=True, text=True).stdout
            return title in history and body in history
        wait_until(probe, 10, f"the desktop notice {title!r}: {body!r}")


class FromTheContextMenu(DownloadCase):

    def test_download_linked_file_saves_the_link(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        expected = (Path(os.environ["KESTRUNE_REFERENCE_APP"]) / "static" / "report.csv").read_bytes()
        self.assertTrue(self.app.value(page, "focus", element="download-report"))
        self.press(window, "shift+F10")  # the focused link's context menu
        menu = wait_until(lambda: [line.split(":", 1)[1].split() for line in self.shell.output_text().splitlines()
                                   if line.startswith("context menu:")], 10, "the context menu")[0]
        items = [int(action) for action in menu]
        at = next(index for index, action in enumerate(items) if action in (DOWNLOAD_LINK_TO_DISK, CUSTOM_ITEM))
        xdotool("key", "--clearmodifiers", *["Down"] * (at + 1), "Return")
        self.assertEqual(self.wait_for_files({"report.csv"}), {"report.csv": expected})
        self.assertEqual(self.state(page)["documentId"], page)


class WithoutTheUser(DownloadCase):

    def test_a_download_the_page_starts_by_script_is_refused(self):
        self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.app.value(page, "place-download", url=f"{APP_ORIGIN}/__download?name=scripted.bin&size=100")
        self.app.value(page, "click", element="scripted-download")
        self.app.wait_for("REQUEST", lambda value: value.get("name") == "scripted.bin")
        self.stays_empty(3)


class FromAForeignFrame(DownloadCase):
    """An app page holding a frame of another origin, which downloads on
    its own: a scripted click on a download link, then sending itself to a
    file."""
    url = f"{APP_ORIGIN}/dashboard/iframe-test?drive-by"

    def test_the_frame_saves_nothing(self):
        self.shell_window()
        page = self.wait_ready("/dashboard/iframe-test?drive-by")["documentId"]
        self.app.wait_for_log("iframe-report")
        for name in ("invoice_fdp.exe", "invoice_fdp_2.exe"):
            self.app.wait_for("REQUEST", lambda value, name=name: value.get("name") == name)
        self.stays_empty(3)
        self.assertEqual(self.state(page)["documentId"], page)


class FromAnOutsidePage(DownloadCase):
    url = f"{OUTSIDE_ORIGIN}/dashboard"

    def test_its_downloads_are_refused_and_leave_nothing(self):
        window = self.shell_window()
        page = self.app.wait_for_log("loaded", lambda value: value["href"] == self.url)["documentId"]
        self.activate_element(window, page, "download-report")
        self.app.value(page, "navigate", url=f"{OUTSIDE_ORIGIN}/__download?name=refused.bin&size=1000")
        self.app.wait_for("REQUEST", lambda value: value["path"] == "/__download")
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            self.shell.check_running()
            self.assertEqual(self.saved(), {})
            time.sleep(0.2)


if __name__ == "__main__":
    unittest.main()
