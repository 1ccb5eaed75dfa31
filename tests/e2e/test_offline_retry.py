"""The offline page's own ways back, in the real engine, with the network
unavailable (the session's network without its default route: the engine
reports no network and pages see navigator.onLine false, so the page makes
no retry of its own): the "Try again" button, and the browser's `online`
event once the network is back. The app is served again before either; the
page stays until one of them loads it."""

import os
import subprocess
import unittest

from harness import APP_ORIGIN, ShellTestCase, holds_for

RETRY_DELAY = 10


def default_routes(present):
    verb = "add" if present else "del"
    for family in ("-4", "-6"):
        subprocess.run(["ip", family, "route", verb, "default", "dev", "lo"], capture_output=True, timeout=10)


class WithoutNetwork(ShellTestCase):
    serve_at_start = False

    def setUp(self):
        if os.environ.get("KESTRUNE_E2E_ISOLATED") != "1":
            self.skipTest("needs the session's own network namespace (tests/e2e/session.sh)")
        default_routes(False)
        self.addCleanup(default_routes, True)
        super().setUp()

    def offline_page_with_the_app_back(self):
        """The offline page's window once the app is served again; no request
        reached it past the time of the page's automatic retry."""
        window = self.shell_window()
        text = self.wait_for_text(window, "There is no internet.")
        self.assertIn("Try again", text)
        self.start_app()
        holds_for(lambda: not self.app.records("REQUEST"), RETRY_DELAY + 3, "no request from the offline page")
        return window

    def test_try_again_loads_the_watched_address(self):
        window = self.offline_page_with_the_app_back()
        # The button is the page's one control: Tab gives it the focus, Return presses it.
        self.press(window, "Tab")
        self.press(window, "Return")
        ready = self.wait_ready("/dashboard", timeout=20)
        self.assertEqual(self.app.records("REQUEST")[0]["path"], "/dashboard")
        self.assertEqual(self.state(ready["documentId"])["href"], f"{APP_ORIGIN}/dashboard")

    def test_the_network_coming_back_loads_the_watched_address(self):
        self.offline_page_with_the_app_back()
        default_routes(True)
        ready = self.wait_ready("/dashboard", timeout=20)
        self.assertEqual(self.app.records("REQUEST")[0]["path"], "/dashboard")
        self.assertEqual(self.state(ready["documentId"])["href"], f"{APP_ORIGIN}/dashboard")


if __name__ == "__main__":
    unittest.main()
