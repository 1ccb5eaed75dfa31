#!/usr/bin/env python3
"""Serves the reference web app: a small stand-in for the Kestrune dashboard.

    reference-app/serve.py [PORT] [--frame-port PORT] [--log FILE] [--control]

The app is served on PORT (default 3000) at 127.0.0.1 and ::1, so both
http://127.0.0.1:PORT and http://localhost:PORT reach it. The frame page that
the iframe test embeds is also served on the frame port (default PORT + 1):
another origin, as a third-party frame would be. Both are also served at
127.0.0.2, a loopback address that is none of the app's hosts: an outside
site, as far as the shell's navigation policy is concerned.

Routes (the dashboard is a single-page app, so each route serves its page):
  /, /dashboard                         the dashboard
  /dashboard/websites/<slug>/inbox      a website's inbox
  /dashboard/iframe-test                a page with a cross-origin iframe
  /dashboard/bench                      the dashboard with the benchmark probes (bench/shell_vs_bare)
  /dashboard/bench-isolated             the same, cross-origin isolated: performance.now() in 20 µs steps, not 1 ms
  /dashboard/render                     the dashboard under a fixed drawing test (boxes, text, a moving square)
  /frame                                the cross-origin frame itself
  GET /provider/authorize?port=&state=&challenge=
                                        the stand-in sign-in provider: signs in its
                                        one account and redirects the browser to
                                        http://127.0.0.1:<port>/callback?code=...&state=...
  POST /provider/token                  {"code", "verifier"}: redeems a code once, if
                                        the hex SHA-256 of the verifier is the
                                        challenge it was issued for; {"account": {...}}
  /static/<file>                        scripts and styles
  GET /__ready?...                      beacon: the page finished the readiness handshake
  POST /__log                           one JSON record from a page
  GET /__control?documentId=ID          (--control) the next command for that document,
                                        waiting up to 10 s for one (204 if none came)
  POST /__control                       (--control) {"documentId": ID, "command": {...}}:
                                        queues a command for that document

  GET /__cookie?value=V                 sets the session cookie "session=V" (HttpOnly,
                                        Max-Age ten days), as a sign-in does; 204

Every beacon and record is printed on standard output as one line
("READY <query>", "LOG <json>", or "REQUEST <json>" for each page requested,
with its host, user agent, query and the cookies it carried) and, with --log, appended to FILE as one JSON
line, so scripts and tests can follow what the pages saw.

With --control, a test drives the pages: each page of the app asks for the
commands addressed to its document and reports each outcome as a "control"
record (static/app.js lists the commands). Without it the pages stop asking.
"""

import argparse
import hashlib
import json
import re
import secrets
import select
import socket
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from socketserver import TCPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

ROOT = Path(__file__).resolve().parent
PAGES = ROOT / "pages"
STATIC = ROOT / "static"
SLUG = re.compile(r"^[A-Za-z0-9_-]{1,64}$")
MAX_RECORD = 64 * 1024
OUTSIDE_ADDRESS = "127.0.0.2"
CONTROL_WAIT_SECONDS = 10
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".csv": "text/csv; charset=utf-8",
}

HEX64 = re.compile(r"^[0-9a-f]{64}$")
# The one account the stand-in provider signs in.
PROVIDER_ACCOUNT = {"id": "acct-browser", "name": "Browser Sign-in"}

log_lock = threading.Lock()
log_path = None


class ControlQueue:
    """Commands waiting for pages, by document id."""

    def __init__(self):
        self.changed = threading.Condition()
        self.pending = {}

    def put(self, document_id, command):
        with self.changed:
            self.pending.setdefault(document_id, []).append(command)
            self.changed.notify_all()

    def take(self, document_id, timeout, still_waiting):
        """The next command for the document, or None after timeout seconds or
        as soon as still_waiting() turns false."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while not self.pending.get(document_id):
                left = deadline - time.monotonic()
                if left <= 0 or not still_waiting():
                    return None
                self.changed.wait(min(left, 0.1))
            return self.pending[document_id].pop(0)


control = None  # a ControlQueue with --control


class Provider:
    """The stand-in sign-in provider's codes: each one redeemable once, with
    the verifier whose hex SHA-256 is the challenge it was issued for."""

    def __init__(self):
        self.lock = threading.Lock()
        self.codes = {}  # code -> challenge

    def issue(self, challenge):
        code = secrets.token_urlsafe(24)
        with self.lock:
            self.codes[code] = challenge
        return code

    def redeem(self, code, verifier):
        """The account, or None when the code is unknown, used, or the verifier does not match."""
        with self.lock:
            challenge = self.codes.pop(code, None)
        if challenge is None or not isinstance(verifier, str):
            return None
        digest = hashlib.sha256(verifier.encode("utf-8")).hexdigest()
        return PROVIDER_ACCOUNT if secrets.compare_digest(digest, challenge) else None


provider = Provider()


def record(kind, value):
    """Prints one line and appends one JSON line to the log file."""
    with log_lock:
        text = value if isinstance(value, str) else json.dumps(value, separators=(",", ":"))
        print(f"{kind} {text}", flush=True)
        if log_path is not None:
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({"kind": kind, "value": value}, separators=(",", ":")) + "\n")


def download_bytes(size, seed):
    """The bytes of a test download: every byte value, in an order set by seed."""
    return bytes((index * 31 + seed * 7 + index // 256) % 256 for index in range(size))


def page_for(path):
    """The page file a route serves, or None."""
    if path in ("/", "/dashboard", "/dashboard/"):
        return PAGES / "dashboard.html"
    if path in ("/dashboard/iframe-test", "/dashboard/iframe-test/"):
        return PAGES / "iframe-test.html"
    if path in ("/dashboard/bench", "/dashboard/bench-isolated"):
        return PAGES / "bench.html"
    if path == "/dashboard/render":
        return PAGES / "render.html"
    if path == "/frame":
        return PAGES / "frame.html"
    parts = path.strip("/").split("/")
    if len(parts) == 4 and parts[:2] == ["dashboard", "websites"] and parts[3] == "inbox" and SLUG.match(parts[2]):
        return PAGES / "dashboard.html"  # the app's router shows the inbox
    return None


def page_headers(path):
    """Extra response headers of a route's page."""
    if path == "/dashboard/bench-isolated":
        return {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}
    return {}


def static_file(path):
    """The file under static/ that /static/<name> names, never outside it."""
    name = path[len("/static/"):]
    if not re.fullmatch(r"[A-Za-z0-9_.-]+", name) or name.startswith("."):
        return None
    candidate = STATIC / name
    return candidate if candidate.is_file() else None


class Handler(BaseHTTPRequestHandler):
    server_version = "KestruneReference/1"

    def record_request(self, url, **extra):
        """One REQUEST record for a page (or redirect) requested."""
        record("REQUEST", {"path": url.path, "query": url.query, "host": self.headers.get("Host"),
                           "userAgent": self.headers.get("User-Agent"), "cookie": self.headers.get("Cookie"),
                           **extra})

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass  # quiet: the beacons are the output that matters

    def send_body(self, status, content_type, body, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/__ready":
            query = {key: values[0] for key, values in parse_qs(url.query).items()}
            record("READY", query)
            self.send_body(HTTPStatus.NO_CONTENT, "text/plain", b"")
            return
        if url.path == "/__control":
            self.send_control(url)
            return
        if url.path == "/__redirect":
            # A server-side redirect to ?to=<address>, as a login or a short link does.
            target = parse_qs(url.query).get("to", [""])[0]
            self.record_request(url)
            self.send_response(HTTPStatus.FOUND)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/__slow":
            # The dashboard, after ?seconds=<n>: a page still on its way.
            self.record_request(url)
            time.sleep(min(float(parse_qs(url.query).get("seconds", ["0"])[0]), 30))
            self.send_body(HTTPStatus.OK, "text/html; charset=utf-8", (PAGES / "dashboard.html").read_bytes())
            return
        if url.path == "/__download":
            # A file response: ?name=<the name the server suggests, used as
            # given>&size=<bytes>&seed=<n>; the bytes are download_bytes(size, seed).
            query = {key: values[0] for key, values in parse_qs(url.query).items()}
            size = min(int(query.get("size", "0") or 0), 64 * 1024 * 1024)
            seed = int(query.get("seed", "0") or 0)
            name = query.get("name", "download.bin").replace("\\", "\\\\").replace('"', '\\"')
            record("REQUEST", {"path": url.path, "host": self.headers.get("Host"), "name": query.get("name")})
            self.send_body(HTTPStatus.OK, "application/octet-stream", download_bytes(size, seed),
                           {"Content-Disposition": f'attachment; filename="{name}"'})
            return
        if url.path == "/__cookie":
            value = parse_qs(url.query).get("value", [""])[0]
            if not re.fullmatch(r"[A-Za-z0-9_-]{1,64}", value):
                self.send_body(HTTPStatus.BAD_REQUEST, "text/plain; charset=utf-8", b"bad value\n")
                return
            self.send_body(HTTPStatus.NO_CONTENT, "text/plain", b"",
                           {"Set-Cookie": f"session={value}; Max-Age=864000; Path=/; HttpOnly; SameSite=Lax"})
            return
        if url.path == "/provider/authorize":
            self.authorize(url)
            return
        if url.path.startswith("/static/"):
            file = static_file(url.path)
        else:
            file = page_for(url.path)
            if file is not None:
                self.record_request(url)
        if file is None:
            self.send_body(HTTPStatus.NOT_FOUND, "text/plain; charset=utf-8", b"not found\n")
            return
        content_type = CONTENT_TYPES.get(file.suffix, "application/octet-stream")
        self.send_body(HTTPStatus.OK, content_type, file.read_bytes(), page_headers(url.path))

    def authorize(self, url):
        """The provider's sign-in page: signs the browser in at once and sends
        it back to the desktop's loopback listener."""
        query = {key: values[-1] for key, values in parse_qs(url.query).items()}
        port = query.get("port", "")
        state = query.get("state", "")
        challenge = query.get("challenge", "")
        if not port.isdigit() or not 0 < int(port) < 65536 or not HEX64.match(state) or not HEX64.match(challenge):
            self.send_body(HTTPStatus.BAD_REQUEST, "text/plain; charset=utf-8", b"bad sign-in request\n")
            return
        code = provider.issue(challenge)
        record("SIGNIN", {"step": "authorize", "port": int(port)})
        self.send_response(HTTPStatus.FOUND)
        self.send_header("Location", f"http://127.0.0.1:{int(port)}/callback?code={code}&state={state}")
        self.send_header("Content-Length", "0")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()

    def send_control(self, url):
        """Long poll: the next command for the page's document."""
        document_id = parse_qs(url.query).get("documentId", [""])[0]
        if control is None or not document_id:
            self.send_body(HTTPStatus.NOT_FOUND, "text/plain; charset=utf-8", b"not found\n")
            return
        # A page that navigates away drops its request; a command must not go
        # to a connection nobody reads any more.
        command = control.take(document_id, CONTROL_WAIT_SECONDS, self.peer_connected)
        try:
            if command is None:
                self.send_body(HTTPStatus.NO_CONTENT, "text/plain", b"")
            else:
                self.send_body(HTTPStatus.OK, "application/json", json.dumps(command).encode("utf-8"))
        except (BrokenPipeError, ConnectionResetError):
            pass  # the page went away while it waited

    def peer_connected(self):
        readable, _, _ = select.select([self.connection], [], [], 0)
        if not readable:
            return True
        try:
            return self.connection.recv(1, socket.MSG_PEEK) != b""
        except OSError:
            return False

    def read_json(self):
        """The request's JSON body, or None (after answering 400) when there is none."""
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0 or length > MAX_RECORD:
            self.send_body(HTTPStatus.BAD_REQUEST, "text/plain; charset=utf-8", b"bad record\n")
            return None
        try:
            return json.loads(self.rfile.read(length).decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            self.send_body(HTTPStatus.BAD_REQUEST, "text/plain; charset=utf-8", b"bad record\n")
            return None

    def do_POST(self):
        url = urlsplit(self.path)
        if url.path == "/__control" and control is not None:
            value = self.read_json()
            if value is None:
                return
            if not isinstance(value, dict) or not isinstance(value.get("documentId"), str) \
                    or not isinstance(value.get("command"), dict):
                self.send_body(HTTPStatus.BAD_REQUEST, "text/plain; charset=utf-8", b"bad command\n")
                return
            control.put(value["documentId"], value["command"])
            self.send_body(HTTPStatus.NO_CONTENT, "text/plain", b"")
            return
        if url.path == "/provider/token":
            value = self.read_json()
            if value is None:
                return
            account = provider.redeem(value.get("code"), value.get("verifier")) if isinstance(value, dict) else None
            record("SIGNIN", {"step": "token", "ok": account is not None})
            if account is None:
                self.send_body(HTTPStatus.BAD_REQUEST, "application/json", b'{"error":"invalid_grant"}')
            else:
                self.send_body(HTTPStatus.OK, "application/json", json.dumps({"account": account}).encode("utf-8"))
            return
        if url.path != "/__log":
            self.send_body(HTTPStatus.NOT_FOUND, "text/plain; charset=utf-8", b"not found\n")
            return
        value = self.read_json()
        if value is None:
            return
        record("LOG", value)
        self.send_body(HTTPStatus.NO_CONTENT, "text/plain", b"")


class Server(ThreadingHTTPServer):
    def server_bind(self):
        # The base class looks up the host's name, which may wait on a name
        # server; the pages never need it.
        TCPServer.server_bind(self)
        host, port = self.server_address[:2]
        self.server_name = host
        self.server_port = port


class IPv6Server(Server):
    address_family = socket.AF_INET6

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()


def servers_for(port):
    """One server per loopback address; ::1 only where the system has IPv6,
    the outside address only where the system routes it to the loopback."""
    servers = [Server(("127.0.0.1", port), Handler)]
    optional = [(Server, OUTSIDE_ADDRESS)]
    if socket.has_ipv6:
        optional.append((IPv6Server, "::1"))
    for server_type, address in optional:
        try:
            servers.append(server_type((address, port), Handler))
        except OSError:
            pass
    return servers


def main():
    global log_path, control
    parser = argparse.ArgumentParser(description="Serves the Kestrune reference web app.")
    parser.add_argument("port", nargs="?", type=int, default=3000)
    parser.add_argument("--frame-port", type=int, default=None)
    parser.add_argument("--also-port", type=int, action="append", default=[],
                        help="serve the same app on this port too (an origin the access rules do not name)")
    parser.add_argument("--log", default=None, help="append every beacon and record to this file")
    parser.add_argument("--control", action="store_true", help="let tests send commands to the pages")
    options = parser.parse_args()
    log_path = options.log
    if options.control:
        control = ControlQueue()
    frame_port = options.frame_port if options.frame_port is not None else options.port + 1

    servers = servers_for(options.port) + servers_for(frame_port)
    for port in options.also_port:
        servers += servers_for(port)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"serving http://localhost:{options.port}/dashboard (frames on port {frame_port})", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        for server in servers:
            server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
