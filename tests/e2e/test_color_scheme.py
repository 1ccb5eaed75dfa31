"""Dark mode from one source: GNOME's color-scheme setting through a real
GSettings backend (the keyfile backend, in the test's own config folder),
with no portal on the session; and the same setting served by Debian's
xdg-desktop-portal (with xdg-desktop-portal-gtk, which reads it through
GSettings) to a shell that cannot read it itself. The page's
prefers-color-scheme, the framework's window.theme and the menu bar's
colours agree, before and after the setting changes while the shell runs."""

import os
import subprocess
import unittest
from pathlib import Path

from harness import PrivateBusTestCase, screenshot, wait_until

PORTAL = "/usr/libexec/xdg-desktop-portal"
PORTAL_GTK = "/usr/libexec/xdg-desktop-portal-gtk"


def mean_luminance(picture, rows):
    width, _, pixels = picture
    total = count = 0
    for y in rows:
        for x in range(width):
            at = (y * width + x) * 3
            total += 0.2126 * pixels[at] + 0.7152 * pixels[at + 1] + 0.0722 * pixels[at + 2]
            count += 1
    return total / count


def dark_keyfile(config):
    """A GSettings keyfile backend's file under config, GNOME's scheme dark."""
    keyfile = config / "glib-2.0" / "settings" / "keyfile"
    keyfile.parent.mkdir(parents=True, exist_ok=True)
    keyfile.write_text("[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n")


def gsettings_set(config, value):
    env = dict(os.environ, GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=str(config))
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", value], env=env,
                   check=True, timeout=10)


class Seen:
    """What the page, window.theme and the menu bar show of the scheme."""

    def seen(self, main, window):
        page = self.app.value(main, "color-scheme")["dark"]
        theme = self.app.value(main, "invoke", name="window.theme", args={"label": "main"})
        bar = mean_luminance(screenshot(window), range(2, 18))  # the menu bar's top rows
        return page, theme, bar

    def first_page_starts_dark(self):
        """The first window's document, from its first answer on, only ever
        saw the dark scheme: nothing of it was drawn light."""
        main = self.wait_ready("/dashboard")["documentId"]
        self.assertEqual(self.app.value(main, "color-scheme-answers"), [True],
                         "the first page's colour-scheme answers from its start (dark expected throughout)")
        self.assertEqual(self.app.value(main, "invoke", name="window.theme", args={"label": "main"}), "dark")

    def dark_light_dark(self, set_scheme):
        main = self.wait_ready("/dashboard")["documentId"]
        window = self.shell_window()
        page, theme, bar = wait_until(lambda: (lambda s: s if s[0] else None)(self.seen(main, window)), 15,
                                      "the page in the dark scheme")
        self.assertEqual((page, theme), (True, "dark"))
        self.assertLess(bar, 110, "the menu bar is drawn light in the dark scheme")

        set_scheme("prefer-light")
        page, theme, bar = wait_until(lambda: (lambda s: s if not s[0] else None)(self.seen(main, window)), 15,
                                      "the page in the light scheme")
        self.assertEqual((page, theme), (False, "light"))
        self.assertGreater(bar, 170, "the menu bar is drawn dark in the light scheme")

        set_scheme("prefer-dark")
        page, theme, bar = wait_until(lambda: (lambda s: s if s[0] else None)(self.seen(main, window)), 15,
                                      "the page in the dark scheme again")
        self.assertEqual((page, theme), (True, "dark"))
        self.assertLess(bar, 110, "the menu bar is drawn light in the dark scheme")


class ColorScheme(Seen, PrivateBusTestCase):
    shell_env = {"GSETTINGS_BACKEND": "keyfile"}

    def prepare_home(self, home):
        dark_keyfile(home / "config")

    def gsettings_set(self, value):
        gsettings_set(Path(self.shell.env["XDG_CONFIG_HOME"]), value)

    def test_page_theme_and_menu_bar_agree_and_follow_the_setting(self):
        def set_scheme(value):
            if value == "prefer-dark":
                self.gsettings_set("default")  # no preference hands on to the GTK theme (light Adwaita here)
            self.gsettings_set(value)
        self.dark_light_dark(set_scheme)

    def test_first_page_starts_in_the_dark_scheme(self):
        self.first_page_starts_dark()


@unittest.skipUnless(os.path.exists(PORTAL) and os.path.exists(PORTAL_GTK),
                     "xdg-desktop-portal(-gtk) is not installed (scripts/install-deps installs them)")
class PortalColorScheme(Seen, PrivateBusTestCase):
    # The shell's own GSettings hold nothing: the dark scheme can only come through the portal.
    shell_env = {"GSETTINGS_BACKEND": "memory"}

    def prepare_home(self, home):
        # Called before the shell starts, on the test's bus: the portal and
        # its GTK backend, with GNOME's setting in a keyfile of their own.
        self.portal_config = Path(self.work) / "portal-config"
        dark_keyfile(self.portal_config)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address, XDG_CURRENT_DESKTOP="GNOME",
                   GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=str(self.portal_config), NO_AT_BRIDGE="1")
        output = open(Path(self.work) / "portal.out", "w")
        self.addCleanup(output.close)
        self.start_peer([PORTAL_GTK], env, output)
        self.start_peer([PORTAL], env, output)
        wait_until(lambda: self.portal_scheme(env) == "(<<uint32 1>>,)", 20, "the portal to serve the dark scheme")

    def portal_scheme(self, env):
        read = subprocess.run(["gdbus", "call", "--session", "-d", "org.freedesktop.portal.Desktop", "-o",
                               "/org/freedesktop/portal/desktop", "-m", "org.freedesktop.portal.Settings.Read",
                               "org.freedesktop.appearance", "color-scheme"], env=env, capture_output=True,
                              text=True, timeout=10)
        return read.stdout.strip()

    def test_page_theme_and_menu_bar_follow_the_portal(self):
        self.dark_light_dark(lambda value: gsettings_set(self.portal_config, value))

    def test_first_page_starts_in_the_portal_scheme(self):
        self.first_page_starts_dark()


if __name__ == "__main__":
    unittest.main()
