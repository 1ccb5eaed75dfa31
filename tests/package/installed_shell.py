"""The shell as the Debian package installed it: /usr/bin/kestrune-desktop
starts from the installed files on the reference app, its window carries the
class the installed desktop entry names, and a screenshot is taken. The
package is a release: the reference app, served on the development origin
(a loopback port any local user could take), is an outside address there,
which the window never loads: it shows the offline page instead.

Run by check_deb inside tests/e2e/session.sh; KESTRUNE_INSTALLED_SHELL is the
installed command, KESTRUNE_SCREENSHOT where the screenshot goes."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import NO_INTERNET, NOT_ANSWERING, ShellTestCase, network_up  # noqa: E402

DESKTOP_ID = "com.kestrune.desktop"


class InstalledPackage(ShellTestCase):
    executable_variable = "KESTRUNE_INSTALLED_SHELL"

    def test_starts_from_the_installed_files_and_refuses_the_development_origin(self):
        window = self.shell_window()
        self.assertEqual(os.readlink(f"/proc/{self.shell.process.pid}/exe"),
                         "/usr/lib/kestrune-desktop/bin/kestrune_desktop")
        entry = Path(f"/usr/share/applications/{DESKTOP_ID}.desktop").read_text()
        self.assertIn(f"StartupWMClass={DESKTOP_ID}\n", entry)
        wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        self.assertEqual(wm_class.strip(), f'WM_CLASS(STRING) = "{DESKTOP_ID}", "{DESKTOP_ID}"')

        # Loopback hosts are outside hosts in a release: the development
        # origin's page is never requested, and its readiness watch ends on
        # the offline page (whose retry goes to the app's own address).
        self.wait_for_text(window, NOT_ANSWERING if network_up() else NO_INTERNET, timeout=30)
        self.assertEqual(self.app.logs("loaded"), [])
        self.assertEqual([value for value in self.app.records("REQUEST") if value["path"] == "/dashboard"], [])
        subprocess.run(["import", "-window", "root", os.environ["KESTRUNE_SCREENSHOT"]], check=True)


if __name__ == "__main__":
    unittest.main()
