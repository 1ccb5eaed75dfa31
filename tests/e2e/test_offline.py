"""The readiness watch in the real engine: a window whose page does not
complete the handshake within 8 seconds shows the offline page in the UI
language, which loads the watched address again 10 seconds later; a page that
completed it stays. On a working network (the session's loopback default
route, as GIO's network monitor sees it) the page says Kestrune is not
answering; with the network down (the routes taken away) it says there is no
internet, and the network coming back loads the watched address again.

The offline page is a generated document without the page bridge, so the
tests read what it shows as a user would: select all, copy, and read the
clipboard."""

import os
import subprocess
import time
import unittest

from harness import APP_ORIGIN, NO_INTERNET, NOT_ANSWERING, ShellTestCase, holds_for, network_up

READINESS_TIMEOUT = 8
RETRY_DELAY = 10


class OfflineCase(ShellTestCase):
    serve_at_start = False


class OfflinePage(OfflineCase):

    def test_shown_when_no_page_answers_and_its_retry_brings_the_app_back(self):
        window = self.shell_window()
        text = self.wait_for_text(window, NOT_ANSWERING if network_up() else NO_INTERNET)
        shown = time.monotonic()
        # Not before the watch's time-out, counted from the window's creation.
        self.assertGreaterEqual(shown - self.shell.started, READINESS_TIMEOUT)
        self.assertIn("Try again", text)

        # The app is back before the automatic retry.
        self.start_app()
        ready = self.wait_ready("/dashboard", timeout=RETRY_DELAY + 20)
        first_request = self.app.records("REQUEST")[0]
        self.assertEqual(first_request["path"], "/dashboard")
        self.assertGreaterEqual(time.monotonic() - shown, RETRY_DELAY - 2)
        self.assertEqual(self.state(ready["documentId"])["href"], f"{APP_ORIGIN}/dashboard")


class PolishOfflinePage(OfflineCase):
    language = "pl"

    def test_speaks_the_ui_language(self):
        message = "Kestrune nie odpowiada." if network_up() else "Nie ma internetu."
        text = self.wait_for_text(self.shell_window(), message)
        self.assertIn("Spróbuj ponownie", text)


def default_routes(action):
    """Adds or deletes the session's default routes over the loopback (IPv4 and IPv6)."""
    for family in ("-4", "-6"):
        subprocess.run(["ip", family, "route", action, "default", "dev", "lo"], capture_output=True, timeout=10)


@unittest.skipUnless(os.environ.get("KESTRUNE_E2E_ISOLATED") == "1",
                     "the network can only be taken down in the session's own network namespace")
class NetworkDown(OfflineCase):

    def setUp(self):
        default_routes("del")
        self.addCleanup(default_routes, "add")
        super().setUp()

    def test_says_there_is_no_internet_and_the_network_coming_back_retries(self):
        self.assertFalse(network_up())
        text = self.wait_for_text(self.shell_window(), NO_INTERNET)
        self.assertIn("Try again", text)
        self.assertNotIn(NOT_ANSWERING, text)
        # The page's "online" event: with the network down it sets no timer of its own.
        self.start_app()
        default_routes("add")
        self.assertTrue(network_up())
        ready = self.wait_ready("/dashboard", timeout=20)
        self.assertEqual(self.state(ready["documentId"])["href"], f"{APP_ORIGIN}/dashboard")


class ReadyPage(ShellTestCase):

    def test_a_page_that_completed_the_handshake_stays(self):
        page = self.wait_ready("/dashboard")["documentId"]
        # Nothing to wait for but time: past the watch's time-out, with a margin.
        holds_for(lambda: len(self.app.records("REQUEST")) == 1,
                  max(0.0, self.shell.started + READINESS_TIMEOUT + 2 - time.monotonic()), "the page's one request")
        state = self.state(page)
        self.assertEqual((state["documentId"], state["href"]), (page, f"{APP_ORIGIN}/dashboard"))
        self.assertEqual(len(self.app.records("REQUEST")), 1)


if __name__ == "__main__":
    unittest.main()
