"""The shell in a Wayland session (Weston's headless compositor, no X
display): it starts on the reference app, completes the readiness handshake
and answers bridge calls. The compositor places windows, so the saved size
comes back, and the positions in the window-state file stay as they were."""

import json
import os
import unittest

from harness import ShellTestCase, wait_until

SAVED = {"width": 1000, "height": 700, "x": 123, "y": 45, "prev_x": 7, "prev_y": 8,
         "maximized": False, "visible": True, "decorated": True, "fullscreen": False}


class UnderWayland(ShellTestCase):

    def prepare_home(self, home):
        self.assertNotIn("DISPLAY", os.environ, "run this test in tests/e2e/session.sh with KESTRUNE_E2E_WAYLAND=1")
        self.assertTrue(os.environ.get("WAYLAND_DISPLAY"))
        self.state_file = home / "config" / "com.kestrune.desktop" / ".window-state.json"
        self.state_file.parent.mkdir(parents=True)
        self.state_file.write_text(json.dumps({"main": SAVED, "torn-kept": SAVED}, indent=2))

    def test_starts_answers_the_bridge_and_keeps_the_window_state_without_positions(self):
        page = self.wait_ready("/dashboard", timeout=60)["documentId"]
        self.assertEqual(self.app.command(page, "invoke", name="app.version"), {"ok": True, "value": "0.2.2"})
        self.assertEqual(self.app.command(page, "invoke", name="os.platform"), {"ok": True, "value": "linux"})
        # The saved size came back (the page's viewport is the window's width).
        wait_until(lambda: self.state(page)["innerWidth"] == SAVED["width"], 15, "the saved width")

        self.shell.stop()  # the session ending: the shell saves its window state
        saved = json.loads(self.state_file.read_text())
        self.assertEqual(saved["torn-kept"], SAVED)
        main = saved["main"]
        self.assertEqual({key: main[key] for key in ("x", "y", "prev_x", "prev_y")},
                         {key: SAVED[key] for key in ("x", "y", "prev_x", "prev_y")})
        self.assertEqual(main["width"], SAVED["width"])
        self.assertFalse(main["maximized"])


if __name__ == "__main__":
    unittest.main()
