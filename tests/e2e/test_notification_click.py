"""A click on a notification, delivered as the desktop's notification server
would (the Destination JSON handed to the activation entry point), brings the
hidden main window back on the inbox page of the account that the page
reported; a click for another account changes nothing."""

import json
import subprocess
import unittest

from harness import APP_ORIGIN, ShellTestCase, wait_until

INBOX = "/dashboard/websites/reference/inbox"
OTHER_INBOX = "/dashboard/websites/other/inbox"


def destination(account, slug, href):
    return {"id": "event-1", "accountId": account, "websiteId": "site-reference", "websiteSlug": slug, "href": href}


class NotificationClick(ShellTestCase):
    executable_variable = "KESTRUNE_CLICK_SHELL"
    shell_stdin = subprocess.PIPE

    def click(self, record):
        self.shell.process.stdin.write((json.dumps(record) + "\n").encode())
        self.shell.process.stdin.flush()

    def clicks_delivered(self):
        return self.shell.output_text().count("click delivered: yes")

    def test_a_click_brings_back_the_hidden_main_window_on_the_inbox_of_its_account(self):
        window = self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        reading = wait_until(lambda: self.state(main)["reading"]["epoch"], 20, "the page's epoch")
        self.assertEqual(reading, 2)  # the load reset the window once, the page's own reset again
        self.assertEqual(self.app.value(main, "use-account", account="acct-a"), {"ok": True})
        self.assertEqual(self.state(main)["reading"]["account"], "acct-a")

        subprocess.run(["wmctrl", "-i", "-c", window], check=True)  # closing main hides it
        wait_until(lambda: not self.visible_windows(), 10, "the main window to hide")

        # Another account's click first: by the time the second click has
        # been carried out on the UI thread, the first has been handled too.
        self.click(destination("acct-b", "other", OTHER_INBOX))
        self.click(destination("acct-a", "reference", INBOX))
        inbox = self.wait_ready(INBOX)["documentId"]
        self.assertEqual(self.clicks_delivered(), 2)
        self.assertTrue(self.visible_windows(), "the main window is shown again")
        state = wait_until(lambda: (lambda s: s if s["reading"]["account"] else None)(self.state(inbox)), 20,
                           "the inbox page to report its account")
        self.assertEqual(state["href"], f"{APP_ORIGIN}{INBOX}")
        self.assertEqual(state["reading"], {"epoch": 4, "account": "acct-a", "reported": {"ok": True}})
        self.assertEqual(state["visibility"], "visible")
        self.assertEqual([r for r in self.app.records("REQUEST") if r.get("path", "").startswith(OTHER_INBOX)], [])
        self.assertEqual([r for r in self.app.logs("loaded") if r["href"].startswith(f"{APP_ORIGIN}{OTHER_INBOX}")], [])

    def test_a_click_for_another_account_changes_nothing(self):
        self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        wait_until(lambda: self.state(main)["reading"]["epoch"], 20, "the page's epoch")
        self.assertEqual(self.app.value(main, "use-account", account="acct-a"), {"ok": True})
        self.click(destination("acct-b", "reference", INBOX))
        wait_until(lambda: self.clicks_delivered() == 1, 10, "the click to be delivered")
        # The page is still the same document on the dashboard, and it still answers.
        state = self.state(main)
        self.assertEqual(state["href"], f"{APP_ORIGIN}/dashboard")
        self.assertEqual(state["reading"]["account"], "acct-a")
        self.assertEqual([r for r in self.app.logs("loaded") if r["href"] != f"{APP_ORIGIN}/dashboard"], [])


if __name__ == "__main__":
    unittest.main()
