"""A page's own menu in the window's menu bar: a page builds a menu with a
submenu and a check item and installs it as its window's menu; a real click
of the item (keyboard into the menu bar) reaches only that page and checks
the item; when the page's document goes, the shell's menu comes back."""

import unittest

from harness import APP_ORIGIN, ShellTestCase, holds_for, wait_until, xdotool

MENU_EVENT = "shellkit://menu-event"


class PageMenus(ShellTestCase):

    def invoke(self, page, name, **args):
        return self.app.value(page, "invoke", name=name, args=args)

    def menu_events(self):
        return [record for record in self.app.logs("menu") if record["data"]["event"] == MENU_EVENT]

    def test_a_page_menu_in_the_menu_bar_reaches_only_its_page(self):
        window = self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        # A second window whose page listens too and must hear nothing.
        request = {"requestId": "menus", "url": f"{APP_ORIGIN}/dashboard/websites/one/inbox", "label": "torn-one",
                   "x": 200, "y": 200}
        self.app.value(main, "open-site-window", request=request)
        other = self.wait_ready("/dashboard/websites/one/inbox")["documentId"]

        menu = self.invoke(main, "menu.new", items=[
            {"kind": "submenu", "text": "Format", "items": [
                {"kind": "check", "id": "bold", "text": "Bold"},
                {"id": "plain", "text": "Plain"},
            ]},
        ])
        bold = self.invoke(main, "menu.get", rid=menu, id="bold")
        self.assertFalse(self.invoke(main, "menu.is_checked", rid=bold))
        self.assertIsNone(self.invoke(main, "menu.set_as_window_menu", rid=menu))

        # F10 opens the bar's first menu, Format; once it is shown, Down and
        # Return choose Bold.
        before = set(self.visible_windows())
        self.press(window, "F10")
        wait_until(lambda: set(self.visible_windows()) - before, 10, "the Format menu to open")
        xdotool("key", "--clearmodifiers", "--delay", "200", "Down", "Return")
        heard = wait_until(self.menu_events, 15, "the page to hear its menu item")
        self.assertEqual([(record["documentId"], record["data"]["payload"]) for record in heard],
                         [(main, {"id": "bold"})])
        self.assertTrue(self.invoke(main, "menu.is_checked", rid=bold))
        holds_for(lambda: all(record["documentId"] != other for record in self.menu_events()), 2,
                  "the other window's page to hear nothing")

        # A new document in the window: the page's menu goes with the old one
        # and the shell's own bar is back (Alt+F, N: New Website).
        self.app.value(main, "navigate", url=f"{APP_ORIGIN}/dashboard")
        again = self.wait_ready("/dashboard", after={main})["documentId"]
        self.press(window, "alt+f")
        xdotool("key", "--clearmodifiers", "n")
        record = self.app.wait_for_log("menu", lambda value: value["documentId"] == again, timeout=15)
        self.assertEqual(record["data"]["event"], "menu://new-tab")
        self.assertEqual(len(self.menu_events()), 1)

    def test_a_window_closed_with_its_own_bar_and_a_pop_up_shown(self):
        self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        request = {"requestId": "menus", "url": f"{APP_ORIGIN}/dashboard/websites/one/inbox", "label": "torn-one",
                   "x": 200, "y": 200}
        self.app.value(main, "open-site-window", request=request)
        other = self.wait_ready("/dashboard/websites/one/inbox")["documentId"]
        items = [{"kind": "submenu", "text": "Format", "items": [{"id": "plain", "text": "Plain"}]}]

        # The second window shows a bar of its own and a pop-up, then goes
        # with its bar shown and the pop-up still attached to it (dismissed:
        # while a pop-up holds the pointer, the toolkit leaves close requests
        # of other windows unanswered).
        menu = self.invoke(other, "menu.new", items=items)
        self.assertIsNone(self.invoke(other, "menu.set_as_window_menu", rid=menu))
        windows = set(self.visible_windows())
        self.assertIsNone(self.invoke(other, "menu.popup", rid=menu, position={"x": 20, "y": 20}))
        shown = wait_until(lambda: set(self.visible_windows()) - windows, 10, "the pop-up to show")
        xdotool("key", "Escape")
        wait_until(lambda: not set(self.visible_windows()) & shown, 10, "the pop-up to be dismissed")
        self.invoke(other, "window.close")
        wait_until(lambda: len(self.visible_windows()) < len(windows), 10, "the second window to go")

        # The first window's page still shows menus of its own.
        mine = self.invoke(main, "menu.new", items=items)
        self.assertIsNone(self.invoke(main, "menu.set_as_window_menu", rid=mine))
        self.assertIsNone(self.invoke(main, "menu.popup", rid=mine))
        self.assertIsNone(self.invoke(main, "resources.close", rid=mine))
        self.assertEqual(self.invoke(main, "path.basename", path="/a/b"), "b")


if __name__ == "__main__":
    unittest.main()
