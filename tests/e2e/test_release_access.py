"""A release's access rules on the real engine. The shell runs with the rules
a release build compiles in (no development origin) on the reference app,
served on http://localhost:3000, a loopback port any local user could take:
the window still loads the page, but every call the page makes is refused, so
it never completes the readiness handshake.

Environment (set by CTest): KESTRUNE_UPDATE_SHELL, the tests' variant of the
program, which takes the access rules from KESTRUNE_E2E_SETTINGS, and
KESTRUNE_BUILD_DIR, the build tree that wrote the release's rules.
"""

import json
import os
import unittest
from pathlib import Path

from harness import ShellTestCase


class ReleaseAccessRules(ShellTestCase):
    executable_variable = "KESTRUNE_UPDATE_SHELL"

    def setUp(self):
        rules = Path(os.environ["KESTRUNE_BUILD_DIR"]) / "generated" / "capabilities" / "release.json"
        os.environ["KESTRUNE_E2E_SETTINGS"] = json.dumps({"capability": str(rules)})
        super().setUp()

    def test_a_page_on_the_development_origin_gets_no_page_api(self):
        self.shell_window()
        page = self.app.wait_for_log("loaded", lambda value: value["href"].endswith("/dashboard"))["documentId"]
        for name in ("app.name", "desktop_notification_reset", "desktop_update_check", "deep_link.get_current"):
            self.assertEqual(self.app.command(page, "invoke", name=name),
                             {"ok": False, "error": f"Command {name} not allowed by ACL"})
        self.assertEqual(self.app.records("READY"), [])


if __name__ == "__main__":
    unittest.main()
