#!/usr/bin/python3
"""An IMAP-over-TLS relay on 127.0.0.1 in front of a real server, that breaks one connection on
purpose where a client must cope with an answer it never gets.

    cutting_imap_relay.py CERT KEY UPSTREAM_PORT MODE WORD [BYTES] [LIFETIME]

Every connection is relayed whole to the server on 127.0.0.1:UPSTREAM_PORT (TLS on both sides)
until a client sends a command line containing WORD (say "UID EXPUNGE"). That command still
reaches the server, then:
MODE "lose-answer": the server's answer is read to its tagged end and never passed on (but for a
continuation request, so that a command with a literal reaches the server whole).
MODE "cut-answer": the first BYTES bytes of the server's answer are passed on.
Then the connection to the client is dropped without a TLS close. Only the first such command is
cut; every later one is relayed whole, so a client that tries again gets through.
Prints "READY <port>", then "CUT <command line>" once it has cut. Stops after LIFETIME seconds
(default 300).
"""
import select
import socket
import ssl
import sys
import threading

from hostile_listener import serve_connections, tls_context

cut_once = threading.Lock()


class Cut(Exception):
    pass


def tagged_end(answer, tag):
    """Whether ANSWER holds the whole tagged line that ends the command TAG."""
    start = 0 if answer.startswith(tag + b" ") else answer.find(b"\n" + tag + b" ")
    return start >= 0 and b"\n" in answer[start + 1:]


def relay(client, upstream, mode, word, limit):
    lines = b""
    tag = None  # the tag of the command whose answer is cut
    answer = b""
    passed = 0
    while True:
        ready = [s for s in (client, upstream) if s.pending()]
        if not ready:
            ready, _, _ = select.select([client, upstream], [], [])
        for source in ready:
            data = source.recv(65536)
            if not data:
                return
            if source is client:
                upstream.sendall(data)
                lines += data
                while tag is None and b"\n" in lines:
                    line, lines = lines.split(b"\n", 1)
                    if word in line and cut_once.acquire(blocking=False):
                        tag = line.split()[0]
                        print("CUT " + line.decode("utf-8", "replace").rstrip("\r"), flush=True)
                continue
            # A continuation request is passed on, so that a command with a literal goes out whole.
            if tag is None or (not answer and data.startswith(b"+ ")):
                client.sendall(data)
                continue
            answer += data
            if mode == "cut-answer" and passed < limit:
                part = data[: limit - passed]
                client.sendall(part)
                passed += len(part)
            if (mode == "cut-answer" and passed >= limit) or tagged_end(answer, tag):
                raise Cut()


def serve(raw, context, upstream_port, mode, word, limit):
    client = upstream = None
    try:
        client = context.wrap_socket(raw, server_side=True)
        plain = socket.create_connection(("127.0.0.1", upstream_port))
        to_server = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        to_server.check_hostname = False
        to_server.verify_mode = ssl.CERT_NONE
        upstream = to_server.wrap_socket(plain)
        relay(client, upstream, mode, word, limit)
    except Cut:
        # No close_notify: the client sees the connection break, not an orderly end.
        try:
            client.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    except (OSError, ssl.SSLError):
        pass
    finally:
        for s in (client, upstream):
            if s is not None:
                s.close()
        raw.close()


def main():
    cert, key, upstream_port, mode, word = sys.argv[1:6]
    limit = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    lifetime = float(sys.argv[7]) if len(sys.argv) > 7 else 300
    context = tls_context(cert, key)
    serve_connections(lifetime, lambda raw: serve(raw, context, int(upstream_port), mode,
                                                  word.encode(), limit))


if __name__ == "__main__":
    main()
