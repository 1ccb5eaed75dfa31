"""The tray icon in a real panel: xfce4-panel with its status tray plugin
(systray, which hosts StatusNotifierItems), configured through xfconf on the
shell's private bus. The reference app's icon is drawn in the panel (its
envelope's blue in a screenshot), a left click on it reaches the page, the
item chosen in its right-click menu reaches the page, and a new document in
the window takes the icon out of the panel again.

What a panel cannot be made to do (restart on cue, read the properties back
exactly) is tray_host.py's, in test_tray.py.
"""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

from harness import PrivateBusTestCase, screenshot, wait_until, xdotool
from panel_pictures import envelope_box, popup_menu, teal_box, window_geometry

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"


@unittest.skipUnless(shutil.which("xfce4-panel") and os.path.exists(XFCONFD),
                     "xfce4-panel and xfconf are not installed (scripts/install-deps installs them)")
class PanelTray(PrivateBusTestCase):

    def setUp(self):
        super().setUp()
        self.panel_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address, NO_AT_BRIDGE="1",
                              XDG_CONFIG_HOME=str(Path(self.work) / "panel-config"),
                              XDG_CACHE_HOME=str(Path(self.work) / "panel-cache"))
        self.panel_output = open(Path(self.work) / "panel.out", "w")
        self.addCleanup(self.panel_output.close)
        self.xfconfd = self.start(XFCONFD)
        wait_until(lambda: self.xfconf("-l") is not None, 10, "xfconfd on the private bus")
        # One panel along the top edge holding only the status tray.
        for setting in (["/configver", "-t", "int", "-s", "2"],
                        ["/panels", "-a", "-t", "int", "-s", "1"],
                        ["/panels/panel-1/position", "-t", "string", "-s", "p=6;x=0;y=0"],
                        ["/panels/panel-1/position-locked", "-t", "bool", "-s", "true"],
                        ["/panels/panel-1/size", "-t", "uint", "-s", "32"],
                        ["/panels/panel-1/length", "-t", "uint", "-s", "100"],
                        ["/panels/panel-1/plugin-ids", "-a", "-t", "int", "-s", "1"],
                        ["/plugins/plugin-1", "-t", "string", "-s", "systray"]):
            self.assertIsNotNone(self.xfconf("-p", setting[0], "-n", *setting[1:]), setting)
        self.panel = self.start("xfce4-panel")
        self.panel_window = wait_until(self.find_panel_window, 20, "the panel's window")

    def start(self, *command):
        return self.start_peer(command, self.panel_env, self.panel_output)

    def xfconf(self, *args):
        result = subprocess.run(["xfconf-query", "-c", "xfce4-panel", *args], env=self.panel_env,
                                capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def find_panel_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "xfce4-panel"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def icon_box(self):
        return envelope_box(screenshot(self.panel_window))

    def popup_menu(self):
        """The panel plugin's open menu window, or None."""
        return popup_menu("wrapper-2.0")

    def heard(self, main, count):
        heard = self.app.value(main, "tray-heard")
        return heard if len(heard) >= count else None

    def test_the_icon_is_drawn_in_the_panel_its_clicks_reach_the_page_and_a_reload_takes_it_away(self):
        main = self.wait_ready("/dashboard")["documentId"]
        self.assertIsNone(self.icon_box(), "the envelope's colour is in the panel before the icon")
        self.app.value(main, "tray-show", unread=2)
        left, top, right, bottom = wait_until(self.icon_box, 20, "the icon in the panel")
        panel = window_geometry(self.panel_window)
        x = panel["X"] + (left + right) // 2
        y = panel["Y"] + (top + bottom) // 2

        xdotool("mousemove", "--sync", str(x), str(y))
        xdotool("click", "1")
        clicks = wait_until(lambda: self.heard(main, 1), 15, "the page to hear the left click")
        self.assertEqual(clicks[0]["kind"], "click")
        self.assertEqual(clicks[0]["payload"]["button"], "left")
        self.assertEqual(clicks[0]["payload"]["position"], {"x": x, "y": y})  # where the pointer was

        # The right button opens the icon's menu under it; the middle of its
        # three rows is "Mute".
        xdotool("click", "3")
        menu = wait_until(self.popup_menu, 15, "the icon's menu")
        geometry = window_geometry(menu)
        xdotool("mousemove", "--sync", str(geometry["X"] + geometry["WIDTH"] // 2),
                str(geometry["Y"] + geometry["HEIGHT"] // 2))
        xdotool("click", "1")
        items = wait_until(lambda: self.heard(main, 2), 15, "the page to hear the menu's item")
        self.assertEqual(items[1], {"kind": "item", "payload": {"id": "tray-mute"}})
        wait_until(lambda: self.popup_menu() is None, 10, "the menu to close")

        self.app.command(main, "navigate-calling", url="/dashboard", calls=[])
        self.wait_ready("/dashboard", after=(main,))
        wait_until(lambda: self.icon_box() is None, 15, "the icon to leave the panel")

    def test_the_shells_own_icon_is_drawn_brings_main_back_and_steps_aside_for_the_pages(self):
        main = self.wait_ready("/dashboard")["documentId"]
        left, top, right, bottom = wait_until(lambda: teal_box(screenshot(self.panel_window)), 20,
                                              "the shell's icon in the panel")
        window = self.shell_window()
        xdotool("windowunmap", "--sync", window)
        wait_until(lambda: not self.visible_windows(), 10, "main hidden")
        panel = window_geometry(self.panel_window)
        xdotool("mousemove", "--sync", str(panel["X"] + (left + right) // 2), str(panel["Y"] + (top + bottom) // 2))
        xdotool("click", "1")
        wait_until(self.visible_windows, 15, "main shown by the click")
        # The page's own icon: the shell's leaves the panel, and comes back with the page's going.
        self.app.value(main, "tray-show", unread=2)
        wait_until(self.icon_box, 20, "the page's icon in the panel")
        wait_until(lambda: teal_box(screenshot(self.panel_window)) is None, 15, "the shell's icon to step aside")
        self.app.command(main, "navigate-calling", url="/dashboard", calls=[])
        self.wait_ready("/dashboard", after=(main,))
        wait_until(lambda: teal_box(screenshot(self.panel_window)), 15, "the shell's icon back")


if __name__ == "__main__":
    unittest.main()
