"""What the hostile loopback servers share: their TLS context and their accept loop.

The servers import it from their own folder; it is no server of its own.
"""
import socket
import ssl
import threading
import time
import warnings


def tls_context(cert, key, tls11_only=False):
    """A server context for CERT and KEY; with tls11_only, TLS 1.1 and nothing newer."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if tls11_only:
        warnings.simplefilter("ignore", DeprecationWarning)
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1_1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
    return context


def serve_connections(lifetime, handle):
    """Listens on a free loopback port, prints "READY <port>" and, for LIFETIME seconds, runs
    handle(raw) on a thread of its own for every connection, whose socket times out after
    LIFETIME."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(0.5)
    print("READY %d" % listener.getsockname()[1], flush=True)
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline:
        try:
            raw, _ = listener.accept()
        except socket.timeout:
            continue
        raw.settimeout(lifetime)
        threading.Thread(target=handle, args=(raw,), daemon=True).start()
