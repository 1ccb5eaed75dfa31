"""Self-update on the real engine: the shell runs from an install folder,
the reference app's page checks for an update and installs it from the
focused window, and the shell comes back running from the new installation.

The update is served by the tests' HTTPS server (tests/support/update_server.py,
a throwaway certificate authority), made and signed by scripts/release with a
throwaway minisign key from the same build plus a marker file (with
--development: the tests' program is a development build, which admits the
reference app's origin). The shell is
the tests' variant of the program, which takes the running version (older
than the build's) and the updater settings from KESTRUNE_E2E_SETTINGS.

Environment (set by CTest): KESTRUNE_UPDATE_SHELL, that program, and
KESTRUNE_BUILD_DIR, its build tree.
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from harness import ShellTestCase, Shell, wait_until

ROOT = Path(__file__).resolve().parent.parent.parent
RUNNING_VERSION = "0.0.1"


class UpdateServer:
    """tests/support/update_server.py serving a folder at /files/."""

    def __init__(self, root, work):
        self.work = Path(work)
        self.output = open(self.work / "update-server.err", "w")
        self.process = subprocess.Popen(
            [sys.executable, str(ROOT / "tests" / "support" / "update_server.py"), "--root", str(root), "--work",
             str(work), "--log", str(self.work / "requests.jsonl")],
            stdout=subprocess.PIPE, stderr=self.output, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("serving "):
            self.stop()
            raise AssertionError(f"the update server did not start: {(self.work / 'update-server.err').read_text()}")
        self.port = int(line.split()[1])
        self.ca_file = self.work / "ca.pem"

    def url(self, path):
        return f"https://localhost:{self.port}{path}"

    def requests(self):
        log = self.work / "requests.jsonl"
        return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.output.close()


class SelfUpdate(ShellTestCase):

    def setUp(self):
        # As ShellTestCase.setUp, but the shell starts from an install folder
        # once the release it will be offered is made.
        self.work = tempfile.mkdtemp(prefix="kestrune-e2e-")
        self.addCleanup(self.report_and_remove_work)
        self.app = None
        self.shell = None
        self.start_app()
        work = Path(self.work)
        program = os.environ["KESTRUNE_UPDATE_SHELL"]
        build = os.environ["KESTRUNE_BUILD_DIR"]

        keys = work / "keys"
        keys.mkdir()
        subprocess.run(["minisign", "-G", "-f", "-W", "-p", keys / "k.pub", "-s", keys / "k.key"], check=True,
                       capture_output=True)
        served = work / "served"
        served.mkdir()
        self.server = UpdateServer(served, work)
        self.addCleanup(self.server.stop)

        # The installation: the build's program in an install folder.
        self.folder = work / "apps" / "kestrune-desktop"
        subprocess.run([ROOT / "scripts" / "install-folder", "--build", build, "--program", program, self.folder],
                       check=True, capture_output=True)
        # The update: the same build with a marker file, signed and described in latest.json.
        marker = work / "marker.txt"
        marker.write_text("installed by the update\n")
        subprocess.run([ROOT / "scripts" / "release", "--build", build, "--program", program, "--add",
                        f"{marker}=share/update-marker.txt", "--base-url", self.server.url("/files/"), "--key",
                        keys / "k.key", "--out", served, "--development", "--public-key", keys / "k.pub"], check=True,
                       capture_output=True)
        self.offered = json.loads((served / "latest.json").read_text())["version"]

        os.environ["KESTRUNE_E2E_SETTINGS"] = json.dumps({
            "version": RUNNING_VERSION,
            "updater": {"endpoints": [self.server.url("/files/latest.json")],
                        "pubkey": base64.b64encode((keys / "k.pub").read_bytes()).decode(),
                        "caFile": str(self.server.ca_file)},
        })
        self.shell = Shell(str(self.folder / "bin" / "kestrune_desktop"), self.url, self.work, self.language)
        self.addCleanup(self.shell.stop)

    def test_the_page_checks_installs_and_the_shell_comes_back_from_the_new_installation(self):
        window = self.shell_window()
        first = self.wait_ready("/dashboard")["documentId"]
        before = os.stat(self.folder / "bin" / "kestrune_desktop").st_ino
        self.assertFalse((self.folder / "share" / "update-marker.txt").exists())

        self.activate_element(window, first, "update-check")
        state = wait_until(lambda: (s := self.state(first))["updates"]["check"] and s, 30, "the check's answer")
        self.assertEqual(state["updates"]["check"], {"currentVersion": RUNNING_VERSION,
                                                     "availableVersion": self.offered,
                                                     "supported": True, "checkFailed": False})
        self.assertEqual(state["updateStatus"], f"version {self.offered} is available (running {RUNNING_VERSION})")

        pid = self.shell.process.pid
        self.activate_element(window, first, "update-install")
        # The same process, now running the installed program, loads the app again.
        again = self.wait_ready("/dashboard", timeout=60, after={first})["documentId"]
        self.assertEqual(self.shell.process.pid, pid)
        self.assertIsNone(self.shell.process.poll())
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), str(self.folder.resolve() / "bin" / "kestrune_desktop"))
        self.assertNotEqual(os.stat(self.folder / "bin" / "kestrune_desktop").st_ino, before)
        self.assertEqual((self.folder / "share" / "update-marker.txt").read_text(), "installed by the update\n")
        self.assertEqual(sorted(p.name for p in self.folder.parent.iterdir()), ["kestrune-desktop"])
        # The package came over the download's request.
        self.assertTrue(any(r["accept"] == "application/octet-stream" and r["path"].endswith(".tar.gz")
                            for r in self.server.requests()))
        # The new page works: it checks again.
        self.activate_element(self.shell_window(), again, "update-check")
        wait_until(lambda: self.state(again)["updates"]["check"], 30, "the second check's answer")


if __name__ == "__main__":
    unittest.main()
