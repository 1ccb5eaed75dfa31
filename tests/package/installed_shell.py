"""The shell as the Debian package installed it: /usr/bin/kestrune-desktop
starts from the installed files on the reference app, its window carries the
class the installed desktop entry names, and a screenshot is taken. The
package is a release: the reference app, served on the development origin
(a loopback port any local user could take), is an outside address there,
which the window never requests.

Run by check_deb inside tests/e2e/session.sh; KESTRUNE_INSTALLED_SHELL is the
installed command, KESTRUNE_SCREENSHOT where the screenshot goes."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import ShellTestCase, holds_for  # noqa: E402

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

        # Loopback hosts are outside hosts in a release: the navigation rule
        # refuses the development origin's page before its request leaves,
        # so the window stays empty and the server hears nothing, past the
        # 8 seconds a page of the app has to be ready.
        holds_for(lambda: self.app.logs("loaded") == [] and
                  not [value for value in self.app.records("REQUEST") if value["path"] == "/dashboard"], 10,
                  "the development origin's page to stay unrequested")
        subprocess.run(["import", "-window", "root", os.environ["KESTRUNE_SCREENSHOT"]], check=True)


if __name__ == "__main__":
    unittest.main()
