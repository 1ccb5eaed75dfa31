"""The tray icon through the desktop's StatusNotifierItem protocol, on a
private bus with a scripted watcher and panel (tray_host.py): the reference
app's icon is read over D-Bus exactly as the page made it, the panel's
clicks reach the page, visibility and removal are seen, a restarted panel
gets the icon again, and a reload takes it away. Without a tray, tray.new
answers what is missing and the shell runs on.
"""

import json
import os
import shutil
import struct
import subprocess
import unittest
import zlib
from pathlib import Path

from harness import PrivateBusTestCase, wait_until, xdotool
from test_notifications import DEBIAN_PYTHON

HERE = Path(__file__).resolve().parent


def png(width, height, rgba):
    """A PNG file of these RGBA pixels (8 bits a channel)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Panel:
    """tray_host.py, its events and its answers."""

    def __init__(self, address, log):
        self.log = log
        self.out = open(log, "a")
        self.process = subprocess.Popen([DEBIAN_PYTHON, str(HERE / "tray_host.py")], stdin=subprocess.PIPE,
                                        stdout=self.out, stderr=subprocess.STDOUT, text=True,
                                        env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
        wait_until(lambda: self.events("ready") or self.process.poll() is not None, 10, "the scripted tray")

    def events(self, kind, own=False):
        """The tray's records of that kind; registrations are the pages' icons', or with own the shell's."""
        records = []
        for line in self.log.read_text().splitlines():
            try:
                record = json.loads(line)
            except ValueError:
                continue
            if record.get("event") == kind and record.get("own", False) == own:
                records.append(record)
        return records

    def ask(self, **command):
        before = len(self.events("answer"))
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        answer = wait_until(lambda: self.events("answer")[before:], 10, f"the tray's answer to {command}")[0]
        if not answer["ok"]:
            raise AssertionError(answer["error"])
        return answer["value"]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process.stdin.close()
        self.out.close()


class TrayTest(PrivateBusTestCase):
    def setUp(self):
        super().setUp()
        self.panels = 0

    def start_panel(self):
        self.panels += 1
        panel = Panel(self.bus_address, Path(self.work) / f"tray-{self.panels}.jsonl")
        self.addCleanup(panel.stop)
        return panel

    def test_the_icon_as_the_panel_reads_it_and_its_clicks(self):
        panel = self.start_panel()
        main = self.wait_ready("/dashboard")["documentId"]
        rid = self.app.value(main, "tray-show", unread=3)
        self.assertIsInstance(rid, int)
        wait_until(lambda: panel.events("registered"), 10, "the icon's registration")
        shown = panel.ask(do="read")
        props = shown["properties"]
        self.assertEqual(props["Id"], "com.kestrune.desktop")
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertEqual(props["Title"], "Kestrune reference")
        self.assertEqual(props["Status"], "Active")
        self.assertEqual(props["ToolTip"][2], "3 unread messages")
        self.assertFalse(props["ItemIsMenu"])  # the page asked for clicks
        # The pixels, exactly as the shell decoded the page's PNG bytes (ARGB over the bus).
        rgba = self.app.value(main, "tray-pixels")
        width, height, argb = props["IconPixmap"][0]
        self.assertEqual((width, height), (32, 32))
        expected = []
        for i in range(0, len(rgba), 4):
            expected += [rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]]
        self.assertEqual(argb, expected)
        self.assertEqual(sorted(p[0] for p in props["IconPixmap"][1:]), [16, 22, 24])
        icon_file = Path(props["IconThemePath"]) / (props["IconName"] + ".png")
        self.assertTrue(icon_file.is_file(), icon_file)
        # A folder the page names in the shell's runtime folder: the picture is written
        # there, and the folder keeps its modes.
        folder = Path(self.shell.env["XDG_RUNTIME_DIR"]) / "com.kestrune.desktop" / "tray-icons"
        folder.mkdir(mode=0o755)
        folder.chmod(0o755)
        self.app.value(main, "invoke", name="tray.set_temp_dir_path", args={"rid": rid, "path": str(folder)})
        props = wait_until(lambda: (lambda p: p if p["IconThemePath"] == str(folder) else None)(
            panel.ask(do="read")["properties"]), 10, "the icon file in the page's folder")
        self.assertTrue((folder / (props["IconName"] + ".png")).is_file())
        self.assertFalse(icon_file.exists(), "the old icon file stays behind")
        self.assertEqual(folder.stat().st_mode & 0o777, 0o755)
        # An icon straight from a file's bytes.
        pixels = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255]
        self.app.value(main, "invoke", name="tray.set_icon", args={"rid": rid, "icon": list(png(2, 2, pixels))})
        pixmap = wait_until(lambda: (lambda p: p if p[0][:2] == [2, 2] else None)(
            panel.ask(do="read")["properties"]["IconPixmap"]), 10, "the icon from bytes")[0]
        self.assertEqual(pixmap[2], [255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30])
        # The menu: labels, a check item, a separator and a submenu.
        _, (root, _, children) = shown["layout"]
        labels = [(child[1].get("label"), child[1].get("type"), child[1].get("toggle-type")) for child in children]
        self.assertEqual(children[1][1].get("toggle-state"), 0)
        self.assertEqual(labels, [("Open the inbox", None, None), ("Mute", None, "checkmark"),
                                  (None, "separator", None), ("More", None, None)])
        self.assertEqual(children[3][2][0][1]["label"], "About the reference app")

        panel.ask(do="activate", x=40, y=2)
        panel.ask(do="click", label="Mute")
        clicks = wait_until(lambda: (lambda h: h if len(h) >= 2 else None)(self.app.value(main, "tray-heard")), 10,
                            "the page to hear both")
        self.assertEqual(clicks[0]["payload"]["button"], "left")
        self.assertEqual(clicks[0]["payload"]["position"], {"x": 40, "y": 2})
        self.assertEqual(clicks[1], {"kind": "item", "payload": {"id": "tray-mute"}})
        # The check mark flipped in the panel's menu and in the page's.
        _, (_, _, children) = panel.ask(do="read")["layout"]
        self.assertEqual(children[1][1].get("toggle-state"), 1)
        mute = self.app.value(main, "invoke", name="menu.get",
                              args={"rid": self.app.value(main, "tray-state")["menu"], "id": "tray-mute"})
        self.assertTrue(self.app.value(main, "invoke", name="menu.is_checked", args={"rid": mute}))

        # Hidden is Passive; a panel that restarts gets the icon again.
        self.app.value(main, "invoke", name="tray.set_visible", args={"rid": rid, "visible": False})
        wait_until(lambda: panel.ask(do="read")["properties"]["Status"] == "Passive", 10, "Passive")
        panel.stop()
        again = self.start_panel()
        wait_until(lambda: again.events("registered"), 10, "the icon to register with the new panel")
        self.assertEqual(again.ask(do="read")["properties"]["Title"], "Kestrune reference")

        # A new document in the window (the page loads itself again) takes the icon away.
        self.app.command(main, "navigate-calling", url="/dashboard", calls=[])
        wait_until(lambda: again.events("unregistered"), 15, "the icon to go with its document")
        self.wait_ready("/dashboard", after=(main,))

    def test_a_folder_outside_the_shells_own_is_refused_and_nothing_is_made(self):
        panel = self.start_panel()
        main = self.wait_ready("/dashboard")["documentId"]
        rid = self.app.value(main, "invoke", name="tray.new", args={"id": "folders"})
        wait_until(lambda: panel.events("registered"), 10, "the icon's registration")
        home = Path(self.shell.env["HOME"])
        config = Path(self.shell.env["XDG_CONFIG_HOME"])
        for path in (home / "a" / "deep" / "new" / "tree", config / "mimeapps.list",
                     config / "com.kestrune.desktop" / ".window-state.json", config / "autostart"):
            existed = path.is_file()  # the harness writes mimeapps.list; the others are absent
            for name, args in (("tray.set_temp_dir_path", {"rid": rid, "path": str(path)}),
                               ("tray.new", {"tempDirPath": str(path)})):
                outcome = self.app.command(main, "invoke", name=name, args=args)
                self.assertFalse(outcome["ok"], (name, path))
                self.assertIn("must be in the shell's runtime folder", outcome["error"])
                self.assertEqual((path.exists(), path.is_file()), (existed, existed), path)
        self.assertFalse((home / "a").exists())
        # The icon's picture is still in its own folder, under the runtime folder.
        props = panel.ask(do="read")["properties"]
        self.assertEqual(props["IconThemePath"], "")  # no picture: no file
        self.assertEqual(self.app.value(main, "invoke", name="tray.remove_by_id", args={"id": "folders"}), True)

    def test_a_few_hundred_icons_share_one_connection_and_the_rest_are_refused(self):
        panel = self.start_panel()
        main = self.wait_ready("/dashboard")["documentId"]
        pid = self.shell.process.pid
        descriptors = lambda: len(os.listdir(f"/proc/{pid}/fd"))  # noqa: E731
        first = self.app.value(main, "invoke", name="tray.new", args={"title": "first"})
        wait_until(lambda: panel.events("registered"), 10, "the first icon's registration")
        before = descriptors()
        answers = self.app.value(main, "invoke-repeated", name="tray.new", args={"title": "more"}, times=300,
                                 timeout=120)
        self.assertEqual(len(answers["resolved"]), 31)  # 32 in all
        self.assertEqual(answers["rejected"], {"a page holds at most 32 tray icons": 269})
        self.shell.check_running()
        # Every icon is a name of its own on the one connection: no descriptor more.
        self.assertLessEqual(descriptors(), before + 2)
        names = wait_until(lambda: (lambda n: n if len(n) == 32 else None)(
            {r["service"] for r in panel.events("registered")}), 20, "every icon's registration")
        self.assertTrue(all(name.startswith("org.kde.StatusNotifierItem-") for name in names), names)
        # Removing one is seen by the watcher; the others stay.
        self.app.value(main, "invoke", name="resources.close", args={"rid": first})
        gone = wait_until(lambda: panel.events("unregistered"), 10, "the removal")
        self.assertEqual(len(gone), 1)
        self.assertEqual(panel.ask(do="read")["properties"]["Title"], "more")

    def test_a_predefined_item_acts_as_in_the_menu_bar(self):
        panel = self.start_panel()
        self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        menu = self.app.value(main, "invoke", name="menu.new", args={"items": [
            {"kind": "predefined", "item": "hide", "text": "Hide Kestrune"}]})
        self.app.value(main, "invoke", name="tray.new", args={"id": "hide", "menu": menu})
        wait_until(lambda: panel.events("registered"), 10, "the icon's registration")
        panel.ask(do="click", label="Hide Kestrune")
        wait_until(lambda: not self.visible_windows(), 10, "the shell's windows to hide")
        # The icon stays: the way back to a hidden application.
        self.assertEqual(panel.ask(do="read")["properties"]["Status"], "Active")

    def test_no_tray_answers_what_is_missing(self):
        main = self.wait_ready("/dashboard")["documentId"]
        outcome = self.app.command(main, "tray-show", unread=1)
        self.assertFalse(outcome["ok"])
        self.assertIn("org.kde.StatusNotifierWatcher", outcome["error"])
        self.assertIn("currentVersion", self.app.value(main, "invoke", name="desktop_update_check", args={}))


    def test_the_shells_own_icon_is_there_all_along(self):
        panel = self.start_panel()
        main = self.wait_ready("/dashboard")["documentId"]
        wait_until(lambda: panel.events("registered", own=True), 10, "the shell's icon's registration")
        props = panel.ask(do="read", own=True)["properties"]
        self.assertEqual(props["Id"], "com.kestrune.desktop")
        self.assertEqual(props["Title"], "Kestrune")
        self.assertEqual(props["Status"], "Active")
        self.assertEqual(props["ToolTip"][2], "Kestrune")
        self.assertEqual(props["IconName"], "com.kestrune.desktop")  # the installed application icon
        self.assertTrue((Path(props["IconThemePath"]) / "hicolor").is_dir(), props["IconThemePath"])
        self.assertIn(16, [p[0] for p in props["IconPixmap"]])
        self.assertEqual(props["AttentionIconPixmap"], [])
        self.assertFalse(props["ItemIsMenu"])  # a left click is Activate
        _, (_, _, children) = panel.ask(do="read", own=True)["layout"]
        labels = [(c[1].get("label"), c[1].get("type"), c[1].get("toggle-type"), c[1].get("toggle-state"))
                  for c in children]
        self.assertEqual(labels, [("Open Kestrune", None, None, None),
                                  ("Start at Login", None, "checkmark", 0),
                                  ("Notification Sounds", None, "checkmark", 1),
                                  (None, "separator", None, None),
                                  ("Quit Kestrune", None, None, None)])

        # The badge count: the tooltip, NeedsAttention and the dotted picture.
        self.app.value(main, "invoke", name="window.set_badge_count", args={"label": "main", "count": 3})
        props = wait_until(lambda: (lambda p: p if p["Status"] == "NeedsAttention" else None)(
            panel.ask(do="read", own=True)["properties"]), 10, "NeedsAttention")
        self.assertEqual(props["ToolTip"][2], "Kestrune: 3 unread")
        plain = {p[0]: p[2] for p in props["IconPixmap"]}
        dotted = {p[0]: p[2] for p in props["AttentionIconPixmap"]}
        self.assertEqual(sorted(plain), sorted(dotted))
        self.assertNotEqual(plain[16], dotted[16])
        # The dot's red in the top right corner (ARGB).
        corner = (2 * 16 + 13) * 4
        self.assertEqual(dotted[16][corner:corner + 4], [255, 0xE5, 0x2E, 0x2E])

        # Start at Login writes the entry; its mark follows the file.
        panel.ask(do="click", label="Start at Login", own=True)
        entry = Path(self.shell.env["XDG_CONFIG_HOME"]) / "autostart" / "com.kestrune.desktop.desktop"
        wait_until(entry.is_file, 10, "the autostart entry")
        self.assertIn(f"Exec={os.path.realpath(os.environ['KESTRUNE_SHELL'])} --hidden\n", entry.read_text())
        self.assertEqual(entry.stat().st_mode & 0o777, 0o600)
        wait_until(lambda: panel.ask(do="read", own=True)["layout"][1][2][1][1].get("toggle-state") == 1, 10,
                   "the mark on")

        # A page icon: the shell's steps aside while it is there.
        self.app.value(main, "tray-show", unread=1)
        wait_until(lambda: panel.ask(do="read", own=True)["properties"]["Status"] == "Passive", 10, "Passive")
        self.app.command(main, "navigate-calling", url="/dashboard", calls=[])
        main = self.wait_ready("/dashboard", after=(main,))["documentId"]
        wait_until(lambda: panel.ask(do="read", own=True)["properties"]["Status"] != "Passive", 10,
                   "the shell's icon back")

        # Hidden, main comes back with a left click.
        window = self.shell_window()
        xdotool("windowunmap", "--sync", window)
        wait_until(lambda: not self.visible_windows(), 10, "main hidden")
        panel.ask(do="activate", own=True)
        wait_until(self.visible_windows, 10, "main shown again")

        # Quit ends the shell.
        panel.ask(do="click", label="Quit Kestrune", own=True)
        self.assertEqual(self.shell.process.wait(timeout=15), 0)

    def test_a_tray_that_comes_later_gets_the_shells_icon(self):
        self.wait_ready("/dashboard")
        panel = self.start_panel()
        wait_until(lambda: panel.events("registered", own=True), 10, "the shell's icon's registration")
        self.assertEqual(panel.ask(do="read", own=True)["properties"]["Title"], "Kestrune")
        self.assertLessEqual(self.shell.output_text().count("no tray for the program's icon"), 1)

    def test_a_page_picture_is_not_mistaken_for_the_application_icon(self):
        # A host that looks IconName up in an icon theme, with the
        # application's icon installed: the name finds the page's picture.
        panel = self.start_panel()
        main = self.wait_ready("/dashboard")["documentId"]
        self.app.value(main, "tray-show", unread=3)
        props = wait_until(lambda: (lambda p: p if p["IconName"] else None)(
            panel.ask(do="read")["properties"]), 10, "the page icon's file")
        data = Path(self.work) / "data"
        installed = data / "icons" / "hicolor" / "48x48" / "apps"
        installed.mkdir(parents=True)
        shutil.copy(Path(os.environ["KESTRUNE_BUILD_DIR"]) / "share/icons/hicolor/48x48/apps/com.kestrune.desktop.png",
                    installed)
        shutil.copy("/usr/share/icons/hicolor/index.theme", data / "icons" / "hicolor")
        found = subprocess.run([DEBIAN_PYTHON, str(HERE / "icon_lookup.py"), props["IconName"],
                                props["IconThemePath"], str(data / "icons")], capture_output=True, text=True,
                               timeout=30)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(Path(found.stdout.strip()).parent, Path(props["IconThemePath"]), found.stdout)


if __name__ == "__main__":
    unittest.main()
