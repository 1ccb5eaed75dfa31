"""Links in a page of the app: the navigation policy keeps the window on the
app's hosts, and links meant for outside the window go to the desktop's
default handler, web addresses only."""

import time
import unittest

from harness import APP_ORIGIN, APP_PORT, ShellTestCase, wait_until

OUTSIDE = f"127.0.0.2:{APP_PORT}"


class Links(ShellTestCase):

    def test_a_link_to_an_outside_host_leaves_the_page_where_it_was(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.activate_element(window, page, "link-outside-local")

        # The outside address is this machine's own server, which answers at
        # once: allowed, its page would show well within the time given here.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            self.assertEqual([value["href"] for value in self.app.logs("loaded") if OUTSIDE in value["href"]], [])
            time.sleep(0.1)
        state = self.state(page)
        self.assertEqual((state["documentId"], state["href"]), (page, f"{APP_ORIGIN}/dashboard"))
        self.assertEqual(state["linksClicked"], ["link-outside-local"])

    def test_blank_target_links_open_web_addresses_on_the_desktop_and_drop_mail_addresses(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.activate_element(window, page, "link-blank-mailto")
        self.activate_element(window, page, "link-blank-https")

        # The clicks reach the shell in order: once the second address is
        # written and no run of the handler is left, a first one would be there.
        wait_until(self.shell.opened_addresses, 15, "the desktop's handler to be given an address")
        wait_until(lambda: not self.shell.handler_running(), 10, "the desktop's handler to finish")
        self.assertEqual(self.shell.opened_addresses(), ["https://example.org/"])
        # No window of its own, and the page stayed.
        self.assertEqual(len(self.visible_windows()), 1)
        self.assertEqual(self.state(page)["href"], f"{APP_ORIGIN}/dashboard")


if __name__ == "__main__":
    unittest.main()
