"""The keys the menu shows act in the page: Ctrl+Z and Shift+Ctrl+Z undo and
redo typing in a field of the page, Alt+F opens the File menu (whose items
then answer to their own access keys), and the page's context menu offers
no item the shell would not carry out."""

import os
import unittest

from harness import APP_ORIGIN, ShellTestCase, wait_until, xdotool

# The shell writes the engine actions each context menu offers to standard output.
os.environ["KESTRUNE_CONTEXT_MENU_TRACE"] = "1"

# The engine's context-menu actions (WebKitContextMenuAction) the test names.
OPEN_LINK = 1
OPEN_LINK_IN_NEW_WINDOW = 2
COPY_LINK = 4
OPEN_IMAGE_IN_NEW_WINDOW = 5
OPEN_FRAME_IN_NEW_WINDOW = 9
NEVER_OFFERED = {OPEN_LINK_IN_NEW_WINDOW, OPEN_IMAGE_IN_NEW_WINDOW, OPEN_FRAME_IN_NEW_WINDOW}


class DesktopKeys(ShellTestCase):

    def note(self, page):
        return self.state(page)["note"]

    def test_undo_and_redo_keys_act_on_the_page_field(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.assertTrue(self.app.value(page, "focus", element="note"))
        xdotool("windowactivate", "--sync", window)
        xdotool("type", "--delay", "30", "kestrel")
        wait_until(lambda: self.note(page) == "kestrel", 10, "the typed text in the field")

        self.press(window, "ctrl+z")
        wait_until(lambda: self.note(page) == "", 10, "Ctrl+Z to undo the typing")
        self.press(window, "ctrl+shift+z")
        wait_until(lambda: self.note(page) == "kestrel", 10, "Shift+Ctrl+Z to redo it")

    def test_alt_f_opens_the_file_menu(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        # Alt+F, then N: New Website, which the page hears as menu://new-tab.
        self.press(window, "alt+f")
        xdotool("key", "--clearmodifiers", "n")
        record = self.app.wait_for_log("menu", lambda value: value["documentId"] == page, timeout=15)
        self.assertEqual(record["data"]["event"], "menu://new-tab")

    def context_menus(self):
        return [[int(action) for action in line.split(":", 1)[1].split()]
                for line in self.shell.output_text().splitlines() if line.startswith("context menu:")]

    def test_the_link_context_menu_offers_only_what_the_shell_does(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        for element in ("link-blank-https", "link-blank-mailto", "link-outside"):
            with self.subTest(element=element):
                before = len(self.context_menus())
                self.assertTrue(self.app.value(page, "focus", element=element))
                self.press(window, "shift+F10")  # the context menu of the focused link
                menus = wait_until(lambda: self.context_menus()[before:], 10, "a context menu")
                xdotool("key", "--clearmodifiers", "Escape")
                offered = set(menus[0])
                self.assertIn(COPY_LINK, offered)
                self.assertFalse(offered & NEVER_OFFERED, offered)
        # Nothing was opened on the desktop, and the page stayed.
        self.assertEqual(self.shell.opened_addresses(), [])
        self.assertEqual(self.state(page)["href"], f"{APP_ORIGIN}/dashboard")


if __name__ == "__main__":
    unittest.main()
