"""Deep links through the desktop: the per-user install of an install folder
of this build registers the desktop entry and the varnholt scheme in a private
data folder; xdg-open of a varnholt: URL starts the shell and its page gets
the URL; a second xdg-open reaches the running copy's page and its own
process ends with status 0; arguments that are not varnholt: URLs reach no
page. The windows carry the class that the installed entry names, and the
install puts the command kestrune-desktop on the user's PATH."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import (APP_ORIGIN, ReferenceApp, home_environment, install_address_handler, install_for_user, make_home,
                     program_pids, wait_until)

DESKTOP_ID = "com.kestrune.desktop"


class DeepLinks(unittest.TestCase):

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="kestrune-e2e-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.app = ReferenceApp(os.environ["KESTRUNE_REFERENCE_APP"], self.work)
        self.addCleanup(self.app.stop)
        home = make_home(self.work)
        self.data = home / "data"
        # Web addresses go to a stand-in, never to a real browser.
        install_address_handler(self.data, home / "config", self.work / "opened-by-desktop.txt")
        self.env = home_environment(home)
        self.env.pop("XDG_CURRENT_DESKTOP", None)
        self.output = open(self.work / "shell.out", "w")
        self.addCleanup(self.output.close)
        self.installed = install_for_user(self.work, self.env, self.output)
        self.program = self.installed / "bin" / "kestrune_desktop"

    def run_here(self, *command, timeout=30):
        return subprocess.run(command, env=self.env, stdout=self.output, stderr=subprocess.STDOUT, timeout=timeout)

    def shell_pid(self):
        """The one running process of the installed program, or None."""
        pids = program_pids(self.program)
        return pids[0] if len(pids) == 1 else None

    def stop_shell(self, opener):
        pid = self.shell_pid()
        if pid is not None:
            os.kill(pid, 15)
        try:
            opener.wait(timeout=15)
        except subprocess.TimeoutExpired:
            opener.kill()
            opener.wait()

    def links_heard(self, document_id, source):
        return [record["data"]["urls"] for record in self.app.logs("deep-link")
                if record["documentId"] == document_id and record["data"]["source"] == source]

    def test_links_open_the_shell_and_reach_the_running_copy(self):
        entry = self.data / "applications" / f"{DESKTOP_ID}.desktop"
        self.assertIn(f"Exec={self.program} %u\n", entry.read_text())
        self.assertIn("DBusActivatable=true\n", entry.read_text())
        service = self.data / "dbus-1" / "services" / f"{DESKTOP_ID}.service"
        self.assertEqual(service.read_text(), f"[D-BUS Service]\nName={DESKTOP_ID}\nExec={self.program}\n")
        default = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/varnholt"], env=self.env,
                                 capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(default, f"{DESKTOP_ID}.desktop")
        # The command on the user's PATH, as the README has it.
        bin_folder = self.work / "home" / ".local" / "bin"
        version = subprocess.run(["kestrune-desktop", "--version"], capture_output=True, text=True, timeout=30,
                                 env=dict(self.env, PATH=f"{bin_folder}:{self.env['PATH']}"))
        self.assertEqual((version.returncode, version.stdout.split(" ")[0]), (0, "Kestrune"), version.stderr)

        # The first link starts the shell (xdg-open waits for it); the page
        # reads the list the app was opened with.
        opener = subprocess.Popen(["xdg-open", "varnholt://open?x=1"], env=self.env, stdout=self.output,
                                  stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_shell, opener)
        record = self.app.wait_for_log("deep-link", lambda value: value["data"]["source"] == "opened with", 60)
        page = record["documentId"]
        self.assertEqual(record["data"]["urls"], ["varnholt://open?x=1"])
        self.assertEqual(record["href"], f"{APP_ORIGIN}/dashboard")

        # The windows are grouped with the installed entry: their class is its StartupWMClass.
        pid = wait_until(self.shell_pid, 10, "the shell's process")
        window = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                                   capture_output=True, text=True).stdout.split(), 20,
                            "the shell's window")[0]
        wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        self.assertEqual(wm_class.strip(), f'WM_CLASS(STRING) = "{DESKTOP_ID}", "{DESKTOP_ID}"')
        self.assertIn(f"StartupWMClass={DESKTOP_ID}\n", entry.read_text())

        # A second link reaches the running copy's page; the new process hands over and ends with 0.
        self.assertEqual(self.run_here("xdg-open", "varnholt://open?x=2").returncode, 0)
        wait_until(lambda: self.links_heard(page, "received"), 20, "the page to receive the second link")
        self.assertEqual(self.links_heard(page, "received"), [["varnholt://open?x=2"]])

        # Launches without a varnholt: URL reach no page; the next link does, in order.
        self.assertEqual(self.run_here(str(self.program), "https://kestrune.com/dashboard", "other:thing",
                                       "--varnholt://x", "open?x=3").returncode, 0)
        self.assertEqual(self.run_here("xdg-open", "varnholt://marker").returncode, 0)
        wait_until(lambda: len(self.links_heard(page, "received")) == 2, 20, "the page to receive the marker")
        self.assertEqual(self.links_heard(page, "received"), [["varnholt://open?x=2"], ["varnholt://marker"]])
        self.assertEqual(self.shell_pid(), pid)  # the same copy throughout
        self.assertEqual(self.app.value(page, "invoke", name="deep_link.get_current"), ["varnholt://marker"])

        self.stop_shell(opener)
        # The login start the shell's Start at Login wrote goes too.
        config = Path(self.env.get("XDG_CONFIG_HOME", self.work / "home" / ".config"))
        autostart = config / "autostart" / f"{DESKTOP_ID}.desktop"
        autostart.parent.mkdir(parents=True, exist_ok=True)
        autostart.write_text(f"[Desktop Entry]\nType=Application\nExec={self.program} --hidden\n"
                             "X-Kestrune-Autostart=true\n")
        # Uninstalling removes what the install made, and only that.
        self.assertEqual(self.run_here(str(self.installed / "install-for-user"), "--uninstall").returncode, 0)
        self.assertFalse(autostart.exists())
        self.assertFalse(entry.exists())
        self.assertFalse(service.exists())
        self.assertFalse(self.installed.exists())
        self.assertFalse((bin_folder / "kestrune-desktop").is_symlink())
        self.assertEqual(list((self.data / "icons" / "hicolor").rglob(f"{DESKTOP_ID}.*")), [])
        self.assertTrue((self.data / "applications" / "kestrune-e2e-handler.desktop").exists())


if __name__ == "__main__":
    unittest.main()
