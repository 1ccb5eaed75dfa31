"""Links from the desktop's own launchers: the per-user install of an install
folder of this build puts the desktop entry (DBusActivatable) and the D-Bus
service file in the test's XDG_DATA_HOME, on a private session bus whose
service folder is that data folder's dbus-1/services. Then:

- `gio open varnholt:...` and `xdg-open varnholt:...` on XFCE (exo-open)
  hand the link to the running shell over the bus (Open): its page receives
  it, a hidden main stays hidden and the focus stays where it was;
  `gapplication launch` (Activate) shows main; the shell stays one copy;
- with no shell running, `gio open` makes the bus start the installed
  program, and the link reaches its page (the list it was opened with);
  `xdg-open` on XFCE starts it through the bus too.

A monitor on the bus tells a call exo-open never sent (it ends before its
call has left, now and then under load: the launch is tried again) from one
the shell lost (a failure).
"""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import (APP_ORIGIN, BUS_CONFIG, ReferenceApp, has_failed, home_environment, install_address_handler,
                     install_for_user, make_home, program_pids, stop_program, wait_until)

DESKTOP_ID = "com.kestrune.desktop"


# The launchers, as a user types them; xdg-open on XFCE hands the link to exo-open.
LAUNCHERS = {
    "gio": (["gio", "open"], {}),
    "xdg-open": (["xdg-open"], {"XDG_CURRENT_DESKTOP": "XFCE"}),
}


class Launchers(unittest.TestCase):

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="kestrune-e2e-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.app = ReferenceApp(os.environ["KESTRUNE_REFERENCE_APP"], self.work)
        self.addCleanup(self.app.stop)
        home = make_home(self.work)
        self.data = home / "data"
        install_address_handler(self.data, home / "config", self.work / "opened-by-desktop.txt")
        socket = self.work / "bus"
        self.env = home_environment(home)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={socket}"
        self.env.pop("XDG_CURRENT_DESKTOP", None)
        self.output_path = self.work / "shell.out"
        self.output = open(self.output_path, "w")
        self.addCleanup(self.output.close)
        self.addCleanup(self.report)
        self.program = install_for_user(self.work, self.env, self.output) / "bin" / "kestrune_desktop"
        services = self.data / "dbus-1" / "services"
        self.assertTrue((services / f"{DESKTOP_ID}.service").is_file())

        # The session bus, with the environment it hands to what it starts.
        config = self.work / "bus.conf"
        config.write_text(BUS_CONFIG.format(listen=f"unix:path={socket}", services=f"<servicedir>{services}</servicedir>"))
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork"], env=self.env,
                                    stdout=self.output, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_bus)
        wait_until(socket.exists, 10, "the private bus")
        # What launchers send to the application, as the bus sees it.
        self.calls_path = self.work / "calls.txt"
        calls = open(self.calls_path, "w")
        self.addCleanup(calls.close)
        self.monitor = subprocess.Popen(
            ["dbus-monitor", "--address", self.env["DBUS_SESSION_BUS_ADDRESS"],
             "type='method_call',interface='org.freedesktop.Application'"],
            stdout=calls, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: self.monitor.poll() is not None or (self.monitor.terminate(), self.monitor.wait()))
        wait_until(lambda: "NameAcquired" in self.calls_path.read_text(), 10, "the bus monitor")
        self.addCleanup(self.stop_shell)

    def stop_bus(self):
        if self.bus.poll() is None:
            self.bus.terminate()
            self.bus.wait(timeout=10)

    def report(self):
        if has_failed(self):
            print(f"--- shell, bus and launcher output ---\n{self.output_path.read_text(errors='replace')}")
            print(f"--- page records ---\n{self.app.records()}")

    def shell_pids(self):
        return program_pids(self.program)

    def activations(self):
        """How often the bus has started the shell's service (it says so on its output)."""
        return self.output_path.read_text(errors="replace").count(f"Activating service name='{DESKTOP_ID}'")

    def stop_shell(self):
        stop_program(self.program)

    def run_here(self, *command):
        return subprocess.run(command, env=self.env, stdout=self.output, stderr=subprocess.STDOUT,
                              timeout=60).returncode

    def name_owned(self):
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", DESKTOP_ID], env=self.env, capture_output=True,
            text=True).stdout.strip() == "(true,)"

    def sent(self, url):
        """How many Open calls carrying url the bus has seen."""
        return self.calls_path.read_text(errors="replace").count(f'string "{url}"')

    def launch_with_exo(self, url, arrived):
        """xdg-open on XFCE (exo-open) on url until arrived() holds. exo-open
        ends as soon as GIO has queued its Open call, and under load it is
        sometimes gone before the call left: then nothing reached the bus and
        the launch is tried again, as a user would. A call the bus saw
        that did not arrive fails the test."""
        for _ in range(4):
            before = self.sent(url)
            self.assertEqual(self.launch("xdg-open", url), 0)
            try:
                return wait_until(arrived, 15, f"the launch of {url} to arrive")
            except AssertionError:
                if self.sent(url) > before:
                    raise
        raise AssertionError(f"exo-open never sent Open for {url} in four launches")

    def launch(self, launcher, url):
        """Runs the launcher on url as a user would; its exit status."""
        command, env = LAUNCHERS[launcher]
        done = subprocess.run([*command, url], env=dict(self.env, **env), stdout=self.output,
                              stderr=subprocess.STDOUT, timeout=60)
        return done.returncode

    def heard(self, document_id):
        """The lists of links the page received as events."""
        return [record["data"]["urls"] for record in self.app.logs("deep-link")
                if record["documentId"] == document_id and record["data"]["source"] == "received"]

    def visible_windows(self):
        windows = []
        for pid in self.shell_pids():
            windows += subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                                      text=True).stdout.split()
        return windows

    def test_the_launchers_hand_links_to_the_running_shell_and_leave_its_windows_as_they_are(self):
        shell = subprocess.Popen([self.program], env=self.env, stdout=self.output, stderr=subprocess.STDOUT,
                                 cwd=str(self.work))
        self.addCleanup(lambda: shell.poll() is not None or (shell.kill(), shell.wait()))
        page = self.app.wait_for("READY", lambda value: value.get("href") == f"{APP_ORIGIN}/dashboard",
                                 timeout=40)["documentId"]
        wait_until(self.name_owned, 20, "the shell to own its bus name")
        window = wait_until(self.visible_windows, 20, "the main window")[0]
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)  # closing main hides it
        wait_until(lambda: not self.visible_windows(), 10, "the main window to hide")

        # A link alone: the page hears it, main stays hidden.
        self.assertEqual(self.launch("gio", "varnholt://open?x=5"), 0)
        wait_until(lambda: self.heard(page), 20, "the page to receive the link from gio")
        self.assertEqual(self.heard(page), [["varnholt://open?x=5"]])
        self.assertEqual(self.visible_windows(), [])
        # Launching the application itself (Activate) shows main.
        self.assertEqual(self.run_here("gapplication", "launch", DESKTOP_ID), 0)
        wait_until(self.visible_windows, 10, "the launch to show main")

        # Main shown, another program's window focused: a link leaves the focus there.
        other = subprocess.Popen(["xmessage", "focus-holder"])
        self.addCleanup(lambda: other.poll() is not None or (other.kill(), other.wait()))
        holder = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                                   capture_output=True, text=True).stdout.split(), 20,
                            "another program's window")[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", holder], check=True, timeout=15)
        self.launch_with_exo("varnholt://open?x=6", lambda: len(self.heard(page)) == 2)
        self.assertEqual(self.heard(page), [["varnholt://open?x=5"], ["varnholt://open?x=6"]])
        active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        self.assertEqual(active, holder)

        self.assertEqual(self.shell_pids(), [shell.pid])  # the same copy throughout
        self.assertEqual(self.app.value(page, "invoke", name="deep_link.get_current"), ["varnholt://open?x=6"])

    def test_a_link_starts_the_stopped_shell_through_the_bus(self):
        self.assertEqual(self.launch("gio", "varnholt://open?x=7"), 0)
        [pid] = wait_until(self.shell_pids, 30, "the bus to start the shell")
        self.assertEqual(self.activations(), 1)  # started by the bus, which says so, not by gio
        page = self.app.wait_for("READY", lambda value: value.get("href") == f"{APP_ORIGIN}/dashboard",
                                 timeout=40)["documentId"]
        # The link came before any page was there to hear it: the page reads it.
        self.assertEqual(self.app.value(page, "invoke", name="deep_link.get_current"), ["varnholt://open?x=7"])
        self.assertEqual(self.shell_pids(), [pid])

    def test_xdg_open_on_xfce_starts_the_stopped_shell_through_the_bus(self):
        # exo-open sends Open without waiting for its answer and ends at once;
        # the bus starts the shell, but drops a message queued for a starting
        # service once its sender has gone, so the link itself cannot arrive
        # (a launcher that waits, as gio does above, delivers it).
        [pid] = self.launch_with_exo("varnholt://open?x=8", self.shell_pids)
        self.assertEqual(self.activations(), 1)
        self.app.wait_for("READY", lambda value: value.get("href") == f"{APP_ORIGIN}/dashboard", timeout=40)
        self.assertEqual(self.shell_pids(), [pid])


if __name__ == "__main__":
    unittest.main()
