"""Permission requests in the real engine (the shell with the engine's
made-up cameras): a page of the app that asks for the camera gets a question
in the window, which the user answers, and the answer holds for the origin
for the rest of the run; a page outside the access rules is refused without
a question.

With KESTRUNE_SCREENSHOT_DIR set, the window with the question is written
there as permission-prompt.png."""

import os
import subprocess
import time
import unittest
from pathlib import Path

from harness import APP_PORT, ShellTestCase, wait_until

# A page the window may show that the access rules do not admit: the loopback
# address on the development origin's port, an origin of its own.
OUTSIDE_ORIGIN = f"http://127.0.0.1:{APP_PORT}"


class CameraCase(ShellTestCase):
    executable_variable = "KESTRUNE_CAPTURE_SHELL"

    def ask_camera(self, page):
        """Asks for the camera in the page; the number of its camera outcomes so far."""
        before = len([value for value in self.app.logs("camera") if value["documentId"] == page])
        self.assertEqual(self.app.value(page, "camera"), "asked")
        return before

    def outcome(self, page, before, timeout=15):
        """The page's next camera outcome: "granted" or the error's name."""
        def probe():
            outcomes = [value for value in self.app.logs("camera") if value["documentId"] == page]
            return outcomes[before]["data"] if len(outcomes) > before else None
        return wait_until(probe, timeout, "the page's camera outcome")

    def no_outcome_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.shell.check_running()
            self.assertEqual(self.app.logs("camera"), [])
            time.sleep(0.2)


class FromTheApp(CameraCase):

    def test_the_user_is_asked_and_the_answer_holds_for_the_origin(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        before = self.ask_camera(page)
        # The question waits for the user: the page hears nothing meanwhile.
        self.no_outcome_for(3)
        screenshots = os.environ.get("KESTRUNE_SCREENSHOT_DIR")
        if screenshots:
            subprocess.run(["import", "-window", window, str(Path(screenshots) / "permission-prompt.png")],
                           check=True)
        self.press(window, "alt+a")  # the question's Allow
        self.assertEqual(self.outcome(page, before), {"result": "granted", "tracks": 1})

        # Asked again, and from the next page of the origin: no question.
        before = self.ask_camera(page)
        self.assertEqual(self.outcome(page, before, timeout=5)["result"], "granted")
        self.app.value(page, "navigate", url="/dashboard/websites/reference/inbox")
        inbox = self.wait_ready("/dashboard/websites/reference/inbox")["documentId"]
        before = self.ask_camera(inbox)
        self.assertEqual(self.outcome(inbox, before, timeout=5)["result"], "granted")

    def test_a_refusal_holds_too(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        before = self.ask_camera(page)
        self.no_outcome_for(2)
        self.press(window, "alt+d")  # the question's Deny
        self.assertEqual(self.outcome(page, before)["result"], "NotAllowedError")
        before = self.ask_camera(page)
        self.assertEqual(self.outcome(page, before, timeout=5)["result"], "NotAllowedError")


class FromAnOutsidePage(CameraCase):
    url = f"{OUTSIDE_ORIGIN}/dashboard"

    def test_it_is_refused_without_a_question(self):
        window = self.shell_window()
        page = self.app.wait_for_log("loaded", lambda value: value["href"] == self.url)["documentId"]
        before = self.ask_camera(page)
        # Refused at once: nothing waited for the user, who answers nothing.
        self.assertEqual(self.outcome(page, before, timeout=5)["result"], "NotAllowedError")
        # Pressing Allow's key now allows nothing that a later request could use.
        self.press(window, "alt+a")
        before = self.ask_camera(page)
        self.assertEqual(self.outcome(page, before, timeout=5)["result"], "NotAllowedError")


if __name__ == "__main__":
    unittest.main()
