"""The link script in the real engine, with real key presses on a focused
link (Return follows it; the modifiers held go with the click): Control or
Shift sends a web address to the desktop's default handler as target
"_blank" does, Alt (the page's own gesture, as Command is) leaves the click to the
page, and addresses that are not web, mail or telephone ones stay the page's
too. Which clicks the script took shows in the page (the click's
defaultPrevented, read after the script's listener)."""

import unittest

from harness import APP_ORIGIN, ShellTestCase, holds_for, wait_until


class LinkModifiers(ShellTestCase):

    def test_modifier_keys_and_schemes(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        # link, keys held, whether the script takes the click, the address the desktop gets
        cases = [
            ("link-outside", "ctrl", True, "https://example.com/"),
            ("link-outside", "shift", True, "https://example.com/"),
            ("link-blank-https", "alt", False, None),
            ("link-blank-https", "ctrl+alt", False, None),
            ("link-blank-ftp", "", False, None),
            ("link-blank-ftp", "ctrl", False, None),
            ("link-blank-mailto", "shift", True, None),  # taken, then dropped: not a web address
        ]
        opened = []
        for number, (link, keys, taken, address) in enumerate(cases):
            with self.subTest(link=link, keys=keys):
                xdotool_keys = f"{keys}+Return" if keys else "Return"
                self.assertTrue(self.app.value(page, "focus", element=link), f"{link} took no focus")
                self.press(window, xdotool_keys)
                clicks = wait_until(lambda: self.state(page)["linkClicks"][number:] or None, 10,
                                    f"the click on {link}")
                self.assertEqual((clicks[0]["id"], clicks[0]["prevented"]), (link, taken))
                if address is not None:
                    opened.append(address)
                    wait_until(lambda: len(self.shell.opened_addresses()) == len(opened), 15,
                               f"the desktop's handler to be given {address}")
                    wait_until(lambda: not self.shell.handler_running(), 10, "the desktop's handler to finish")
                else:
                    # What the desktop would get comes within this time (the
                    # cases that open one show it).
                    holds_for(lambda: len(self.shell.opened_addresses()) == len(opened), 2,
                              "the desktop's handler given nothing more")
                self.assertEqual(self.shell.opened_addresses(), opened)
        # The window stayed on the app's page throughout, the only one shown.
        self.assertEqual(self.state(page)["href"], f"{APP_ORIGIN}/dashboard")
        self.assertEqual(len(self.visible_windows()), 1)


if __name__ == "__main__":
    unittest.main()
