"""Dark mode from one source: GNOME's color-scheme setting through a real
GSettings backend (the keyfile backend, in the test's own config folder),
with no portal on the session. The page's prefers-color-scheme, the
framework's window.theme and the menu bar's colours agree, before and after
the setting changes while the shell runs."""

import subprocess
import unittest

from harness import ShellTestCase, screenshot, wait_until


def mean_luminance(picture, rows):
    width, _, pixels = picture
    total = count = 0
    for y in rows:
        for x in range(width):
            at = (y * width + x) * 3
            total += 0.2126 * pixels[at] + 0.7152 * pixels[at + 1] + 0.0722 * pixels[at + 2]
            count += 1
    return total / count


class ColorScheme(ShellTestCase):
    shell_env = {"GSETTINGS_BACKEND": "keyfile"}

    def prepare_home(self, home):
        keyfile = home / "config" / "glib-2.0" / "settings" / "keyfile"
        keyfile.parent.mkdir(parents=True, exist_ok=True)
        keyfile.write_text("[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n")

    def gsettings_set(self, value):
        env = dict(self.shell.env, GSETTINGS_BACKEND="keyfile")
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", value], env=env,
                       check=True, timeout=10)

    def seen(self, main, window):
        page = self.app.value(main, "color-scheme")["dark"]
        theme = self.app.value(main, "invoke", name="window.theme", args={"label": "main"})
        bar = mean_luminance(screenshot(window), range(2, 18))  # the menu bar's top rows
        return page, theme, bar

    def test_page_theme_and_menu_bar_agree_and_follow_the_setting(self):
        main = self.wait_ready("/dashboard")["documentId"]
        window = self.shell_window()
        page, theme, bar = wait_until(lambda: (lambda s: s if s[0] else None)(self.seen(main, window)), 15,
                                      "the page in the dark scheme")
        self.assertEqual((page, theme), (True, "dark"))
        self.assertLess(bar, 110, "the menu bar is drawn light in the dark scheme")

        self.gsettings_set("prefer-light")
        page, theme, bar = wait_until(lambda: (lambda s: s if not s[0] else None)(self.seen(main, window)), 15,
                                      "the page in the light scheme")
        self.assertEqual((page, theme), (False, "light"))
        self.assertGreater(bar, 170, "the menu bar is drawn dark in the light scheme")

        # No preference hands on to the GTK theme (light Adwaita here).
        self.gsettings_set("default")
        self.gsettings_set("prefer-dark")
        page, theme, _ = wait_until(lambda: (lambda s: s if s[0] else None)(self.seen(main, window)), 15,
                                    "the page in the dark scheme again")
        self.assertEqual(theme, "dark")


if __name__ == "__main__":
    unittest.main()
