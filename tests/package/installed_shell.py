"""The shell as the Debian package installed it: /usr/bin/kestrune-desktop
starts from the installed files on the reference app, its window carries the
class the installed desktop entry names, and a screenshot is taken. The
package is a release: the reference app, served on the development origin
(a loopback port any local user could take), loads but gets no page API.

Run by check_deb inside tests/e2e/session.sh; KESTRUNE_INSTALLED_SHELL is the
installed command, KESTRUNE_SCREENSHOT where the screenshot goes."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import ShellTestCase, wait_until  # noqa: E402

DESKTOP_ID = "com.kestrune.desktop"


class InstalledPackage(ShellTestCase):
    executable_variable = "KESTRUNE_INSTALLED_SHELL"

    def test_starts_from_the_installed_files_and_refuses_the_development_origin(self):
        window = self.shell_window()
        # The page loads; without the page API it cannot complete the readiness handshake.
        page = self.app.wait_for_log("loaded", lambda value: value["href"].endswith("/dashboard"))["documentId"]
        self.assertEqual(os.readlink(f"/proc/{self.shell.process.pid}/exe"),
                         "/usr/lib/kestrune-desktop/bin/kestrune_desktop")
        entry = Path(f"/usr/share/applications/{DESKTOP_ID}.desktop").read_text()
        self.assertIn(f"StartupWMClass={DESKTOP_ID}\n", entry)
        wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        self.assertEqual(wm_class.strip(), f'WM_CLASS(STRING) = "{DESKTOP_ID}", "{DESKTOP_ID}"')

        for name in ("desktop_update_check", "app.name"):
            self.assertEqual(self.app.command(page, "invoke", name=name),
                             {"ok": False, "error": f"Command {name} not allowed by ACL"})

        # The screen once the page has painted: the lower half of the window
        # then shows hundreds of colours (a blank view, a handful).
        shot = os.environ["KESTRUNE_SCREENSHOT"]
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
            check=True).stdout.split())
        x, y, width, height = (int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        def painted():
            subprocess.run(["import", "-window", "root", shot], check=True)
            colours = subprocess.run(["convert", shot, "-crop", f"{width}x{height // 2}+{x}+{y + height // 2}",
                                      "+repage", "-format", "%k", "info:"], capture_output=True, text=True).stdout
            return int(colours or 0) > 32
        wait_until(painted, 30, "the window to show the page")

if __name__ == "__main__":
    unittest.main()
