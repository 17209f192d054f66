#!/usr/bin/python3
"""An IMAP-over-TLS listener on 127.0.0.1 that misbehaves on purpose, for client timeout and
error-path tests.

    stalling_imap.py CERT KEY MODE [LIFETIME]

MODE "silent-after-greeting": completes the TLS handshake, sends a greeting and never answers.
MODE "garbage-greeting": completes the TLS handshake, sends a line that is not IMAP and closes.
MODE "flood-after-login": accepts any LOGIN, then answers the next command with untagged LIST
lines without end.
MODE "dribble-after-login": accepts any LOGIN, then answers the next command with an untagged
LIST line one byte every 0.2 seconds, without end.
MODE "huge-literal-after-login": accepts any LOGIN, then answers the next command with a LIST
line announcing a literal of nearly 4 GiB and sends its bytes without end.
MODE "refuse-search-after-login": accepts any LOGIN and SELECT (an empty mailbox), then refuses
UID SEARCH and UID FETCH.
MODE "refuse-fetch-after-login": as above, but UID SEARCH finds the UID 7.
MODE "refuse-after-login": accepts any LOGIN, then refuses the next command with a NO whose
text carries a terminal escape and runs to 5000 characters.
MODE "exists-flood-after-login": accepts any LOGIN, then answers the next command with
`* 1 EXISTS` lines without end (each costs the client far more memory than its 12 bytes).
MODE "search-flood-after-login": accepts any LOGIN and SELECT (an empty mailbox), then answers
UID SEARCH with one `* SEARCH` line of numbers without end.
MODE "flag-flood-after-login": accepts any LOGIN, then answers the next command with one LIST
line whose flag list has no end.
MODE "literal-then-close-after-login": accepts any LOGIN, then answers the next command with a
LIST line announcing a literal of 100 bytes, sends 10 of them and closes TLS cleanly.
MODE "trickle-handshake": runs a real TLS handshake but forwards its own bytes one every 0.2
seconds, as a slow relay would.
MODE "tls11-only": speaks TLS 1.1 and nothing newer; otherwise as "silent-after-greeting".
MODE "refuse-login": answers LOGIN with NO.
MODE "kill-after-login": accepts any LOGIN, then drops the connection without a TLS close when
the next command comes.
Prints "READY <port>", then "HANDSHAKE <TLS version>" per connection and one "RECEIVED <line>"
per line a client sent. Stops after LIFETIME seconds (default 300).
"""
import socket
import ssl
import sys
import time

from hostile_listener import serve_connections, tls_context


def serve(conn, mode):
    try:
        if mode == "garbage-greeting":
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\n\r\n")
            return
        print("HANDSHAKE " + conn.version(), flush=True)
        conn.sendall(b"* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n")
        buffer = b""
        while True:
            data = conn.recv(4096)
            if not data:
                return
            buffer += data
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                print("RECEIVED " + line.decode("utf-8", "replace").rstrip("\r"), flush=True)
                if mode.endswith("-after-login") or mode == "refuse-login":
                    answer(conn, mode, line)
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def answer(conn, mode, line):
    words = line.split()
    if len(words) < 2:
        return
    tag, command = words[0], words[1].upper()
    if command == b"LOGIN" and mode == "refuse-login":
        conn.sendall(tag + b" NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")
        return
    if command == b"LOGIN":
        conn.sendall(tag + b" OK logged in\r\n")
        return
    if mode == "kill-after-login":
        conn.shutdown(socket.SHUT_RDWR)
        return
    if mode == "refuse-after-login":
        conn.sendall(tag + b" NO \x1b[31mred" + b"n" * 5000 + b"\r\n")
        return
    if mode in ("refuse-search-after-login", "refuse-fetch-after-login"):
        if mode == "refuse-fetch-after-login" and command == b"UID" and len(words) > 2 \
                and words[2].upper() == b"SEARCH":
            conn.sendall(b"* SEARCH 7\r\n" + tag + b" OK searched\r\n")
        elif command == b"SELECT":
            conn.sendall(b"* FLAGS (\\Seen)\r\n* 0 EXISTS\r\n* 0 RECENT\r\n"
                         + tag + b" OK [READ-WRITE] selected\r\n")
        else:
            conn.sendall(tag + b" NO refused\r\n")
        return
    if mode == "huge-literal-after-login":
        conn.sendall(b'* LIST () "/" {4000000000}\r\n')
        chunk = b"x" * 65536
        while True:
            conn.sendall(chunk)
    if mode == "literal-then-close-after-login":
        conn.sendall(b'* LIST () "/" {100}\r\n' + b"x" * 10)
        try:
            conn.unwrap()  # a clean TLS close: the client reads an orderly end of stream
        except (OSError, ssl.SSLError):
            pass
        conn.close()
        return
    if mode == "exists-flood-after-login":
        flood(conn, b"* 1 EXISTS\r\n" * 4096)
    if mode == "flag-flood-after-login":
        conn.sendall(b"* LIST (")
        flood(conn, b"\\a " * 8192)
    if mode == "search-flood-after-login":
        if command == b"SELECT":
            conn.sendall(b"* 0 EXISTS\r\n" + tag + b" OK [READ-WRITE] selected\r\n")
            return
        conn.sendall(b"* SEARCH")
        flood(conn, b" 7" * 16384)
    if mode == "flood-after-login":
        chunk = b'* LIST () "/" "' + b"x" * 200 + b'"\r\n'
        chunk *= 256
        while True:
            conn.sendall(chunk)
    while True:
        for byte in b'* LIST () "/" "INBOX"\r\n':
            conn.sendall(bytes([byte]))
            time.sleep(0.2)


def flood(conn, chunk):
    while True:
        conn.sendall(chunk)


def trickle_handshake(raw, context):
    """Relays the server side of a TLS handshake one byte at a time; never finishes in time."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    raw.settimeout(0.2)
    try:
        while True:
            try:
                tls.do_handshake()
            except ssl.SSLWantReadError:
                pass
            pending = outgoing.read()
            for byte in pending:
                raw.sendall(bytes([byte]))
                time.sleep(0.2)
            try:
                data = raw.recv(4096)
            except socket.timeout:
                continue
            if not data:
                return
            incoming.write(data)
    except (OSError, ssl.SSLError):
        pass
    finally:
        raw.close()


def main():
    cert, key, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 300.0
    context = tls_context(cert, key, tls11_only=mode == "tls11-only")

    def handle(raw):
        if mode == "trickle-handshake":
            trickle_handshake(raw, context)
            return
        try:
            conn = context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            return
        serve(conn, mode)

    serve_connections(lifetime, handle)


if __name__ == "__main__":
    main()
