"""The tray icons in a second real panel: lxqt-panel with only its status
notifier plugin (which is the StatusNotifierWatcher too), on the shell's
private bus. Unlike xfce4-panel it looks an item's IconName up in the icon
theme (Qt's, which drops trailing "-parts" of a name it cannot find), so the
application's icon is installed in the panel's data folder: a page's
picture must still be drawn as the page made it, not as that icon.
"""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

from harness import PrivateBusTestCase, screenshot, wait_until, xdotool
from panel_pictures import envelope_box, popup_menu, teal_box, window_geometry

PANEL_CONF = """[General]
__userfile__=true
panels=panel1

[panel1]
position=Top
alignment=-1
panelSize=32
iconSize=24
width=100
width-percent=true
hidable=false
plugins=statusnotifier

[statusnotifier]
type=statusnotifier
"""


@unittest.skipUnless(shutil.which("lxqt-panel"), "lxqt-panel is not installed (scripts/install-deps installs it)")
class LxqtPanelTray(PrivateBusTestCase):

    def setUp(self):
        super().setUp()
        work = Path(self.work)
        (work / "panel-config" / "lxqt").mkdir(parents=True)
        (work / "panel-config" / "lxqt" / "panel.conf").write_text(PANEL_CONF)
        # The application's icon, installed as a package would, where the panel looks.
        data = work / "panel-data"
        apps = data / "icons" / "hicolor" / "48x48" / "apps"
        apps.mkdir(parents=True)
        shutil.copy(Path(os.environ["KESTRUNE_BUILD_DIR"]) / "share/icons/hicolor/48x48/apps/com.kestrune.desktop.png",
                    apps)
        shutil.copy("/usr/share/icons/hicolor/index.theme", data / "icons" / "hicolor")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address, NO_AT_BRIDGE="1", QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=str(work / "panel-config"), XDG_CACHE_HOME=str(work / "panel-cache"),
                   XDG_DATA_DIRS=f"{data}:/usr/share")
        output = open(work / "panel.out", "w")
        self.addCleanup(output.close)
        self.start_peer(["lxqt-panel"], env, output)
        self.panel_window = wait_until(self.find_panel_window, 20, "the panel's window")

    def find_panel_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "lxqt-panel"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def popup_menu(self):
        """The panel plugin's open menu window, or None."""
        return popup_menu("lxqt-panel")

    def click_on(self, box, button):
        left, top, right, bottom = box
        panel = window_geometry(self.panel_window)
        x, y = panel["X"] + (left + right) // 2, panel["Y"] + (top + bottom) // 2
        xdotool("mousemove", str(x), str(y))  # (--sync would wait for ever where the pointer already is)
        wait_until(lambda: xdotool("getmouselocation").startswith(f"x:{x} y:{y} "), 10, "the pointer on the icon")
        xdotool("click", button)

    def test_the_shells_icon_acts_and_a_pages_picture_is_drawn_as_made(self):
        main = self.wait_ready("/dashboard")["documentId"]
        own = wait_until(lambda: teal_box(screenshot(self.panel_window)), 20, "the shell's icon in the panel")

        # Hidden, main comes back with a left click (Activate).
        xdotool("windowunmap", "--sync", self.shell_window())
        wait_until(lambda: not self.visible_windows(), 10, "main hidden")
        self.click_on(own, "1")
        wait_until(self.visible_windows, 15, "main shown by the click")

        # The menu (Open Kestrune, Start at Login, ...) from the keyboard: the second item.
        self.click_on(own, "3")
        entry = Path(self.shell.env["XDG_CONFIG_HOME"]) / "autostart" / "com.kestrune.desktop.desktop"
        wait_until(self.popup_menu, 15, "the icon's menu")
        xdotool("key", "Down", "Down", "Return")
        wait_until(entry.is_file, 15, "Start at Login to write the autostart entry")
        self.assertIn(" --hidden\n", entry.read_text())

        # The page's icon: its envelope is drawn (not the installed "K" its
        # name could be taken for); a new document takes it away. (This panel
        # shows Passive items, so the shell's icon stays beside it.)
        self.app.value(main, "tray-show", unread=2)
        wait_until(lambda: envelope_box(screenshot(self.panel_window)), 20, "the page's picture in the panel")
        self.app.command(main, "navigate-calling", url="/dashboard", calls=[])
        self.wait_ready("/dashboard", after=(main,))
        wait_until(lambda: envelope_box(screenshot(self.panel_window)) is None, 15, "the page's icon to go")

        # Quit Kestrune, the menu's last item, ends the shell.
        self.click_on(own, "3")
        wait_until(self.popup_menu, 15, "the icon's menu")
        xdotool("key", "Up", "Return")
        self.assertEqual(self.shell.process.wait(timeout=15), 0)


if __name__ == "__main__":
    unittest.main()
