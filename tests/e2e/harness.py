"""Real-engine test harness: the shell executable on the reference web app.

Tests run inside tests/e2e/session.sh (a virtual display, a window manager, a
private session bus). They start the reference app's server, which records
what the pages report (readiness beacons, menu events, command replies, the
foreign frame's findings) as JSON lines, and the shell itself with private
configuration, data and cache folders. They act as the user with xdotool.

Environment (set by CTest): KESTRUNE_SHELL, the shell executable, and
KESTRUNE_REFERENCE_APP, the reference app's folder.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

# The development origin the access rules admit.
APP_PORT = 3000
APP_ORIGIN = f"http://localhost:{APP_PORT}"


def wait_until(probe, timeout, what):
    """Polls probe() until it returns something true; fails the test after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(0.1)


class ReferenceApp:
    """The reference web app's server and the records the pages sent it."""

    def __init__(self, folder, work):
        self.log = Path(work) / "reference-app.jsonl"
        self.output = open(Path(work) / "reference-app.out", "w")
        self.process = subprocess.Popen(
            ["python3", str(Path(folder) / "serve.py"), str(APP_PORT), "--log", str(self.log)],
            stdout=self.output, stderr=subprocess.STDOUT)
        out = Path(work) / "reference-app.out"
        wait_until(lambda: "serving" in out.read_text() or self.process.poll() is not None, 10,
                   "the reference app to start")
        if self.process.poll() is not None:
            raise AssertionError(f"the reference app did not start: {out.read_text()}")

    def records(self, kind=None):
        if not self.log.exists():
            return []
        found = []
        for line in self.log.read_text().splitlines():
            record = json.loads(line)
            if kind is None or record["kind"] == kind:
                found.append(record["value"])
        return found

    def wait_for(self, kind, match=lambda value: True, timeout=30):
        """The first record of this kind that matches, waiting for it."""
        def probe():
            return next((value for value in self.records(kind) if match(value)), None)
        return wait_until(probe, timeout, f"a {kind} record from a page")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.output.close()


class Shell:
    """One run of the shell executable with private folders."""

    def __init__(self, executable, url, work):
        home = Path(work) / "home"
        for name in ("config", "data", "cache", "runtime"):
            (home / name).mkdir(parents=True, exist_ok=True)
        (home / "runtime").chmod(0o700)
        env = dict(os.environ)
        env.update({
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_DATA_HOME": str(home / "data"),
            "XDG_CACHE_HOME": str(home / "cache"),
            "XDG_RUNTIME_DIR": str(home / "runtime"),
            "QV_DESKTOP_URL": url,
            "LANGUAGE": "en",
            "KESTRUNE_WEB_CONSOLE": "1",
        })
        self.output_path = Path(work) / "shell.out"
        self.output = open(self.output_path, "w")
        self.process = subprocess.Popen([executable], env=env, stdout=self.output, stderr=subprocess.STDOUT)

    def output_text(self):
        return self.output_path.read_text(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


def xdotool(*args, timeout=15):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


class ShellTestCase(unittest.TestCase):
    """Starts the reference app and the shell on url for each test."""

    url = f"{APP_ORIGIN}/dashboard"

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrune-e2e-")
        self.app = ReferenceApp(os.environ["KESTRUNE_REFERENCE_APP"], self.work)
        self.addCleanup(self.app.stop)
        self.shell = Shell(os.environ["KESTRUNE_SHELL"], self.url, self.work)
        self.addCleanup(self.stop_shell)

    def stop_shell(self):
        self.shell.stop()
        if self._outcome_failed():
            print(f"--- shell output ---\n{self.shell.output_text()}")
            print(f"--- page records ---\n{self.app.records()}")
        shutil.rmtree(self.work, ignore_errors=True)

    def _outcome_failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        return result is not None and not result.wasSuccessful()

    def wait_ready(self, path, timeout=30):
        """The readiness beacon of the page at path (the handshake with the shell completed)."""
        return self.app.wait_for("READY", lambda value: value.get("href") == f"{APP_ORIGIN}{path}", timeout)

    def shell_window(self):
        """The X window id of the shell's first window."""
        return wait_until(lambda: self._visible_window(), 20, "the shell's window")

    def _visible_window(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.shell.process.pid)],
                                capture_output=True, text=True)
        windows = result.stdout.split()
        return windows[0] if windows else None

    def press(self, window, keys):
        """Real key presses (XTEST) into the window, after giving it the focus."""
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "--clearmodifiers", keys)
