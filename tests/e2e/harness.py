"""Real-engine test harness: the shell executable on the reference web app.

Tests run inside tests/e2e/session.sh (a virtual display, a window manager, a
private session bus, where possible private namespaces). They start the
reference app's server, which records what the pages report (page requests
with their user agent, readiness beacons, menu events, command replies, the
foreign frame's findings) as JSON lines and passes the tests' commands to the
pages (serve.py --control, static/app.js), and the shell itself with private
configuration, data, cache and runtime folders. They act as the user with
xdotool.

The shell's private data and configuration folders name a stand-in as the
desktop's default handler of http, https and mailto addresses: it writes each
address it is given to a file, so a test sees what the shell handed to the
desktop, and no test ever starts a real browser. A test that needs a browser
to act on the address gives the stand-in a few more shell lines (browser).

Environment (set by CTest): KESTRUNE_SHELL, the shell executable, and
KESTRUNE_REFERENCE_APP, the reference app's folder.
"""

import itertools
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

# The development origin the access rules admit.
APP_PORT = 3000
APP_ORIGIN = f"http://localhost:{APP_PORT}"

# What the server receives from every window.
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
              "Version/17.4 Safari/605.1.15 Kestrune-Desktop/1.0")

ROOT = Path(__file__).resolve().parents[2]

HANDLER_MIME_TYPES = ("x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto")


# What the offline page says: on a network that is down, and on a working
# one when nobody answers or the page's process ended twice within a minute.
NO_INTERNET = "There is no internet."
NOT_ANSWERING = "Kestrune is not answering."
PAGE_STOPPED = "The page stopped unexpectedly."


def network_up():
    """Whether GIO's network monitor, which the shell asks, says the network
    reaches beyond this machine (full connectivity). In the session's private
    namespace the default route over the loopback makes it so."""
    probe = subprocess.run(
        ["/usr/bin/python3", "-c", "from gi.repository import Gio; m = Gio.NetworkMonitor.get_default(); "
         "print(m.get_network_available() and m.get_connectivity() == Gio.NetworkConnectivity.FULL)"],
        capture_output=True, text=True, timeout=20)
    return probe.stdout.strip() == "True"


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


def holds_for(probe, seconds, what):
    """Checks that probe() stays true for seconds: what must not happen (a
    retry, a request, an offline page) can only be shown by letting the time
    pass. Fails at the first false answer."""
    deadline = time.monotonic() + seconds
    while True:
        if not probe():
            raise AssertionError(f"{what} stopped holding {seconds - (deadline - time.monotonic()):.1f}s in")
        if time.monotonic() >= deadline:
            return
        time.sleep(0.25)


class ReferenceApp:
    """The reference web app's server, the records the pages sent it, and
    commands to the pages."""

    _command_ids = itertools.count(1)

    def __init__(self, folder, work, also_ports=()):
        self.log = Path(work) / "reference-app.jsonl"
        out = Path(work) / "reference-app.out"
        self.output = open(out, "a")
        extra = [argument for port in also_ports for argument in ("--also-port", str(port))]
        self.process = subprocess.Popen(
            [sys.executable, str(Path(folder) / "serve.py"), str(APP_PORT), "--log", str(self.log), "--control",
             *extra],
            stdout=self.output, stderr=subprocess.STDOUT)
        try:
            wait_until(lambda: "serving" in out.read_text() or self.process.poll() is not None, 10,
                       "the reference app to start")
        except AssertionError:
            self.process.kill()
            self.process.wait()
            self.output.close()
            raise
        if self.process.poll() is not None:
            self.output.close()
            if "Address already in use" in out.read_text():
                raise AssertionError(f"the reference app cannot listen: port {APP_PORT}, the development origin's, "
                                     "is taken by another program (tests/e2e/session.sh gives each session its own "
                                     "loopback network where the system allows private namespaces)")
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

    def logs(self, kind):
        """The pages' records of one kind (static/app.js report()): {kind, href, documentId, data}."""
        return [value for value in self.records("LOG") if value.get("kind") == kind]

    def wait_for(self, kind, match=lambda value: True, timeout=30, what=None):
        """The first record of this kind that matches, waiting for it."""
        def probe():
            return next((value for value in self.records(kind) if match(value)), None)
        return wait_until(probe, timeout, what or f"a {kind} record from a page")

    def wait_for_log(self, kind, match=lambda value: True, timeout=30):
        """The first page record of this kind that matches, waiting for it."""
        return self.wait_for("LOG", lambda value: value.get("kind") == kind and match(value), timeout,
                             f"a page's {kind!r} record")

    def command(self, document_id, action, /, timeout=15, **args):
        """Runs one command of static/app.js in the page with this document id
        and returns its outcome: {"ok": True, "value": ...} or {"ok": False, "error": ...}."""
        command_id = next(self._command_ids)
        body = json.dumps({"documentId": document_id, "command": {"id": command_id, "action": action, **args}})
        request = urllib.request.Request(f"http://127.0.0.1:{APP_PORT}/__control", data=body.encode("utf-8"),
                                         headers={"Content-Type": "application/json"}, method="POST")
        urllib.request.urlopen(request, timeout=10).close()
        def probe():
            return next((value for value in self.logs("control") if value["data"]["id"] == command_id), None)
        record = wait_until(probe, timeout, f"the page of document {document_id} to run {action} (is it still shown?)")
        return {key: value for key, value in record["data"].items() if key != "id"}

    def value(self, document_id, action, /, **args):
        """The value of a command that must succeed."""
        outcome = self.command(document_id, action, **args)
        if not outcome["ok"]:
            raise AssertionError(f"{action} failed in the page: {outcome['error']}")
        return outcome["value"]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.output.close()


def make_home(work):
    """A private home in work: its config, data, cache and runtime folders
    (the runtime one the user's alone, as the desktop makes it)."""
    home = Path(work) / "home"
    for name in ("config", "data", "cache", "runtime"):
        (home / name).mkdir(parents=True, exist_ok=True)
    (home / "runtime").chmod(0o700)
    return home


def home_environment(home, url=f"{APP_ORIGIN}/dashboard", language="en"):
    """The environment of a shell whose folders are those of the private home
    (make_home), on url in language, without the accessibility bridge."""
    env = dict(os.environ)
    env.update({
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(home / "config"),
        "XDG_DATA_HOME": str(home / "data"),
        "XDG_CACHE_HOME": str(home / "cache"),
        "XDG_RUNTIME_DIR": str(home / "runtime"),
        "QV_DESKTOP_URL": url,
        "LANGUAGE": language,
        "NO_AT_BRIDGE": "1",
    })
    return env


def install_for_user(work, env, output):
    """This build's install folder, unpacked in work, installed into the data
    folder of env by its install-for-user, as a user runs it from the
    unpacked archive; the installed folder."""
    unpacked = Path(work) / "unpacked" / "kestrune-desktop"
    subprocess.run([ROOT / "scripts" / "install-folder", "--build", os.environ["KESTRUNE_BUILD_DIR"],
                    "--program", os.environ["KESTRUNE_SHELL"], unpacked], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([unpacked / "install-for-user"], env=env, check=True, stdout=output)
    return Path(env["XDG_DATA_HOME"]) / "kestrune-desktop"


def program_pids(program):
    """The processes running that executable (a real path)."""
    pids = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / "exe") == str(program):
                pids.append(int(entry.name))
        except OSError:
            continue
    return pids


def stop_program(program):
    """Ends every process running that executable and waits until they have."""
    for pid in program_pids(program):
        os.kill(pid, signal.SIGTERM)
    wait_until(lambda: not program_pids(program), 15, "the shell to end")


def has_failed(test):
    """Whether the running unittest case has failed so far (for its reports)."""
    result = getattr(getattr(test, "_outcome", None), "result", None)
    return result is not None and any(case is test for case, _ in result.errors + result.failures)


class Shell:
    """One run of the shell executable with private folders."""

    def __init__(self, executable, url, work, language="en", browser="", stdin=None, env=None, args=()):
        self.executable = executable
        home = make_home(work)
        self.opened_path = Path(work) / "opened-by-desktop.txt"
        self.handler = install_address_handler(home / "data", home / "config", self.opened_path, browser)
        self.env = home_environment(home, url, language)
        self.env["KESTRUNE_WEB_CONSOLE"] = "1"
        self.env.update(env or {})
        self.output_path = Path(work) / "shell.out"
        self.output = open(self.output_path, "w")
        self.started = time.monotonic()
        # In the work folder: what the shell writes to its current folder
        # (the print dialog's "Print to File" default) stays there.
        self.process = subprocess.Popen([executable, *args], env=self.env, stdout=self.output, stderr=subprocess.STDOUT,
                                        stdin=stdin, cwd=str(work))

    def output_text(self):
        return self.output_path.read_text(errors="replace")

    def check_running(self):
        """Fails the test at once if the shell has ended."""
        status = self.process.poll()
        if status == 0:
            raise AssertionError("the shell ended at once with status 0: another copy of it runs with the same "
                                 "single-instance socket (tests/e2e/session.sh gives each session its own /tmp "
                                 "where the system allows private namespaces)")
        if status is not None:
            raise AssertionError(f"the shell ended with status {status}:\n{self.output_text()}")

    def launch_again(self, timeout=20):
        """Starts the executable a second time, as the desktop would; its exit status."""
        second = subprocess.run([self.executable], env=self.env, stdout=self.output, stderr=subprocess.STDOUT,
                                timeout=timeout)
        return second.returncode

    def opened_addresses(self):
        """The addresses the desktop's default handler was given and has
        written down, in order."""
        if not self.opened_path.exists():
            return []
        return self.opened_path.read_text().splitlines()

    def handler_running(self):
        """Whether a run of the desktop's default handler has not finished yet."""
        return subprocess.run(["pgrep", "-f", str(self.handler)], capture_output=True).returncode == 0

    def stop(self):
        if self.process.stdin is not None:
            self.process.stdin.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


def install_address_handler(data_home, config_home, opened_path, browser=""):
    """A desktop entry registered as the default handler of web and mail
    addresses, which appends each address it is given to opened_path, then
    runs the shell lines of browser (the address is "$1"); the script it runs."""
    applications = data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    script = data_home / "record-address"
    script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened_path}'\n{browser}")
    script.chmod(0o755)
    (applications / "kestrune-e2e-handler.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Address recorder\n"
        f"Exec={script} %u\nMimeType={';'.join(HANDLER_MIME_TYPES)};\nNoDisplay=true\n")
    defaults = "".join(f"{mime}=kestrune-e2e-handler.desktop\n" for mime in HANDLER_MIME_TYPES)
    (config_home / "mimeapps.list").write_text(f"[Default Applications]\n{defaults}")
    return script


def xdotool(*args, timeout=15):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


class ShellTestCase(unittest.TestCase):
    """Starts the reference app (unless serve_at_start is false) and the shell
    on url for each test."""

    url = f"{APP_ORIGIN}/dashboard"
    language = "en"
    serve_at_start = True
    browser = ""  # shell lines the stand-in browser runs on each address ("$1"); {work}: the work folder
    executable_variable = "KESTRUNE_SHELL"  # the environment variable naming the executable to run
    shell_stdin = None  # subprocess.PIPE to write to the shell's standard input
    shell_env = {}  # further environment of the shell (over the harness's own)
    shell_args = ()  # the shell's command-line arguments

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrune-e2e-")
        self.addCleanup(self.report_and_remove_work)
        self.app = None
        self.shell = None
        if self.serve_at_start:
            self.start_app()
        self.prepare_home(Path(self.work) / "home")
        self.shell = Shell(os.environ[self.executable_variable], self.url, self.work, self.language,
                           self.browser.replace("{work}", self.work), stdin=self.shell_stdin,
                           env=self.shell_env, args=self.shell_args)
        self.addCleanup(self.shell.stop)

    def prepare_home(self, home):
        """Called with the shell's private home folder before the shell starts."""

    # Further ports the reference app is served on: origins the access rules do not name.
    also_ports = ()

    def start_app(self):
        self.app = ReferenceApp(os.environ["KESTRUNE_REFERENCE_APP"], self.work, self.also_ports)
        self.addCleanup(self.app.stop)

    def report_and_remove_work(self):
        # Runs last: the shell and the server have stopped.
        if self._outcome_failed():
            if self.shell is not None:
                print(f"--- shell output ---\n{self.shell.output_text()}")
            if self.app is not None:
                print(f"--- page records ---\n{self.app.records()}")
        shutil.rmtree(self.work, ignore_errors=True)

    def _outcome_failed(self):
        # Whether this test has failed so far (the result holds every test's failures).
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return result is not None and any(test is self for test, _ in result.errors + result.failures)

    def wait_ready(self, path, timeout=30, after=()):
        """The readiness beacon of a page at path (the handshake with the shell
        completed), other than the documents in after: {documentId, href}."""
        def probe():
            self.shell.check_running()
            return next((value for value in self.app.records("READY") if value.get("href") == f"{APP_ORIGIN}{path}"
                         and value.get("documentId") not in after), None)
        return wait_until(probe, timeout, f"the page at {path} to complete the readiness handshake")

    def shown_text(self, window):
        """The text of the window's page, through the clipboard."""
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
        copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                                timeout=5)
        return copied.stdout if copied.returncode == 0 else ""

    def wait_for_text(self, window, message, timeout=30):
        """The page's text once it contains message."""
        def probe():
            text = self.shown_text(window)
            return text if message in text else None
        return wait_until(probe, timeout, f"the window to show {message!r}")

    def state(self, document_id):
        """What the page with this document id sees of itself (static/app.js)."""
        return self.app.value(document_id, "state")

    def shell_window(self):
        """The X window id of the shell's first window."""
        def probe():
            self.shell.check_running()
            return self.visible_windows()[:1]
        return wait_until(probe, 20, "the shell's window")[0]

    def visible_windows(self):
        """The shell's visible X windows."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.shell.process.pid)],
                                capture_output=True, text=True)
        return result.stdout.split()

    def press(self, window, keys):
        """Real key presses (XTEST) into the window, after giving it the focus."""
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "--clearmodifiers", keys)

    def start_peer(self, command, env, output):
        """Starts a desktop program the test works with (a panel, a file
        manager, their settings daemon), ended with the test."""
        process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.STDOUT)
        self.addCleanup(end_peer, process)
        return process

    def activate_element(self, window, document_id, element):
        """Gives the page's element the keyboard focus and presses Return on it,
        as a user does to follow a link: a trusted click."""
        xdotool("windowactivate", "--sync", window)
        self.assertTrue(self.app.value(document_id, "focus", element=element), f"{element} took no focus")
        xdotool("key", "--clearmodifiers", "Return")


# A private session bus listening at {listen}; {services} is what it may
# start on demand (a <servicedir> or <standard_session_servicedirs/>), empty
# for a bus on which only what a test starts is there.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{listen}</listen>
  <auth>EXTERNAL</auth>
  {services}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def end_peer(process):
    """Ends a program of start_peer: asked first; one that takes its time over
    its plugins or children is killed, the test being over."""
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def stop_process(process):
    if process.poll() is None:
        process.terminate()
        process.wait(timeout=10)
    if process.stdout is not None:
        process.stdout.close()


def private_bus(test):
    """Starts a message bus of the test's own (BUS_CONFIG), ended with the
    test; (process, address)."""
    folder = Path(tempfile.mkdtemp(prefix="kestrune-bus-"))
    test.addCleanup(shutil.rmtree, folder, True)
    config = folder / "bus.conf"
    config.write_text(BUS_CONFIG.format(listen=f"unix:dir={folder}", services=""))
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    test.addCleanup(stop_process, bus)
    address = bus.stdout.readline().strip()
    test.assertTrue(address, "the private bus did not start")
    return bus, address


class PrivateBusTestCase(ShellTestCase):
    """The shell on a session bus of its own (BUS_CONFIG), at bus_address."""

    def setUp(self):
        self.bus, self.bus_address = private_bus(self)
        saved = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        try:
            super().setUp()  # the shell takes the private bus
        finally:
            if saved is None:
                os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
            else:
                os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved


def read_ppm(data):
    """(width, height, pixels) of a binary PPM (P6, 8 bits): pixels holds
    width * height RGB triples."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError(f"not an 8-bit binary PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def screenshot(window, save_as=None):
    """The X window as it is shown, (width, height, RGB bytes); also written
    to save_as as PNG when given."""
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, timeout=20)
    if shot.returncode != 0:
        raise AssertionError(f"import failed: {shot.stderr.decode(errors='replace')}")
    if save_as is not None:
        subprocess.run(["convert", "ppm:-", str(save_as)], input=shot.stdout, check=True, timeout=20)
    return read_ppm(shot.stdout)


def count_pixels(picture, match):
    """How many pixels of a (width, height, RGB bytes) picture match(r, g, b)."""
    _, _, pixels = picture
    return sum(1 for at in range(0, len(pixels), 3) if match(pixels[at], pixels[at + 1], pixels[at + 2]))
