"""Notifications from the page to the desktop's notification server and back.

With dunst (the session's real server): a notification sent from the
reference app shows its non-ASCII title and a body with markup characters
exactly as text, a second one for the same destination replaces it, and
dunst's default action brings the hidden main window back on the inbox.

With dunst, xfce4-notifyd and lxqt-notificationd, each started on a private
bus of the test's own, as the servers the desktop runs: every notification
carries the application's icon name and desktop entry (seen on the bus by
dbus-monitor), a click on it (xdotool, on the server's own window) brings
main back on the inbox and the clicked notification goes (lxqt-notificationd
would leave it up), notifications about an inbox go once the focused main
window shows that inbox, and once the shell has quit (the menu's Quit; the
session's SIGTERM) none of its notifications is left on screen. A finished download's notice
carries the same, opens the file when clicked and offers Show in folder.

With a scripted server on a private bus (notification_server.py) that
refuses, answers late or never answers, and with no server at all: the page
gets the matching error codes, and the shell keeps answering other calls
while it waits. One that keeps expired notifications in its list (as
Plasma's history does) gets them withdrawn when the shell ends.
"""

import json
import os
import re
import signal
import subprocess
import time
import unittest
from html import unescape
from pathlib import Path

from harness import APP_ORIGIN, PrivateBusTestCase, ShellTestCase, stop_process, wait_until, xdotool

INBOX = "/dashboard/websites/reference/inbox"
HERE = Path(__file__).resolve().parent
DEBIAN_PYTHON = "/usr/bin/python3"  # python3-gi is Debian's
DESKTOP_ENTRY = "com.kestrune.desktop"  # also the icon's name, as the entry's Icon= says
XFCE = "/usr/lib/x86_64-linux-gnu/xfce4"
XFCONFD = f"{XFCE}/xfconf/xfconfd"
XFCE4_NOTIFYD = f"{XFCE}/notifyd/xfce4-notifyd"
# lxqt-notificationd's settings: nothing expires on its own within a test.
LXQT_NOTIFICATIONS = "[General]\nserver_decides=600\n"
# lxqt-notificationd stacks every notification it shows in one window, each
# of this height (a one-line title and body, in this machine's fonts).
LXQT_NOTIFICATION_HEIGHT = 146
# dunst as the desktop would run it, but nothing expires on its own (the
# test sees what the shell takes back) and a left click is the default action.
DUNSTRC = """[global]
    mouse_left_click = do_action, close_current
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
"""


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




def notify_calls(log):
    """The Notify calls dbus-monitor wrote to log: (app_name, app_icon, summary,
    body, actions, hints) each, hints as {name: string value}."""
    calls = []
    for block in log.read_text(errors="replace").split("\nmethod call ")[1:]:
        if "member=Notify" not in block.splitlines()[0]:
            continue
        values = re.findall(r'^\s*(?:variant\s+)?string "((?:[^"\\]|\\.)*)"', block, re.M)
        # app_name, app_icon, summary, body, the actions' strings, then hint names and values.
        app_name, icon, summary, body = values[:4]
        arrays = block.split("array [")
        actions = re.findall(r'string "((?:[^"\\]|\\.)*)"', arrays[1].split("]")[0])
        hints = dict(re.findall(r'string "([^"]*)"\s*variant\s+string "((?:[^"\\]|\\.)*)"', arrays[2]))
        calls.append((app_name, icon, summary, body, actions, hints))
    return calls


class RealServer(PrivateBusTestCase):
    """The shell on a private bus with a real notification server on it,
    watched by dbus-monitor."""

    def bus_env(self, **more):
        return dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address, **more)

    def start(self, command, name, env=None):
        out = open(Path(self.work) / f"{name}.log", "w")
        self.addCleanup(out.close)
        process = subprocess.Popen(command, env=env or self.bus_env(), stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, process)
        return process

    def start_monitor(self):
        self.monitor_log = Path(self.work) / "monitor.log"
        self.start(["dbus-monitor", "--address", self.bus_address,
                    "type='method_call',interface='org.freedesktop.Notifications'",
                    "type='signal',interface='org.freedesktop.Notifications'"], "monitor")
        wait_until(lambda: self.monitor_log.exists() and self.monitor_log.stat().st_size > 0, 10, "dbus-monitor")

    def server_owns_the_name(self):
        answer = subprocess.run(["gdbus", "call", "--address", self.bus_address, "--dest", "org.freedesktop.DBus",
                                 "--object-path", "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"],
                                capture_output=True, text=True, timeout=10)
        return answer.stdout.strip() == "(true,)"

    def capabilities(self):
        return subprocess.run(["gdbus", "call", "--address", self.bus_address, "--dest",
                               "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                               "--method", "org.freedesktop.Notifications.GetCapabilities"],
                              capture_output=True, text=True, timeout=10, check=True).stdout

    def start_dunst(self):
        config = Path(self.work) / "dunstrc"
        config.write_text(DUNSTRC)
        self.server = self.start(["dunst", "-config", str(config)], "dunst")
        wait_until(self.server_owns_the_name, 10, "dunst on the private bus")

    def start_xfce4_notifyd(self):
        # Its settings come from xfconf, which is on the same bus: no
        # expiry, no fading, so a notification stays until it is closed.
        env = self.bus_env(XDG_CONFIG_HOME=str(Path(self.work) / "xfce-config"))
        self.start([XFCONFD], "xfconfd", env)
        for key, kind, value in (("/expire-timeout", "int", "600"), ("/do-fadeout", "bool", "false"),
                                 ("/do-slideout", "bool", "false")):
            wait_until(lambda: subprocess.run(["xfconf-query", "-c", "xfce4-notifyd", "-p", key, "-n", "-t", kind,
                                               "-s", value], env=env, capture_output=True).returncode == 0, 10,
                       "xfconfd to take the settings")
        self.server = self.start([XFCE4_NOTIFYD], "xfce4-notifyd", env)
        wait_until(self.server_owns_the_name, 10, "xfce4-notifyd on the private bus")

    def start_lxqt_notificationd(self):
        config = Path(self.work) / "lxqt-config"
        (config / "lxqt").mkdir(parents=True, exist_ok=True)
        (config / "lxqt" / "notifications.conf").write_text(LXQT_NOTIFICATIONS)
        self.server = self.start(["lxqt-notificationd"], "lxqt-notificationd",
                                 self.bus_env(XDG_CONFIG_HOME=str(config), QT_QPA_PLATFORM="xcb"))
        wait_until(self.server_owns_the_name, 10, "lxqt-notificationd on the private bus")

    def dunstctl(self, *args):
        return subprocess.run(["dunstctl", *args], capture_output=True, text=True, timeout=10, check=True,
                              env=self.bus_env()).stdout.strip()

    def dunst(self):
        return Path(self.server.args[0]).name == "dunst"

    def server_windows(self):
        """The server's windows on screen, (id, width, height): each
        notification it shows (dunst draws them all in one)."""
        search = ["--class", "Dunst"] if self.dunst() else ["--pid", str(self.server.pid)]
        found = subprocess.run(["xdotool", "search", "--onlyvisible", *search], capture_output=True,
                               text=True).stdout.split()
        windows = []
        for window in found:
            geometry = xdotool("getwindowgeometry", window)
            width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
            if width > 16 and height > 16:  # not a server's 1- or 10-pixel window of its own
                windows.append((window, width, height))
        return windows

    def shown(self):
        """How many notifications the server shows."""
        if self.dunst():
            return int(self.dunstctl("count", "displayed"))
        if Path(self.server.args[0]).name == "lxqt-notificationd":
            return sum(round(height / LXQT_NOTIFICATION_HEIGHT) for _, _, height in self.server_windows())
        return len(self.server_windows())

    def click_notification(self):
        """A left click where the server offers the notification's default
        action: dunst's and lxqt-notificationd's whole notification,
        xfce4-notifyd's button under the text."""
        window, width, height = wait_until(self.server_windows, 10, "the notification's window")[0]
        xfce = Path(self.server.args[0]).name == "xfce4-notifyd"
        x, y = (width - 55, height - 30) if xfce else (30, 20)  # xfce4-notifyd's button sits bottom right
        xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")


class WithRealServers(RealServer):
    """The same behaviour from dunst and xfce4-notifyd."""

    def check_server(self, start, stop_shell):
        start()
        self.start_monitor()
        window = self.shell_window()
        main = signed_in(self)
        self.assertEqual(self.app.value(main, "notify", title="Nowa wiadomość", body="<b>& text",
                                        eventIds=["event-1"]), {"ok": True, "value": "sent"})
        wait_until(lambda: self.shown() == 1, 10, "the notification on screen")
        [(app_name, icon, summary, body, actions, hints)] = notify_calls(self.monitor_log)
        self.assertEqual((app_name, icon, summary), ("Kestrune", DESKTOP_ENTRY, "Nowa wiadomość"))
        # Shown as text: escaped where the server reads markup.
        markup = "body-markup" in self.capabilities()
        self.assertEqual(body, "&lt;b&gt;&amp; text" if markup else "<b>& text")
        self.assertEqual(actions, ["default", "Open"])
        self.assertEqual(hints, {"desktop-entry": DESKTOP_ENTRY})  # none plays sounds

        # The server's own click on it brings the hidden main back on the inbox.
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)  # closing main hides it
        wait_until(lambda: not self.visible_windows(), 10, "the main window to hide")
        self.click_notification()
        inbox = self.wait_ready(INBOX)["documentId"]
        self.assertTrue(self.visible_windows(), "the main window is shown again")
        self.assertEqual(self.state(inbox)["href"], f"{APP_ORIGIN}{INBOX}")
        wait_until(lambda: self.shown() == 0, 10, "the clicked notification to go")

        # Two about another inbox: they go once main, focused, shows that inbox.
        wait_until(lambda: self.state(inbox)["reading"]["account"], 20, "the inbox page's account")
        for event in ("event-2", "event-3"):
            outcome = self.app.value(inbox, "notify", title=event, body="b", eventIds=[event], slug="other")
            self.assertEqual(outcome, {"ok": True, "value": "sent"})
        wait_until(lambda: self.shown() == 2, 10, "both notifications on screen")
        other = "/dashboard/websites/other/inbox"
        self.app.value(inbox, "navigate", url=f"{APP_ORIGIN}{other}")
        other_page = self.wait_ready(other)["documentId"]
        wait_until(lambda: self.state(other_page)["reading"]["account"], 20, "the other inbox page's account")
        wait_until(lambda: self.shown() == 0, 10, "the read notifications to be withdrawn")

        # One more, then the shell ends normally: it does not stay behind.
        outcome = self.app.value(other_page, "notify", title="event-4", body="b", eventIds=["event-4"],
                                 slug="reference")
        self.assertEqual(outcome, {"ok": True, "value": "sent"})
        wait_until(lambda: self.shown() == 1, 10, "the notification on screen")
        stop_shell()
        self.assertEqual(self.shell.process.wait(timeout=20), 0)
        wait_until(lambda: self.shown() == 0, 10, "the shell's notifications to be withdrawn")
        self.assertEqual(len(notify_calls(self.monitor_log)), 4)

    def quit_from_the_menu(self):
        self.press(wait_until(self.visible_windows, 10, "the main window")[0], "ctrl+q")

    def test_dunst_then_quit(self):
        self.check_server(self.start_dunst, self.quit_from_the_menu)

    def test_dunst_then_sigterm(self):
        self.check_server(self.start_dunst, lambda: self.shell.process.send_signal(signal.SIGTERM))

    def test_xfce4_notifyd_then_sigterm(self):
        self.check_server(self.start_xfce4_notifyd, lambda: self.shell.process.send_signal(signal.SIGTERM))

    def test_lxqt_notificationd_then_quit(self):
        self.check_server(self.start_lxqt_notificationd, self.quit_from_the_menu)


class DownloadNotice(RealServer):
    """A finished download's notice from dunst: a click opens the file in
    the desktop's application for it (a recorder registered for text/csv)."""

    def prepare_home(self, home):
        self.folder = home / "private-downloads"
        (home / "config").mkdir(parents=True, exist_ok=True)
        (home / "config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/private-downloads"\n')
        self.opened_files = Path(self.work) / "opened-files.txt"
        script = home / "data" / "record-file"
        script.parent.mkdir(parents=True, exist_ok=True)
        script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened_files}'\n")
        script.chmod(0o755)
        applications = home / "data" / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "kestrune-e2e-files.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName=File recorder\nExec={script} %u\nMimeType=text/csv;\n"
            "NoDisplay=true\n")

    def setUp(self):
        super().setUp()
        # Beside the harness's handlers of addresses (it writes the file as the shell starts).
        with open(Path(self.work) / "home" / "config" / "mimeapps.list", "a") as defaults:
            defaults.write("text/csv=kestrune-e2e-files.desktop\n")

    def test_a_click_on_the_notice_opens_the_file(self):
        self.start_dunst()
        self.start_monitor()
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.activate_element(window, page, "download-report")
        saved = self.folder / "report.csv"
        wait_until(saved.exists, 30, "the download")
        notice = wait_until(lambda: [call for call in notify_calls(self.monitor_log) if call[2] == "Download complete"],
                            10, "the download's notice")[0]
        self.assertEqual(notice, ("Kestrune", DESKTOP_ENTRY, "Download complete", "report.csv",
                                  ["default", "Open", "show-in-folder", "Show in folder"],
                                  {"desktop-entry": DESKTOP_ENTRY}))
        self.click_notification()
        opened = wait_until(lambda: self.opened_files.exists() and self.opened_files.read_text().split(), 15,
                            "the file's application to be started")
        self.assertEqual([Path(entry.removeprefix("file://")) for entry in opened], [saved])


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
        self.assertEqual((app_name, replaces, icon, summary), ("Kestrune", 0, DESKTOP_ENTRY, "Cześć"))
        self.assertEqual(body, "&lt;i&gt;a &amp; b&lt;/i&gt;")  # the server reads markup: escaped
        self.assertEqual(actions, ["default", "Open"])
        self.assertEqual(hints, {"desktop-entry": "com.kestrune.desktop"})  # no sound capability, no sound
        self.assertEqual(expire, -1)

    def test_an_expired_notification_a_server_keeps_is_withdrawn_at_the_end(self):
        # As Plasma's history keeps it: the server lists "persistence" and
        # reports the notification expired at once, yet still lists it.
        self.start_server("persistent")
        main = signed_in(self)
        self.assertEqual(self.app.value(main, "notify", title="p", body="b", eventIds=["p-1"]),
                         {"ok": True, "value": "sent"})
        time.sleep(1)  # the expiry reaches the shell
        self.shell.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.shell.process.wait(timeout=20), 0)
        wait_until(lambda: self.server_calls("CloseNotification"), 10, "the expired notification to be withdrawn")
        self.assertEqual(self.server_calls("CloseNotification"), [[1]])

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
