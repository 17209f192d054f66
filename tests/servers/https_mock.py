#!/usr/bin/python3
"""A small HTTPS server on 127.0.0.1 for tests of the HTTP client and its users.

Usage:
  /usr/bin/python3 https_mock.py --cert server.crt --key server.key \
      [--routes routes.json | --route '/path={"status":200,"body":"ok"}' ...] \
      [--record requests.jsonl] [--lifetime 600] [--port 0] [--tls11-only]

--tls11-only makes it speak TLS 1.1 and nothing newer. Prints "READY <port>" once it listens. It stops by itself after --lifetime seconds (default
600), or on SIGTERM.

Routes: a JSON object mapping a path (the request target without its query) to an answer. A
path missing from the table gets 404. Each answer is an object with a "kind" (default
"static") and the fields that kind reads:

  static     "status" (200), "headers" {name: value}, "body" (text) or "body_base64"
  redirect   "status" (302), "location" (may be http://... to test a downgrade)
  stall      accepts and sends nothing for "seconds" (60)
  slow       sends headers, then "body" one byte every "delay" seconds (0.5)
  oversize   200 with "size" bytes (1048576) of "x"; "content_length" false sends it
             unannounced (connection close delimits it)
  malformed  writes "raw" (text, default "HTTP/1.1 nonsense\\r\\n\\r\\n") and closes

An answer may also carry "method": "GET" or "POST" to answer only that method (others get 405).

Every request is recorded as one line on standard output (and appended to --record when given):
  REQUEST {"method": ..., "path": ..., "query": ..., "headers": {...}, "body": ...}
with the body as text (bytes that are not UTF-8 replaced).
"""

import argparse
import base64
import json
import os
import signal
import ssl
import sys
import threading
import time
import warnings
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_BODY = 1 << 20
print_lock = threading.Lock()


def load_routes(args):
    routes = {}
    if args.routes:
        with open(args.routes, encoding="utf-8") as f:
            routes.update(json.load(f))
    for entry in args.route or []:
        path, _, answer = entry.partition("=")
        routes[path] = json.loads(answer)
    return routes


def make_handler(routes, record_path):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):  # quiet: stdout carries the records
            pass

        def record(self, body):
            path, _, query = self.path.partition("?")
            line = "REQUEST " + json.dumps({
                "method": self.command,
                "path": path,
                "query": query,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
            with print_lock:
                print(line, flush=True)
                if record_path:
                    with open(record_path, "a", encoding="utf-8") as f:
                        f.write(line + "\n")

        def read_body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(min(length, MAX_BODY)) if length > 0 else b""

        def handle_any(self):
            body = self.read_body()
            self.record(body)
            path = self.path.partition("?")[0]
            answer = routes.get(path)
            if answer is None:
                return self.send_static(404, {}, b"not found")
            if answer.get("method") and answer["method"] != self.command:
                return self.send_static(405, {}, b"method not allowed")
            kind = answer.get("kind", "static")
            if kind == "static":
                if "body_base64" in answer:
                    data = base64.b64decode(answer["body_base64"])
                else:
                    data = answer.get("body", "").encode("utf-8")
                return self.send_static(answer.get("status", 200), answer.get("headers", {}), data)
            if kind == "redirect":
                return self.send_static(answer.get("status", 302),
                                        {"Location": answer["location"]}, b"")
            if kind == "stall":
                time.sleep(answer.get("seconds", 60))
                self.close_connection = True
                return
            if kind == "slow":
                data = answer.get("body", "").encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.flush()
                for i in range(len(data)):
                    time.sleep(answer.get("delay", 0.5))
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                return
            if kind == "oversize":
                size = answer.get("size", 1 << 20)
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if answer.get("content_length", True):
                    self.send_header("Content-Length", str(size))
                else:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                self.end_headers()
                chunk = b"x" * 16384
                sent = 0
                try:
                    while sent < size:
                        part = chunk[:min(len(chunk), size - sent)]
                        self.wfile.write(part)
                        sent += len(part)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                return
            if kind == "malformed":
                raw = answer.get("raw", "HTTP/1.1 nonsense\r\n\r\n")
                self.wfile.write(raw.encode("utf-8"))
                self.wfile.flush()
                self.close_connection = True
                return
            self.send_static(500, {}, b"unknown answer kind")

        def send_static(self, status, headers, data):
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = handle_any
        do_POST = handle_any
        do_PUT = handle_any
        do_DELETE = handle_any
        do_HEAD = handle_any

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes")
    parser.add_argument("--route", action="append")
    parser.add_argument("--record")
    parser.add_argument("--lifetime", type=float, default=600)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls11-only", action="store_true")
    args = parser.parse_args()

    routes = load_routes(args)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(routes, args.record))
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.tls11_only:
        warnings.simplefilter("ignore", DeprecationWarning)
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1_1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
    # The handshake runs in the handler thread, so a client that never starts one blocks only itself.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)

    # Stops by itself even when the test that started it dies.
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    print(f"READY {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
