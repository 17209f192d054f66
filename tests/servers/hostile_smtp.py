#!/usr/bin/python3
"""An SMTP listener on 127.0.0.1 that fails on purpose in one way, for the client's failure kinds.

    hostile_smtp.py CERT KEY MODE [LIFETIME]

Every mode but "tls11-implicit" speaks plain SMTP first and upgrades with STARTTLS; after the
upgrade it takes any AUTH PLAIN login, any MAIL and RCPT, unless the mode says otherwise.
MODE "starttls-refused": offers STARTTLS, then answers it with 454.
MODE "kill-mid-data": answers DATA with 354, reads a little of the message and drops the
connection without a TLS close.
MODE "trickle-reply": takes the whole message, then sends its reply one byte every 0.5 seconds
without end.
MODE "refuse-rcpt": answers RCPT with 550.
MODE "too-large": takes the whole message, then refuses it with a two-line 552 whose words hold
an escape sequence.
MODE "too-large-long": the same with one 552 line of 5000 characters.
MODE "tls11-implicit": TLS from the first byte, TLS 1.1 and nothing newer.
Prints "READY <port>", then one "RECEIVED <line>" per command line a client sent. Stops after
LIFETIME seconds (default 120).
"""
import socket
import ssl
import sys
import time

from hostile_listener import serve_connections, tls_context


class Lines:
    """Reads CRLF lines from a socket that may be replaced by its TLS wrapper."""

    def __init__(self, conn):
        self.conn = conn
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            data = self.conn.recv(4096)
            if not data:
                return None
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        text = line.rstrip(b"\r")
        print("RECEIVED " + text.decode("utf-8", "replace"), flush=True)
        return text

    def send(self, text):
        self.conn.sendall(text)


def serve(raw, mode, context):
    lines = Lines(raw)
    try:
        if mode == "tls11-implicit":
            lines.conn = context.wrap_socket(raw, server_side=True)
        lines.send(b"220 localhost ESMTP\r\n")
        secure = mode == "tls11-implicit"
        while True:
            line = lines.line()
            if line is None:
                return
            verb = line.split(b" ", 1)[0].upper()
            if verb in (b"EHLO", b"HELO"):
                extensions = b"250-AUTH PLAIN\r\n" if secure else b"250-STARTTLS\r\n"
                lines.send(b"250-localhost\r\n" + extensions + b"250 8BITMIME\r\n")
            elif verb == b"STARTTLS":
                if mode == "starttls-refused":
                    lines.send(b"454 4.7.0 TLS not available right now\r\n")
                    continue
                lines.send(b"220 go ahead\r\n")
                lines.conn = context.wrap_socket(raw, server_side=True)
                secure = True
            elif verb == b"AUTH":
                if len(line.split()) < 3:
                    lines.send(b"334 \r\n")
                    lines.line()
                lines.send(b"235 2.7.0 accepted\r\n")
            elif verb == b"MAIL":
                lines.send(b"250 OK\r\n")
            elif verb == b"RCPT":
                if mode == "refuse-rcpt":
                    lines.send(b"550 5.1.1 no such user here\r\n")
                else:
                    lines.send(b"250 OK\r\n")
            elif verb == b"DATA":
                lines.send(b"354 go on\r\n")
                if mode == "kill-mid-data":
                    lines.conn.recv(16)
                    raw.shutdown(socket.SHUT_RDWR)
                    return
                while True:
                    body = lines.line()
                    if body is None or body == b".":
                        break
                if mode == "trickle-reply":
                    while True:
                        for byte in b"250-still thinking\r\n":
                            lines.send(bytes([byte]))
                            time.sleep(0.5)
                if mode == "too-large":
                    lines.send(b"552-5.3.4 Message size exceeds\r\n"
                               b"552 5.3.4 fixed \x1b[2Jmaximum message size\r\n")
                    continue
                if mode == "too-large-long":
                    lines.send(b"552 " + b"x" * 5000 + b"\r\n")
                    continue
                lines.send(b"250 OK queued\r\n")
            elif verb == b"QUIT":
                lines.send(b"221 bye\r\n")
                return
            else:
                lines.send(b"250 OK\r\n")
    except (OSError, ssl.SSLError):
        pass
    finally:
        raw.close()


def main():
    cert, key, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0
    context = tls_context(cert, key, tls11_only=mode == "tls11-implicit")
    serve_connections(lifetime, lambda raw: serve(raw, mode, context))


if __name__ == "__main__":
    main()
