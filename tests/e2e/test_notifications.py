"""Notifications from the page to the desktop's notification server and back.

With dunst (the session's real server): a notification sent from the
reference app shows its non-ASCII title and a body with markup characters
exactly as text, a second one for the same destination replaces it, and
dunst's default action brings the hidden main window back on the inbox.

With a scripted server on a private bus (notification_server.py) that
refuses, answers late or never answers, and with no server at all: the page
gets the matching error codes, and the shell keeps answering other calls
while it waits.
"""

import json
import os
import re
import subprocess
import unittest
from html import unescape
from pathlib import Path

from harness import APP_ORIGIN, PrivateBusTestCase, ShellTestCase, stop_process, wait_until

INBOX = "/dashboard/websites/reference/inbox"
HERE = Path(__file__).resolve().parent
DEBIAN_PYTHON = "/usr/bin/python3"  # python3-gi is Debian's


def dunstctl(*args):
    return subprocess.run(["dunstctl", *args], capture_output=True, text=True, timeout=10, check=True).stdout


def signed_in(test, account="acct-a"):
    """The main page's document id, once it reported the account."""
    main = test.wait_ready("/dashboard")["documentId"]
    wait_until(lambda: test.state(main)["reading"]["epoch"], 20, "the page's epoch")
    test.assertEqual(test.app.value(main, "use-account", account=account), {"ok": True})
    return main


class WithDunst(ShellTestCase):
    def test_shown_as_text_replaced_for_the_same_destination_and_clicked(self):
        window = self.shell_window()
        main = signed_in(self)
        self.assertEqual(self.app.value(main, "permission", request=False), {"ok": True, "value": "granted"})
        title = "Zażółć gęślą jaźń ✓ Ångström"
        body = "<b>& stays text"
        first = self.app.value(main, "notify", title=title, body=body, eventIds=["event-1"])
        self.assertEqual(first, {"ok": True, "value": "sent"})
        wait_until(lambda: dunstctl("count", "displayed").strip() == "1", 10, "dunst to show the notification")
        # The same destination (its event is event-1) for a new event: it replaces the first.
        second = self.app.value(main, "notify", title=f"{title} 2", body=body, eventIds=["event-2", "event-1"],
                                destinationEvent="event-1")
        self.assertEqual(second, {"ok": True, "value": "sent"})
        self.assertEqual(self.app.value(main, "notify", title=title, body=body, eventIds=["event-2"]),
                         {"ok": True, "value": "duplicate"})
        self.assertEqual(dunstctl("count", "displayed").strip(), "1")

        subprocess.run(["wmctrl", "-i", "-c", window], check=True)  # closing main hides it
        wait_until(lambda: not self.visible_windows(), 10, "the main window to hide")
        dunstctl("action", "0")  # dunst's default action on the notification shown
        inbox = self.wait_ready(INBOX)["documentId"]
        self.assertTrue(self.visible_windows(), "the main window is shown again")
        self.assertEqual(self.state(inbox)["href"], f"{APP_ORIGIN}{INBOX}")

        # What dunst showed, from its history once closed.
        dunstctl("close")
        def newest():
            entries = json.loads(dunstctl("history"))["data"][0]
            return entries[0] if entries else None
        shown = wait_until(newest, 10, "the notification in dunst's history")
        self.assertEqual(shown["appname"]["data"], "Kestrune")
        self.assertEqual(shown["summary"]["data"], f"{title} 2")
        message = shown["message"]["data"]  # dunst's markup of summary and body
        self.assertEqual(unescape(re.sub(r"<[^>]*>", "", message)), f"{title} 2\n{body}")
        self.assertEqual(shown["default_action_name"]["data"], "default")




class WithAScriptedServer(PrivateBusTestCase):
    """The shell on a bus of its own, which starts no service on demand: no
    notification server unless the test starts the scripted one."""

    def start_server(self, mode):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        log = Path(self.work) / f"server-{mode}.jsonl"
        self.server_log = log
        out = open(log, "w")
        self.addCleanup(out.close)
        server = subprocess.Popen([DEBIAN_PYTHON, str(HERE / "notification_server.py"), mode], env=env, stdout=out,
                                  stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, server)
        wait_until(lambda: "ready" in log.read_text() or server.poll() is not None, 10, "the scripted server")
        self.assertIsNone(server.poll(), log.read_text())

    def server_calls(self, method):
        lines = self.server_log.read_text().splitlines()[1:]
        return [call["args"] for call in map(json.loads, lines) if call["method"] == method]

    def started_call(self, tag):
        return next((r["data"] for r in self.app.logs("started-call") if r["data"]["tag"] == tag), None)

    def test_no_server(self):
        main = signed_in(self)
        for request in (False, True):
            self.assertEqual(self.app.value(main, "permission", request=request), {"ok": True, "value": "unavailable"})
        self.assertEqual(self.app.value(main, "notify", title="t", body="b"),
                         {"ok": False, "error": "notification_denied"})

    def test_a_refusing_server(self):
        self.start_server("refuse")
        main = signed_in(self)
        self.assertEqual(self.app.value(main, "permission", request=False), {"ok": True, "value": "granted"})
        for _ in range(2):  # the keys of a failed delivery are free again
            self.assertEqual(self.app.value(main, "notify", title="Cześć", body="<i>a & b</i>", eventIds=["r-1"]),
                             {"ok": False, "error": "notification_delivery"})
        notify = self.server_calls("Notify")
        self.assertEqual(len(notify), 2)
        app_name, replaces, icon, summary, body, actions, hints, expire = notify[0]
        self.assertEqual((app_name, replaces, icon, summary), ("Kestrune", 0, "", "Cześć"))
        self.assertEqual(body, "&lt;i&gt;a &amp; b&lt;/i&gt;")  # the server reads markup: escaped
        self.assertEqual(actions, ["default", "Open"])
        self.assertEqual(hints, {"desktop-entry": "com.kestrune.desktop"})  # no sound capability, no sound
        self.assertEqual(expire, -1)

    def test_a_late_server_times_out_while_the_shell_keeps_answering(self):
        self.start_server("late")
        main = signed_in(self)
        tag = self.app.value(main, "start-notify", title="late", body="b", eventIds=["l-1"])
        wait_until(lambda: self.server_calls("Notify"), 10, "the server to be asked")
        # The UI thread answers while the send waits.
        epoch = self.app.value(main, "invoke", name="desktop_notification_reset", args={})
        self.assertIsInstance(epoch, int)
        self.assertIsNone(self.started_call(tag), "the send is still waiting")
        outcome = wait_until(lambda: self.started_call(tag), 20, "the send's answer")
        self.assertEqual((outcome["ok"], outcome["error"]), (False, "notification_delivery_timeout"))

    def test_a_server_that_never_answers(self):
        self.start_server("never")
        main = signed_in(self)
        tags = [self.app.value(main, "start-notify", title=f"n{i}", body="b", eventIds=[f"n-{i}"]) for i in range(3)]
        wait_until(lambda: len(self.server_calls("GetServerInformation")) == 3, 10, "three questions to the server")
        # More sends wait than the async runtime has workers, and it still runs other commands.
        status = self.app.value(main, "invoke", name="desktop_update_check", args={})
        self.assertIn("currentVersion", status)
        self.assertEqual([self.started_call(tag) for tag in tags], [None, None, None])
        for tag in tags:
            outcome = wait_until(lambda: self.started_call(tag), 20, "a send's answer")
            self.assertEqual((outcome["ok"], outcome["error"]), (False, "notification_permission_timeout"))
        self.assertEqual(self.app.value(main, "permission", request=False, timeout=20),
                         {"ok": False, "error": "notification_permission_timeout"})


if __name__ == "__main__":
    unittest.main()
