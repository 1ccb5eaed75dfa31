"""The page bridge and the navigation policy where the engine can race: every
call is judged on the document that sent it, requests for a new window open
nothing for pages the access rules do not cover, a refused navigation sends
no request at all, the readiness watch starts when a load starts, and going
back brings a page that works as any other."""

import errno
import os
import subprocess
import time
import unittest
from urllib.parse import quote

from harness import APP_ORIGIN, APP_PORT, NO_INTERNET, NOT_ANSWERING, ShellTestCase, network_up, wait_until, xdotool

# A page the window may show that the access rules do not admit: the loopback
# address on the development origin's port, an origin of its own.
OUTSIDE_ORIGIN = f"http://127.0.0.1:{APP_PORT}"
# A host the navigation policy refuses, served by the reference server.
REFUSED_HOST = f"127.0.0.2:{APP_PORT}"
# Another loopback port, which the navigation policy refuses.
OTHER_LOOPBACK_PORT = 8081


class TrustCase(ShellTestCase):

    def invoke(self, document_id, name, **args):
        return self.app.command(document_id, "invoke", name=name, args=args)

    def nothing_opened_for(self, seconds):
        """The desktop's handler is given no address for a while."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.shell.opened_addresses(), [])
            time.sleep(0.2)
        self.assertFalse(self.shell.handler_running())


class OutsidePage(TrustCase):
    url = f"{OUTSIDE_ORIGIN}/dashboard"

    def outside_page(self):
        self.shell_window()
        return self.app.wait_for_log("loaded", lambda value: value["href"] == self.url)["documentId"]

    def test_redirected_into_an_admitted_origin_it_is_refused_at_every_call(self):
        page = self.outside_page()
        refused = {"ok": False, "error": "Command app.name not allowed by ACL"}
        self.assertEqual(self.invoke(page, "app.name"), refused)

        # The page sends its window to an address of its own server that
        # answers with a redirect to a slow page of the admitted origin: the
        # web view's address moves there while this page still runs, and it
        # keeps calling meanwhile. A granted system-open would reach the
        # desktop's handler.
        slow = f"{APP_ORIGIN}/__slow?seconds=5"
        calls = [["app.name", {}], ["event.listen", {"event": "menu://settings"}],
                 ["opener.open_url", {"url": "https://example.org/from-outside"}]]
        self.app.value(page, "navigate-calling", url=f"{OUTSIDE_ORIGIN}/__redirect?to={quote(slow, safe='')}",
                       calls=calls)
        self.app.wait_for("REQUEST", lambda value: value["path"] == "/__slow", timeout=15)
        self.nothing_opened_for(4)

        # The admitted page's own document, once it arrives, is granted.
        arrived = self.app.wait_for_log("loaded", lambda value: value["href"] == slow, timeout=30)["documentId"]
        self.assertEqual(self.invoke(arrived, "app.name"), {"ok": True, "value": "Kestrune"})

    def test_its_new_window_requests_open_nothing(self):
        window = self.shell_window()
        page = self.outside_page()
        self.activate_element(window, page, "open-window")
        self.activate_element(window, page, "link-blank-https")
        self.nothing_opened_for(3)
        self.assertEqual(len(self.visible_windows()), 1)


class ForeignFrame(TrustCase):
    url = f"{APP_ORIGIN}/dashboard/iframe-test"

    def click_in_frame(self, window, page, y_in_frame):
        """A real click at a height inside the foreign frame."""
        rect = self.app.value(page, "frame-rect")
        geometry = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
        # The web view fills the window below its menu bar.
        view_top = int(geometry["HEIGHT"]) - rect["innerHeight"]
        x = int(rect["left"] + rect["width"] / 2)
        y = int(view_top + rect["top"] + y_in_frame)
        xdotool("windowactivate", "--sync", window)
        xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def test_its_new_window_requests_open_nothing(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard/iframe-test")["documentId"]
        self.app.wait_for_log("iframe-report")
        for element, height in (("frame-open-window", 30), ("frame-blank-link", 90)):
            self.click_in_frame(window, page, height)
            # The click reached the frame...
            self.app.wait_for_log("frame-click", lambda value, element=element: value["data"] == element)
        # ...and nothing reached the desktop, nor left the page.
        self.nothing_opened_for(3)
        self.assertEqual(len(self.visible_windows()), 1)
        self.assertEqual(self.state(page)["href"], self.url)


class RefusedNavigations(TrustCase):

    def test_a_refused_address_receives_no_request_directly_or_by_redirect(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        # After each, the engine holds the page's own requests back for a
        # moment; commands to it wait until that is over.
        self.activate_element(window, page, "link-outside-local")
        time.sleep(3)
        self.activate_element(window, page, "link-redirect-outside")
        self.app.wait_for("REQUEST", lambda value: value["path"] == "/__redirect")
        time.sleep(3)
        self.assertEqual([value for value in self.app.records("REQUEST") if value["host"] == REFUSED_HOST], [])
        # The page stayed, and still has its bridge.
        state = self.state(page)
        self.assertEqual((state["documentId"], state["href"]), (page, f"{APP_ORIGIN}/dashboard"))
        self.assertEqual(self.invoke(page, "app.name"), {"ok": True, "value": "Kestrune"})

    def test_a_load_that_never_answers_shows_the_offline_page(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        # The app's server takes the request and holds its answer back for
        # longer than the watch waits (other loopback ports are no place for
        # the window at all).
        started = time.monotonic()
        self.app.value(page, "navigate", url=f"{APP_ORIGIN}/__slow?seconds=30")
        self.wait_for_text(window, NOT_ANSWERING if network_up() else NO_INTERNET, timeout=30)
        self.assertGreaterEqual(time.monotonic() - started, 8 - 0.5)


class OtherLoopbackPorts(TrustCase):
    """Another loopback port is any local user's: the same app served there
    (as another user could serve a look-alike) never gets the window."""
    also_ports = (OTHER_LOOPBACK_PORT,)

    def test_the_window_never_goes_to_another_loopback_port(self):
        self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        for address in (f"http://127.0.0.1:{OTHER_LOOPBACK_PORT}/dashboard",
                        f"http://localhost:{OTHER_LOOPBACK_PORT}/login"):
            self.app.value(page, "navigate", url=address)
            # The engine holds the page's own requests back for a moment after each.
            time.sleep(3)
        self.assertEqual([value for value in self.app.records("REQUEST")
                          if (value["host"] or "").endswith(f":{OTHER_LOOPBACK_PORT}")], [])
        state = self.state(page)
        self.assertEqual((state["documentId"], state["href"]), (page, f"{APP_ORIGIN}/dashboard"))
        self.assertEqual(self.invoke(page, "app.name"), {"ok": True, "value": "Kestrune"})


class RefusedFile(TrustCase):
    serve_at_start = False

    def setUp(self):
        # A named pipe as the file: anything that opens it for reading is seen
        # from this side, without the reader getting anything.
        self.fifo = f"/tmp/kestrune-e2e-unread-{os.getpid()}.html"
        os.mkfifo(self.fifo)
        self.addCleanup(os.unlink, self.fifo)
        type(self).url = f"file://{self.fifo}"
        super().setUp()

    def reader_present(self):
        try:
            fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno == errno.ENXIO:
                return False
            raise
        os.close(fd)
        return True

    def test_a_refused_file_address_is_never_read(self):
        self.shell_window()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            self.assertFalse(self.reader_present(), "the shell opened the refused file")
            time.sleep(0.05)
        self.shell.check_running()


class GoingBack(TrustCase):

    def test_the_page_gone_back_to_hears_the_menu_and_stays(self):
        window = self.shell_window()
        first = self.wait_ready("/dashboard")["documentId"]
        self.activate_element(window, first, "link-inbox")
        inbox = self.wait_ready("/dashboard/websites/reference/inbox")["documentId"]
        self.app.value(inbox, "back")
        back = self.wait_ready("/dashboard", after={first})["documentId"]

        self.press(window, "ctrl+comma")
        self.app.wait_for_log("menu", lambda value: value["documentId"] == back
                              and value["data"]["event"] == "menu://settings")
        # No offline page replaces it once its watch has run out.
        time.sleep(9)
        state = self.state(back)
        self.assertEqual((state["documentId"], state["href"]), (back, f"{APP_ORIGIN}/dashboard"))


if __name__ == "__main__":
    unittest.main()
