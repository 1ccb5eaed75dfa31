"""GNOME Shell (gnome-shell --headless, with a private system bus) as the
desktop's notification server: the shell's messages go to its
org.gtk.Notifications interface, which plays no sound, so the shell plays
the message sound itself (heard on PulseAudio's null sink), and not while
GNOME's banners are off (its "Do Not Disturb", the show-banners key); once
the focused main window shows the inbox, RemoveNotification takes the
messages about it out of GNOME's list.

What GNOME Shell holds is read from the shell itself (org.gnome.Shell.Eval,
open through a test extension that switches on its unsafe mode).
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import APP_ORIGIN, end_peer, wait_until
from test_notification_sounds import PACE_SECONDS, SoundServer
from test_notifications import DESKTOP_ENTRY, RealServer, signed_in

EXTENSION = "kestrune-test@kestrune.com"
INBOX = "/dashboard/websites/reference/inbox"


class WithGnomeShell(RealServer):
    def setUp(self):
        if shutil.which("gnome-shell") is None:
            self.skipTest("gnome-shell is not installed (scripts/install-deps installs it)")
        folder = Path(tempfile.mkdtemp(prefix="kestrune-gnome-"))
        self.addCleanup(shutil.rmtree, folder, True)
        self.folder = folder
        self.sound = SoundServer(folder / "sound", self)
        # The shell's settings in a key file the test writes (GNOME's own
        # keep theirs in another): GNOME's banners are read from there.
        self.shell_env = dict(self.sound.env, GSETTINGS_BACKEND="keyfile")
        super().setUp()
        self.start_gnome_shell()

    def start_gnome_shell(self):
        home = self.folder / "gnome-home"
        data = home / "data"
        config = home / "config"
        runtime = home / "runtime"
        runtime.mkdir(parents=True)
        runtime.chmod(0o700)
        extension = data / "gnome-shell" / "extensions" / EXTENSION
        extension.mkdir(parents=True)
        (extension / "metadata.json").write_text(
            f'{{"uuid": "{EXTENSION}", "name": "Kestrune tests", "description": "Eval for tests", '
            '"shell-version": ["43"]}')
        (extension / "extension.js").write_text(
            "function init() { return { enable() { global.context.unsafe_mode = true; }, disable() {} }; }\n")
        # GNOME shows only applications it knows by their desktop entry
        # (one whose program is there).
        (data / "applications").mkdir(parents=True)
        (data / "applications" / f"{DESKTOP_ENTRY}.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName=Kestrune\nExec={os.environ['KESTRUNE_SHELL']}\n")
        (config / "glib-2.0" / "settings").mkdir(parents=True)
        (config / "glib-2.0" / "settings" / "keyfile").write_text(
            f"[org/gnome/shell]\nenabled-extensions=['{EXTENSION}']\n")
        # GNOME Shell asks the system bus (logind and others): a private one.
        system = subprocess.Popen(["dbus-daemon", "--session", f"--address=unix:path={self.folder / 'system-bus'}",
                                   "--nofork"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(end_peer, system)
        wait_until(lambda: (self.folder / "system-bus").exists(), 10, "the private system bus")
        env = self.bus_env(HOME=str(home), XDG_DATA_HOME=str(data), XDG_CONFIG_HOME=str(config),
                           XDG_RUNTIME_DIR=str(runtime), GSETTINGS_BACKEND="keyfile",
                           DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={self.folder / 'system-bus'}")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.start(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800"],
                   "gnome-shell", env)
        wait_until(lambda: self.owned("org.gtk.Notifications"), 60, "GNOME Shell's notification interface")
        wait_until(lambda: self.eval("1") == "1", 30, "GNOME Shell's Eval")

    def owned(self, name):
        answer = subprocess.run(["gdbus", "call", "--address", self.bus_address, "--dest", "org.freedesktop.DBus",
                                 "--object-path", "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.NameHasOwner", name], capture_output=True, text=True,
                                timeout=10)
        return answer.stdout.strip() == "(true,)"

    def eval(self, script):
        answer = subprocess.run(["gdbus", "call", "--address", self.bus_address, "--dest", "org.gnome.Shell",
                                 "--object-path", "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", script],
                                capture_output=True, text=True, timeout=10)
        if not answer.stdout.startswith("(true, '"):
            return None
        return answer.stdout.strip()[len("(true, '"):-len("')")]

    def listed(self):
        """How many of the shell's notifications GNOME Shell holds."""
        count = self.eval("Main.messageTray.getSources().filter(s => s._appId === "
                          f"'{DESKTOP_ENTRY}').reduce((n, s) => n + s.notifications.length, 0)")
        return int(count) if count is not None else None

    def banners(self, shown):
        keyfile = Path(self.work) / "home" / "config" / "glib-2.0" / "settings" / "keyfile"
        keyfile.parent.mkdir(parents=True, exist_ok=True)
        keyfile.write_text(f"[org/gnome/desktop/notifications]\nshow-banners={'true' if shown else 'false'}\n")

    def notify(self, page, event):
        outcome = self.app.value(page, "notify", title=f"Message {event}", body="b", eventIds=[event])
        self.assertEqual(outcome, {"ok": True, "value": "sent"})

    def test_heard_unless_banners_are_off_and_removed_once_read(self):
        main = signed_in(self)
        mark = self.sound.mark()
        self.notify(main, "g-1")
        wait_until(lambda: self.listed() == 1, 10, "GNOME Shell to hold the notification")
        self.sound.heard(mark, "a notification through GNOME's interface")

        self.banners(False)
        time.sleep(PACE_SECONDS)
        mark = self.sound.mark()
        self.notify(main, "g-2")
        wait_until(lambda: self.listed() == 2, 10, "GNOME Shell to hold both notifications")
        self.sound.silent(mark, "a notification while GNOME's banners are off")

        # Main, focused, shows the inbox both are about: GNOME lets both go.
        self.app.value(main, "navigate", url=f"{APP_ORIGIN}{INBOX}")
        inbox = self.wait_ready(INBOX)["documentId"]
        wait_until(lambda: self.state(inbox)["reading"]["account"], 20, "the inbox page's account")
        wait_until(lambda: self.listed() == 0, 10, "the read notifications to leave GNOME Shell's list")


if __name__ == "__main__":
    unittest.main()
