"""What a page of the app finds in a shell window: the address it was opened
on, the user agent, the shell's globals, and the commands its origin may
call."""

import unittest

from harness import APP_ORIGIN, APP_PORT, USER_AGENT, ShellTestCase

DASHBOARD = f"{APP_ORIGIN}/dashboard"
INBOX_PATH = "/dashboard/websites/reference/inbox"


class PageEnvironment(ShellTestCase):

    def test_opens_the_given_address_and_every_page_request_carries_the_desktop_user_agent(self):
        ready = self.wait_ready("/dashboard")
        state = self.state(ready["documentId"])
        self.assertEqual(state["href"], DASHBOARD)
        self.assertEqual(state["visibility"], "visible")

        requests = self.app.records("REQUEST")
        self.assertEqual(requests[0]["path"], "/dashboard")
        self.assertEqual({request["userAgent"] for request in requests}, {USER_AGENT})

    def test_globals_of_each_document(self):
        window = self.shell_window()
        first = self.wait_ready("/dashboard")["documentId"]

        # To another page of the app: the window's first address stays.
        self.activate_element(window, first, "link-inbox")
        inbox = self.wait_ready(INBOX_PATH)["documentId"]
        state = self.state(inbox)
        self.assertEqual(state["desktopUrl"], DASHBOARD)
        self.assertEqual(state["documentUrl"], f"{APP_ORIGIN}{INBOX_PATH}")

        # The flag is read-only: each attempt fails and leaves 1.
        self.assertEqual(self.app.value(inbox, "overwrite-bridge-flag"),
                         {"assignment": "TypeError", "defineProperty": "TypeError", "deletion": "TypeError",
                          "value": 1})

        # The same page loaded again is another document.
        self.activate_element(window, inbox, "link-dashboard")
        again = self.wait_ready("/dashboard", after={first})["documentId"]
        self.assertNotEqual(again, first)
        self.assertEqual(self.state(again)["documentUrl"], DASHBOARD)

    def test_framework_commands_answer_the_development_origin_only(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.assertEqual(self.invoke(page, "app.version"), {"ok": True, "value": "0.2.2"})
        self.assertEqual(self.invoke(page, "os.platform"), {"ok": True, "value": "linux"})
        # The shell's own commands answer too; a build tree is no install
        # folder, so updates are not available for it.
        self.assertEqual(self.invoke(page, "desktop_update_check"),
                         {"ok": True, "value": {"currentVersion": "0.2.2", "availableVersion": None,
                                                "supported": False, "checkFailed": False}})

        # The same page at the loopback address: a host the navigation policy
        # admits, but not the origin the access rules name.
        self.activate_element(window, page, "link-loopback-address")
        other = self.app.wait_for_log("loaded", lambda value: value["href"] == f"http://127.0.0.1:{APP_PORT}/dashboard")
        self.assertEqual(self.invoke(other["documentId"], "app.version"),
                         {"ok": False, "error": "Command app.version not allowed by ACL"})

    def invoke(self, document_id, name):
        return self.app.command(document_id, "invoke", name=name)


if __name__ == "__main__":
    unittest.main()
