"""Browser sign-in: the reference app asks the shell for a loopback listener,
sends the desktop's browser to the stand-in provider, and exchanges the code
that comes back through the listener. The desktop's browser is curl, which
follows the provider's redirect to the listener."""

import hashlib
import re
import socket
import unittest
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from harness import APP_ORIGIN, ShellTestCase, wait_until

BROWSER = """cd '{work}'
curl -sS -L --max-time 20 -D browser-headers.txt -o browser-page.html -w '%{url_effective}' "$1" \
  > browser-final-url.txt 2> browser-errors.txt
echo $? > browser-status.tmp && mv browser-status.tmp browser-status.txt
"""


class SignIn(ShellTestCase):
    language = "pl"
    browser = BROWSER

    def browser_file(self, name):
        return Path(self.work) / name

    def test_browser_sign_in_ends_signed_in_and_closes_the_port(self):
        window = self.shell_window()
        main = self.wait_ready("/dashboard")["documentId"]
        self.assertEqual(self.state(main)["signIn"]["status"], "signed out")

        # The user's press of the button: the desktop's browser opens only
        # for what follows the user.
        self.activate_element(window, main, "sign-in")
        status = wait_until(lambda: self.browser_file("browser-status.txt").exists()
                            and self.browser_file("browser-status.txt").read_text().strip(), 30,
                            "the desktop's browser to finish")
        self.assertEqual(status, "0", self.browser_file("browser-errors.txt").read_text())

        # The shell handed the provider's address, with the listener's port, to the desktop.
        addresses = self.shell.opened_addresses()
        self.assertEqual(len(addresses), 1, addresses)
        address = urlsplit(addresses[0])
        self.assertEqual(f"{address.scheme}://{address.netloc}{address.path}", f"{APP_ORIGIN}/provider/authorize")
        query = {key: values[0] for key, values in parse_qs(address.query).items()}
        port = int(query["port"])
        self.assertGreater(port, 0)
        for key in ("state", "challenge"):
            self.assertRegex(query[key], r"^[0-9a-f]{64}$")

        # The browser followed the redirect to the listener and got the done page in the UI language.
        final = self.browser_file("browser-final-url.txt").read_text()
        self.assertRegex(final, rf"^http://127\.0\.0\.1:{port}/callback\?code=[A-Za-z0-9_-]+&state={query['state']}$")
        page = self.browser_file("browser-page.html").read_bytes()
        self.assertTrue(page.startswith(b'<!doctype html><html lang="pl">'), page)
        self.assertIn("<p>Gotowe! Wróć do aplikacji Kestrune.</p>".encode("utf-8"), page)
        last_headers = self.browser_file("browser-headers.txt").read_text().strip().split("\r\n\r\n")[-1]
        self.assertIn("HTTP/1.1 200 OK", last_headers)
        self.assertIn(f"Content-Length: {len(page)}", last_headers)
        self.assertIn("Cache-Control: no-store", last_headers)

        # The page exchanged the code with the verifier whose SHA-256 the provider was given.
        signed_in = wait_until(lambda: (lambda s: s if s["status"] == "signed in" and s["reported"] else None)(
            self.state(main)["signIn"]), 20, "the page to sign in and report its account")
        self.assertEqual(signed_in["account"], {"id": "acct-browser", "name": "Browser Sign-in"})
        self.assertEqual([r for r in self.app.records("SIGNIN") if r["step"] == "token"], [{"step": "token", "ok": True}])
        # ... and told the shell, under the epoch of this document, which account it shows.
        self.assertEqual(signed_in["reported"], {"ok": True})
        self.assertEqual(self.state(main)["reading"]["account"], "acct-browser")

        # The listener has ended: its port refuses connections.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()


if __name__ == "__main__":
    unittest.main()
