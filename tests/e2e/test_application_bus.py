"""The shell on the session bus, on a private bus whose service folder (in
its own XDG_DATA_DIRS) holds a D-Bus service file naming this build's
program, with a scripted GNOME notification server (gtk_notification_server.py):

- the running shell owns com.kestrune.desktop; a notification goes to
  org.gtk.Notifications with the destination as its id and the click action;
- the server's click reaches the running copy (one process) and opens the
  inbox; after the shell quit, the same kept notification's click makes the
  bus start the shell, the page reports its account and main opens the
  inbox; a click for another account changes nothing.

Links and Activate from the desktop's launchers: test_launchers.py.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import (APP_ORIGIN, BUS_CONFIG, ReferenceApp, has_failed, home_environment, install_address_handler,
                     make_home, program_pids, stop_program, wait_until)

HERE = Path(__file__).resolve().parent
DEBIAN_PYTHON = "/usr/bin/python3"  # python3-gi is Debian's
NAME = "com.kestrune.desktop"
PATH = "/com/kestrune/desktop"
INBOX = "/dashboard/websites/reference/inbox"



def destination(account):
    return {"id": "event-1", "accountId": account, "websiteId": "site-reference", "websiteSlug": "reference",
            "href": INBOX}


class ApplicationBus(unittest.TestCase):

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="kestrune-e2e-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.app = ReferenceApp(os.environ["KESTRUNE_REFERENCE_APP"], self.work)
        self.addCleanup(self.app.stop)
        self.program = os.path.realpath(os.environ["KESTRUNE_SHELL"])
        home = make_home(self.work)
        install_address_handler(home / "data", home / "config", self.work / "opened-by-desktop.txt")
        services = self.work / "xdg" / "dbus-1" / "services"
        services.mkdir(parents=True)
        (services / f"{NAME}.service").write_text(f"[D-BUS Service]\nName={NAME}\nExec={self.program}\n")
        config = self.work / "bus.conf"
        socket = self.work / "bus"
        config.write_text(BUS_CONFIG.format(listen=f"unix:path={socket}", services="<standard_session_servicedirs/>"))
        self.address = f"unix:path={socket}"
        # The bus passes its own environment on to what it starts: the shell's private folders.
        self.env = home_environment(home)
        self.env.update({"XDG_DATA_DIRS": f"{self.work / 'xdg'}:/usr/local/share:/usr/share",
                         "DBUS_SESSION_BUS_ADDRESS": self.address})
        self.output_path = self.work / "shell.out"
        self.output = open(self.output_path, "w")
        self.addCleanup(self.output.close)
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork"], env=self.env,
                                    stdout=self.output, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop, self.bus)
        wait_until(socket.exists, 10, "the private bus")
        self.server_log = self.work / "server.jsonl"
        log = open(self.server_log, "w")
        self.addCleanup(log.close)
        self.server = subprocess.Popen([DEBIAN_PYTHON, str(HERE / "gtk_notification_server.py")], env=self.env,
                                       stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(self.stop, self.server)
        wait_until(lambda: "ready" in self.server_log.read_text(), 10, "the scripted server")
        self.addCleanup(self.stop_shell)
        self.addCleanup(self.report)

    @staticmethod
    def stop(process):
        if process.stdin is not None:
            process.stdin.close()
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)

    def report(self):
        if has_failed(self):
            print(f"--- shell and bus output ---\n{self.output_path.read_text(errors='replace')}")
            print(f"--- server ---\n{self.server_log.read_text(errors='replace')}")

    def shell_pids(self):
        return program_pids(self.program)

    def stop_shell(self):
        stop_program(self.program)

    def start_shell(self):
        process = subprocess.Popen([self.program], env=self.env, stdout=self.output, stderr=subprocess.STDOUT,
                                   cwd=str(self.work))
        self.addCleanup(self.stop, process)
        return process

    def gdbus(self, *args):
        return subprocess.run(["gdbus", "call", "--address", self.address, *args], capture_output=True, text=True,
                              timeout=30, check=True).stdout.strip()

    def name_owned(self):
        return self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", NAME) == "(true,)"

    def call_application(self, method, *args):
        return self.gdbus("--dest", NAME, "--object-path", PATH, "--method", f"org.freedesktop.Application.{method}",
                          *args)

    def ready(self, path, after=()):
        def probe():
            return next((value for value in self.app.records("READY") if value.get("href") == f"{APP_ORIGIN}{path}"
                         and value.get("documentId") not in after), None)
        return wait_until(probe, 40, f"the page at {path} to be ready")

    def server_calls(self, method):
        lines = [line for line in self.server_log.read_text().splitlines() if line.startswith("{")]
        return [call["args"] for call in map(json.loads, lines) if call["method"] == method]

    def click(self, index):
        clicks = self.server_log.read_text().count(f"clicked {index}")
        self.server.stdin.write(f"click {index}\n")
        self.server.stdin.flush()
        wait_until(lambda: self.server_log.read_text().count(f"clicked {index}") > clicks
                   or "click failed" in self.server_log.read_text(), 60, "the click to be answered")
        self.assertNotIn("click failed", self.server_log.read_text())

    def signed_in(self, account="acct-a"):
        main = self.ready("/dashboard")["documentId"]
        wait_until(lambda: self.app.value(main, "state")["reading"]["epoch"], 20, "the page's epoch")
        self.assertEqual(self.app.value(main, "use-account", account=account), {"ok": True})
        return main

    def test_a_kept_notification_reaches_the_running_copy_and_starts_the_shell_when_it_is_gone(self):
        self.start_shell()
        main = self.signed_in()
        wait_until(self.name_owned, 20, "the shell to own its bus name")
        [pid] = self.shell_pids()

        self.assertEqual(self.app.value(main, "notify", title="Zażółć ✓", body="<b>& text", eventIds=["event-1"]),
                         {"ok": True, "value": "sent"})
        [[app_id, notification_id, fields]] = self.server_calls("AddNotification")
        self.assertEqual(app_id, NAME)
        self.assertEqual(json.loads(notification_id), destination("acct-a"))
        self.assertEqual(fields["title"], "Zażółć ✓")
        self.assertEqual(fields["body"], "<b>& text")
        self.assertEqual(fields["default-action"], "app.notification-click")
        # The click's target is the identifier behind the shell's seal: only that one is taken.
        target = fields["default-action-target"]
        self.assertRegex(target, r"^[0-9a-f]{64}\.")
        self.assertEqual(target[65:], notification_id)

        # Running: the click goes to this copy.
        self.click(0)
        first_inbox = self.ready(INBOX)["documentId"]
        self.assertEqual(self.shell_pids(), [pid])

        # Gone: the kept notification's click makes the bus start the shell;
        # the page reports its account (kept from the last run) and main opens the inbox.
        self.stop_shell()
        self.assertFalse(self.name_owned())
        self.click(0)
        self.ready("/dashboard", after=(main,))
        inbox = self.ready(INBOX, after=(first_inbox,))["documentId"]
        [started] = self.shell_pids()
        self.assertNotEqual(started, pid)
        self.assertTrue(self.name_owned())
        wait_until(lambda: self.app.value(inbox, "state")["reading"]["account"] == "acct-a", 20,
                   "the inbox page to report its account")

        # A click for another account changes nothing.
        self.call_application("ActivateAction", "notification-click",
                              f"[<'{json.dumps(destination('acct-b'), separators=(',', ':'))}'>]", "{}")
        # Nor does one the shell did not post, for the signed-in account: a bare
        # destination, or the posted seal on another destination.
        forged = json.dumps(dict(destination("acct-a"), href="/dashboard/websites/reference/settings/delete"),
                            separators=(",", ":"))
        for made_up in (forged, target[:65] + forged):
            self.call_application("ActivateAction", "notification-click", f"[<'{made_up}'>]", "{}")
        self.call_application("Activate", "{}")  # answered after the click: that one is handled
        state = self.app.value(inbox, "state")
        self.assertEqual(state["href"], f"{APP_ORIGIN}{INBOX}")
        self.assertEqual(self.shell_pids(), [started])
        # The posted one still works after them, and nothing asked for the made-up page.
        self.click(0)
        self.ready(INBOX, after=(first_inbox, inbox))
        self.assertFalse([r for r in self.app.records("REQUEST") if "/settings/" in r.get("path", "")])


if __name__ == "__main__":
    unittest.main()
