#!/usr/bin/env python3
"""Local stand-in for the Ribbonfall vendor service, for tests and development.

Command line:

    python3 stand_in.py --cert-dir DIR [--config FILE] [--log FILE]
                        [--host HOST] [--port PORT] [--watch-stdin] [--verbose]

    --cert-dir DIR  folder for the TLS files. When DIR/ca.pem, DIR/server.pem and
                    DIR/server.key are not all there, they are made with the
                    openssl command: a CA and a server certificate for
                    127.0.0.1 and localhost (subjectAltName) signed by it.
                    Trust DIR/ca.pem in the client (RIBBONFALL_CA_FILE=DIR/ca.pem).
    --config FILE   JSON file telling how to answer; read again for every
                    request, so a test may rewrite it between requests (write a
                    temporary file and rename it over FILE). Missing: defaults.
    --log FILE      every request received is appended to FILE as one JSON line.
    --host HOST     address to listen on, default 127.0.0.1.
    --port PORT     port to listen on, default 0 (any free port).
    --watch-stdin   exit when standard input reaches end of file, so the server
                    never outlives the process that started it with a pipe.
    --verbose       one line per request on standard error.

Once listening, the program prints the port number alone on the first line of
standard output. Point the program at it with
RIBBONFALL_VENDOR_BASE_URL=https://127.0.0.1:<port>. It runs until killed
(SIGTERM or SIGINT) or, with --watch-stdin, until its standard input closes.

Config file: a JSON object whose keys are "<METHOD> <path>" (path without the
query), for example "GET /api/products", and whose values say how to answer:

    status     status code, default 200
    reason     phrase sent on the status line, default the standard one
    json       any JSON value: sent compactly with Content-Type application/json
    body       text sent as UTF-8 (Content-Type text/plain; charset=utf-8)
    body_hex   raw bytes given in hex (Content-Type application/octet-stream)
    headers    object of extra response headers; they may replace Content-Type
               (Content-Length is always the stand-in's own)
    pad        number of spaces sent after the body, streamed in blocks and never
               held whole, to make a large answer (JSON stays valid)
    chunked    true: send the body with chunked transfer coding, without
               Content-Length, so the client cannot know its size in advance
    delay      seconds to wait before answering
    stall_body seconds to wait after the head and the first half of the body,
               before the rest
    fault      "garbage":  answer with bytes that are not HTTP, then close
               "drop":     close the connection without answering
               "truncate": send a head announcing more body than is sent, send
                           part of the body, then close

Without an entry: GET /api/products answers 200 with a list holding the
product "Ribbonfall" at version 0.1.0; POST /api/tracker and POST
/api/feedback answer 200 {"ok":true}; anything else 404 {"error":"not found"}.

Log lines: {"method", "target" (as sent, with any query), "path", "headers"
(list of [name, value] in the order received), "body_hex" (exact bytes),
"body" (the bytes as text when valid UTF-8, else null)}. A request is logged
before it is answered, so faults and delays are logged too.
"""

import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_ROUTES = {
    "GET /api/products": {
        "json": [
            {
                "id": 1,
                "titleEn": "Ribbonfall",
                "currentVersion": "0.1.0",
                "downloadUrl": "https://vendor.ribbonfall.example/download/ribbonfall",
            }
        ]
    },
    "POST /api/tracker": {"json": {"ok": True}},
    "POST /api/feedback": {"json": {"ok": True}},
}
NOT_FOUND = {"status": 404, "json": {"error": "not found"}}


def make_certificates(cert_dir):
    """CA plus a server certificate for 127.0.0.1 and localhost, signed by it."""
    os.makedirs(cert_dir, exist_ok=True)
    names = [os.path.join(cert_dir, n) for n in ("ca.pem", "server.pem", "server.key")]
    if all(os.path.exists(n) for n in names):
        return names
    ca_pem, server_pem, server_key = names
    ca_key = os.path.join(cert_dir, "ca.key")
    csr = os.path.join(cert_dir, "server.csr")
    ext = os.path.join(cert_dir, "server.ext")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca_pem, "-days", "7",
            "-subj", "/CN=Ribbonfall stand-in CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *curve, "-keyout", server_key, "-out", csr, "-subj", "/CN=localhost")
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
            "-set_serial", str(int.from_bytes(os.urandom(8), "big")),
            "-days", "7", "-extfile", ext, "-out", server_pem)
    return names


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def record(self, entry):
        if not self.path:
            return
        line = json.dumps(entry, ensure_ascii=False, separators=(",", ":")) + "\n"
        with self.lock, open(self.path, "a", encoding="utf-8") as f:
            f.write(line)
            f.flush()


def load_routes(config_path):
    if not config_path:
        return {}
    try:
        with open(config_path, encoding="utf-8") as f:
            routes = json.load(f)
    except FileNotFoundError:
        return {}
    return routes if isinstance(routes, dict) else {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "RibbonfallStandIn/1"

    def __getattr__(self, name):
        # Every method is served the same way: do_GET, do_POST, do_PUT, ...
        if name.startswith("do_"):
            return self.serve
        raise AttributeError(name)

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("stand-in: " + (fmt % args) + "\n")

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def serve(self):
        body = self.read_body()
        path = self.path.split("?", 1)[0]
        try:
            text = body.decode("utf-8")
        except UnicodeDecodeError:
            text = None
        self.server.recorder.record({
            "method": self.command,
            "target": self.path,
            "path": path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_hex": body.hex(),
            "body": text,
        })

        routes = dict(DEFAULT_ROUTES)
        routes.update(load_routes(self.server.config_path))
        route = routes.get(f"{self.command} {path}", NOT_FOUND)

        delay = float(route.get("delay", 0) or 0)
        if delay > 0:
            time.sleep(delay)

        fault = route.get("fault")
        if fault == "garbage":
            self.wfile.write(b"\x00\x15\x03 this is not http \xff\xfe\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
            return
        if fault == "drop":
            self.close_connection = True
            return

        content_type = None
        payload = b""
        if "json" in route:
            payload = json.dumps(route["json"], ensure_ascii=False,
                                 separators=(",", ":")).encode("utf-8")
            content_type = "application/json"
        elif "body_hex" in route:
            payload = bytes.fromhex(route["body_hex"])
            content_type = "application/octet-stream"
        elif "body" in route:
            payload = str(route["body"]).encode("utf-8")
            content_type = "text/plain; charset=utf-8"

        status = int(route.get("status", 200))
        reason = route.get("reason")
        if reason is None:
            try:
                reason = HTTPStatus(status).phrase
            except ValueError:
                reason = ""
        self.send_response_only(status, reason)
        headers = {}
        if content_type:
            headers["Content-Type"] = content_type
        headers.update(route.get("headers", {}))
        pad = int(route.get("pad", 0) or 0)
        chunked = bool(route.get("chunked")) and fault != "truncate"
        if chunked:
            headers.pop("Content-Length", None)
            headers["Transfer-Encoding"] = "chunked"
        else:
            announced = len(payload) + pad + (100 if fault == "truncate" else 0)
            headers["Content-Length"] = str(announced)
        for name, value in headers.items():
            self.send_header(name, str(value))
        self.end_headers()
        if self.command == "HEAD":
            return
        if fault == "truncate":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        stall = float(route.get("stall_body", 0) or 0)
        if stall > 0:
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            time.sleep(stall)
            payload = payload[len(payload) // 2:]
        for block in body_blocks(payload, pad):
            if chunked:
                self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
            else:
                self.wfile.write(block)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")


PAD_BLOCK = b" " * 65536


def body_blocks(payload, pad):
    """The payload, then pad spaces in blocks of at most 64 KiB."""
    if payload:
        yield payload
    while pad > 0:
        block = PAD_BLOCK[: min(pad, len(PAD_BLOCK))]
        pad -= len(block)
        yield block


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, ssl_context, config_path, recorder, verbose):
        super().__init__(address, Handler)
        self.ssl_context = ssl_context
        self.config_path = config_path
        self.recorder = recorder
        self.verbose = verbose

    def finish_request(self, request, client_address):
        # The TLS handshake happens on the connection's own thread, so a client
        # that rejects the certificate does not hold up the others.
        # Head and body go out in separate writes; do not let Nagle hold the body back.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            tls = self.ssl_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # Clients that hang up or reject the certificate are part of the tests.
        if self.verbose:
            super().handle_error(request, client_address)


def watch_stdin():
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Local stand-in of the vendor service")
    parser.add_argument("--cert-dir", required=True)
    parser.add_argument("--config")
    parser.add_argument("--log")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--watch-stdin", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    try:
        _, server_pem, server_key = make_certificates(args.cert_dir)
    except subprocess.CalledProcessError as e:
        sys.stderr.write("stand-in: openssl failed: " + e.stderr.decode(errors="replace"))
        return 1
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(server_pem, server_key)

    server = Server((args.host, args.port), context, args.config, Recorder(args.log),
                    args.verbose)
    print(server.server_address[1], flush=True)
    if args.watch_stdin:
        threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
