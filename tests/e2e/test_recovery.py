"""Staying signed in and coming back from the engine's faults, in the real
engine: cookies and local storage survive a restart with the same home, in
owner-only folders; a window whose web process is killed loads its page
again (once a minute at most, then the offline page); a killed network
process is survived; a redirect off the app's hosts leaves the page that was
there live."""

import os
import signal
import sqlite3
import stat
import subprocess
import time
import unittest
from pathlib import Path

from harness import APP_ORIGIN, NO_INTERNET, PAGE_STOPPED, Shell, ShellTestCase, holds_for, network_up, wait_until

# A crashed page is loaded again and completes its handshake within this.
RECOVERY_TIME = 10
INBOX = "/dashboard/websites/crash/inbox"


def children(pid, name):
    """The process ids of pid's children whose command name starts with name."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            command = (entry / "comm").read_text().strip()
        except OSError:
            continue
        if int(fields[1]) == pid and command.startswith(name):
            found.append(int(entry.name))
    return found


class RecoveryCase(ShellTestCase):

    def web_processes(self):
        return set(children(self.shell.process.pid, "WebKitWebProces"))

    def kill(self, pids):
        self.assertTrue(pids, "no engine process to kill")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)

    def bridge_answers(self, document_id):
        return self.app.value(document_id, "invoke", name="app.name") == "Kestrune"


class PersistentData(RecoveryCase):

    def test_cookie_and_local_storage_survive_a_restart_in_owner_only_folders(self):
        first = self.wait_ready("/dashboard")["documentId"]
        self.assertEqual(self.app.value(first, "fetch", url="/__cookie?value=signed-in-42"), 204)
        self.assertEqual(self.app.value(first, "storage", key="kept", value="across restarts"), "across restarts")
        before = len(self.app.records("REQUEST"))

        self.shell.stop()  # SIGTERM, as the session ending does
        self.shell = Shell(os.environ["KESTRUNE_SHELL"], self.url, self.work)
        self.addCleanup(self.shell.stop)
        second = self.wait_ready("/dashboard", after={first})["documentId"]

        # The first request after the restart carries the cookie.
        first_after = self.app.records("REQUEST")[before]
        self.assertEqual(first_after["path"], "/dashboard")
        self.assertIn("session=signed-in-42", first_after["cookie"] or "")
        self.assertEqual(self.app.value(second, "storage", key="kept"), "across restarts")

        home = Path(self.work) / "home"
        data = home / "data" / "com.kestrune.desktop"
        cookies = data / "cookies.sqlite"
        self.assertEqual(stat.S_IMODE(data.stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE((home / "cache" / "com.kestrune.desktop").stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(cookies.stat().st_mode), 0o600)
        with sqlite3.connect(f"file:{cookies}?mode=ro", uri=True) as store:
            kept = store.execute("SELECT name, value FROM moz_cookies").fetchall()
        self.assertIn(("session", "signed-in-42"), kept)


class ReadOnlyData(RecoveryCase):

    def prepare_home(self, home):
        # The data folder's place is taken: nothing can be kept there.
        (home / "data").mkdir(parents=True, exist_ok=True)
        (home / "data" / "com.kestrune.desktop").write_text("not a folder")

    def test_the_shell_starts_with_its_data_in_memory_and_says_why_once(self):
        page = self.wait_ready("/dashboard")["documentId"]
        self.assertEqual(self.app.value(page, "fetch", url="/__cookie?value=in-memory"), 204)
        self.assertTrue(self.bridge_answers(page))
        said = [line for line in self.shell.output_text().splitlines() if "kept in memory" in line]
        self.assertEqual(len(said), 1, self.shell.output_text())
        self.assertIn("com.kestrune.desktop", said[0])


class WebProcessCrash(RecoveryCase):

    def crash_and_recover(self, path, page, pids):
        self.kill(pids)
        killed = time.monotonic()
        ready = self.wait_ready(path, timeout=RECOVERY_TIME + 5, after={page})
        self.assertLess(time.monotonic() - killed, RECOVERY_TIME)
        self.assertTrue(self.bridge_answers(ready["documentId"]))
        return ready["documentId"]

    def test_main_comes_back_and_a_second_crash_within_a_minute_ends_on_the_offline_page(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        page = self.crash_and_recover("/dashboard", page, self.web_processes())

        requests = len([r for r in self.app.records("REQUEST") if r["path"] == "/dashboard"])
        self.kill(self.web_processes())
        # On a working network the page says what happened: not the internet.
        text = self.wait_for_text(window, PAGE_STOPPED if network_up() else NO_INTERNET, timeout=RECOVERY_TIME)
        self.assertIn("Try again", text)
        # No reload of its own: only the offline page's retry, 10 s later, loads it again.
        time.sleep(5)
        self.assertEqual(len([r for r in self.app.records("REQUEST") if r["path"] == "/dashboard"]), requests)
        self.wait_ready("/dashboard", timeout=30, after={page})

    def test_hidden_main_comes_back(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)  # closing main hides it
        wait_until(lambda: not self.visible_windows(), 10, "main to be hidden")
        self.crash_and_recover("/dashboard", page, self.web_processes())
        self.assertEqual(self.visible_windows(), [])

    def test_a_site_window_comes_back_and_main_is_left_alone(self):
        self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        before = self.web_processes()
        self.app.value(main, "open-site-window", request={"requestId": "crash", "url": f"{APP_ORIGIN}{INBOX}",
                                                          "label": "torn-crash"})
        site = self.wait_ready(INBOX)["documentId"]
        self.crash_and_recover(INBOX, site, self.web_processes() - before)
        self.assertTrue(self.bridge_answers(main))


class NetworkProcessCrash(RecoveryCase):

    def test_a_load_under_way_fails_and_its_watch_brings_the_page_back(self):
        page = self.wait_ready("/dashboard")["documentId"]
        slow = "/__slow?seconds=3"
        self.app.value(page, "navigate", url=slow)
        self.app.wait_for("REQUEST", lambda value: value["path"] == "/__slow", timeout=15)
        self.kill(children(self.shell.process.pid, "WebKitNetworkP"))
        # The readiness watch (8 s), then the offline page's retry (10 s).
        ready = self.wait_ready(slow, timeout=8 + 10 + 15)
        self.assertTrue(self.bridge_answers(ready["documentId"]))


class RefusedRedirect(RecoveryCase):

    def test_a_link_redirecting_off_the_app_leaves_the_page_live_and_is_requested_once(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.activate_element(window, page, "link-redirect-outside")
        self.app.wait_for("REQUEST", lambda value: value["path"] == "/__redirect")
        # Well past the readiness watch and the offline page's retry.
        holds_for(lambda: len([r for r in self.app.records("REQUEST") if r["path"] == "/__redirect"]) == 1, 20,
                  "one request of the redirecting address")
        state = self.state(page)
        self.assertEqual((state["documentId"], state["href"]), (page, f"{APP_ORIGIN}/dashboard"))
        self.assertTrue(self.bridge_answers(page))
        self.assertEqual(len([r for r in self.app.records("REQUEST") if r["path"] == "/__redirect"]), 1)
        self.assertEqual(len(self.app.records("READY")), 1)


if __name__ == "__main__":
    unittest.main()
