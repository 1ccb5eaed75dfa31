"""The readiness watch in the real engine: a window whose page does not
complete the handshake within 8 seconds shows the offline page in the UI
language, which loads the watched address again 10 seconds later; a page that
completed it stays.

The offline page is a generated document without the page bridge, so the
tests read what it shows as a user would: select all, copy, and read the
clipboard."""

import time
import unittest

from harness import APP_ORIGIN, ShellTestCase, holds_for

READINESS_TIMEOUT = 8
RETRY_DELAY = 10


class OfflineCase(ShellTestCase):
    serve_at_start = False


class OfflinePage(OfflineCase):

    def test_shown_when_no_page_answers_and_its_retry_brings_the_app_back(self):
        window = self.shell_window()
        text = self.wait_for_text(window, "There is no internet.")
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
        text = self.wait_for_text(self.shell_window(), "Nie ma internetu.")
        self.assertIn("Spróbuj ponownie", text)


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
