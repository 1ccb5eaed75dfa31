"""Site windows: a page of the app asks for a further window on one of its
pages; the shell opens it where asked and answers every window. Menu items
act on the focused window."""

import subprocess
import unittest

from harness import APP_ORIGIN, ShellTestCase, wait_until


def client_area(window):
    """The window's client area on the screen: {x, y, width, height}."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return {"x": int(fields["Absolute upper-left X"]), "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]), "height": int(fields["Height"])}


def frame_position(window):
    """Top-left corner of the window with its frame, as the window manager placed it."""
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True,
                             check=True).stdout
    left, _, top, _ = (int(value) for value in extents.split("=", 1)[1].split(","))
    area = client_area(window)
    return area["x"] - left, area["y"] - top


def inbox(slug):
    return f"/dashboard/websites/{slug}/inbox"


class SiteWindows(ShellTestCase):

    def open_site_window(self, from_page, request_id, slug, x, y):
        """Asks for a window on the inbox of slug from a page; the new window's X id."""
        before = set(self.visible_windows())
        request = {"requestId": request_id, "url": f"{APP_ORIGIN}{inbox(slug)}", "label": f"torn-{slug}",
                   "x": x, "y": y}
        self.app.value(from_page, "open-site-window", request=request)
        return wait_until(lambda: list(set(self.visible_windows()) - before), 15, f"the window torn-{slug}")[0]

    def answers(self, request_id):
        """{document id: payload} of every page that heard the answer to request_id."""
        return {record["documentId"]: record["data"] for record in self.app.logs("site-window-opened")
                if record["data"]["requestId"] == request_id}

    def test_opens_where_asked_and_every_window_hears_each_answer(self):
        self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]

        window = self.open_site_window(main, "request-1", "one", 150, 120)
        one = self.wait_ready(inbox("one"))["documentId"]
        self.assertEqual(frame_position(window), (150, 120))
        self.assertEqual((client_area(window)["width"], client_area(window)["height"]), (1200, 820))
        wait_until(lambda: main in self.answers("request-1"), 10, "the main page to hear the answer")
        self.assertEqual(self.answers("request-1")[main], {"requestId": "request-1", "ok": True})

        # Asked from the site window: the main page hears the answer too.
        self.open_site_window(one, "request-2", "two", 400, 300)
        wait_until(lambda: {main, one} <= set(self.answers("request-2")), 10, "both pages to hear the answer")
        for page in (main, one):
            self.assertEqual(self.answers("request-2")[page], {"requestId": "request-2", "ok": True})

        # A page outside the app's hosts gets no window, and everyone hears so.
        refused = {"requestId": "request-3", "url": "https://example.org/", "label": "torn-three"}
        self.app.value(main, "open-site-window", request=refused)
        wait_until(lambda: {main, one} <= set(self.answers("request-3")), 10, "both pages to hear the refusal")
        self.assertEqual(self.answers("request-3")[one], {"requestId": "request-3", "ok": False})
        self.assertEqual(len(self.visible_windows()), 3)

    def test_settings_reaches_the_focused_window_only(self):
        main_window = self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        window = self.open_site_window(main, "request-1", "one", 100, 100)
        one = self.wait_ready(inbox("one"))["documentId"]

        self.press(window, "ctrl+comma")
        self.app.wait_for_log("menu", lambda value: value["documentId"] == one)
        self.assertEqual(self.state(one)["menuEvents"], ["menu://settings"])
        self.assertEqual(self.state(main)["menuEvents"], [])

        # And back in the main window, to the main page only.
        self.press(main_window, "ctrl+comma")
        self.app.wait_for_log("menu", lambda value: value["documentId"] == main)
        self.assertEqual(self.state(one)["menuEvents"], ["menu://settings"])


if __name__ == "__main__":
    unittest.main()
