#!/usr/bin/env python3
"""A local HTTPS server for the updater's tests.

    update_server.py --root DIR --work DIR --log FILE

Makes a throwaway certificate authority and a server certificate for
localhost and 127.0.0.1 with the openssl tool (WORK/ca.pem is the authority
that only the tests' settings trust), listens on 127.0.0.1 on a free port and
prints "serving PORT" once it accepts connections. Each request is appended
to FILE as one JSON line: {"path", "accept", "userAgent"}.

Routes:
  /files/NAME        the file ROOT/NAME (404 when missing)
  /status/CODE       an empty answer with that status (204, 500, ...)
  /trickle/NAME?rate=B
                     the file ROOT/NAME with its length announced, B bytes a second
                     (a tenth of that every 0.1 s)
  /dribble/NAME?rate=B
                     the same without announcing its length (the body ends
                     when the connection closes)
  /stall             reads the request and never answers
  /redirect-loop     redirects to itself, for ever
"""

import argparse
import json
import re
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

NAME = re.compile(r"^[A-Za-z0-9_.-]+$")
STALL_SECONDS = 120


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates(work):
    """A CA (ca.pem) and a server certificate signed by it (server.pem, server.key)."""
    work.mkdir(parents=True, exist_ok=True)
    ca_key, ca, key, request, certificate = (work / name for name in
                                             ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Kestrune test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *curve, "-keyout", key, "-out", request, "-subj", "/CN=localhost")
    extensions = work / "server.ext"
    extensions.write_text("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                          "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", certificate,
            "-days", "2", "-extfile", extensions)
    return certificate, key


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context, root, log):
        super().__init__(address, handler)
        self.context = context
        self.root = root
        self.log = log
        self.log_lock = threading.Lock()

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread, so a client
        # that never completes one holds up nobody else.
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that hung up is no news here

    def record(self, entry):
        with self.log_lock, open(self.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def trickle(self, file, rate, announced=True):
        body = file.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if announced:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        step = max(1, rate // 10)
        try:
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass  # the client gave up
        self.close_connection = True

    def do_GET(self):  # noqa: N802 - the base class's name
        parts = urlsplit(self.path)
        path = parts.path
        self.server.record({"path": path, "accept": self.headers.get("Accept"),
                            "userAgent": self.headers.get("User-Agent")})
        if path.startswith("/files/") and NAME.match(path[len("/files/"):]):
            file = self.server.root / path[len("/files/"):]
            if file.is_file():
                self.answer(200, file.read_bytes(), [("Content-Type", "application/octet-stream")])
            else:
                self.answer(404)
        elif (path.startswith("/trickle/") or path.startswith("/dribble/")) and NAME.match(path[len("/trickle/"):]):
            file = self.server.root / path[len("/trickle/"):]
            rate = int(parse_qs(parts.query).get("rate", ["1100"])[0])
            if file.is_file():
                self.trickle(file, rate, announced=path.startswith("/trickle/"))
            else:
                self.answer(404)
        elif path.startswith("/status/") and path[len("/status/"):].isdigit():
            self.answer(int(path[len("/status/"):]))
        elif path == "/stall":
            time.sleep(STALL_SECONDS)
            self.close_connection = True
        elif path == "/redirect-loop":
            self.answer(302, headers=[("Location", "/redirect-loop")])
        else:
            self.answer(404)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--log", required=True, type=Path)
    options = parser.parse_args()
    certificate, key = make_certificates(options.work)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = Server(("127.0.0.1", 0), Handler, context, options.root, options.log)
    print(f"serving {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
