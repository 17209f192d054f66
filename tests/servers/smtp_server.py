#!/usr/bin/python3
"""Loopback SMTP server for the delivery tests.

Modes:
  starttls  STARTTLS offered and required before AUTH and MAIL; AUTH required.
  implicit  TLS from the first byte (the port-465 style); AUTH required.
  plain     no STARTTLS at all, AUTH advertised in the clear (a client must refuse it).
  silent    accepts connections and never answers.

--stall-data makes the server take the message and never answer the end of DATA.

Every accepted message is written into --dir as <n>.eml (the exact DATA bytes) and <n>.json
(envelope sender, recipients, the login that authenticated, the EHLO name). Every AUTH attempt is appended to
auth.log as "<MECHANISM> <login>" before it is judged, and every EHLO name to ehlo.log. Prints "READY <port>" once listening and
stops by itself after --lifetime seconds.
"""
import argparse
import asyncio
import base64
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "implicit", "plain", "silent"], required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--dir", required=True)
    p.add_argument("--mechanisms", default="PLAIN,LOGIN,XOAUTH2")
    p.add_argument("--user", default="alice")
    p.add_argument("--password", default="secret")
    p.add_argument("--token", default="tok-123")
    p.add_argument("--lifetime", type=float, default=600)
    p.add_argument("--stall-data", action="store_true")
    return p.parse_args()


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def auth_attempt(self, mechanism, login):
        with open(os.path.join(self.folder, "auth.log"), "a", encoding="utf-8") as f:
            f.write(f"{mechanism} {login}\n")

    def ehlo(self, name):
        with open(os.path.join(self.folder, "ehlo.log"), "a", encoding="utf-8") as f:
            f.write(f"{name}\n")

    def message(self, envelope, login, ehlo):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login,
            "ehlo": ehlo,
        }
        # Written last and renamed into place, so a reader never sees half a record.
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.rename(base + ".json.tmp", base + ".json")


class Handler:
    def __init__(self, args, recorder):
        self.args = args
        self.recorder = recorder

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # With this hook aiosmtpd leaves the session's greeting name to the handler.
        session.host_name = hostname
        self.recorder.ehlo(hostname)
        return responses

    async def handle_DATA(self, server, session, envelope):
        if self.args.stall_data:
            await asyncio.sleep(self.args.lifetime)
        login = session.auth_data.login.decode() if session.auth_data else None
        self.recorder.message(envelope, login, session.host_name)
        return "250 OK"

    # RFC 7628-style bearer login: "user=" login ^A "auth=Bearer " token ^A ^A.
    async def auth_XOAUTH2(self, server, args):
        try:
            if len(args) == 2:
                raw = base64.b64decode(args[1], validate=True)
            else:
                raw = await server.challenge_auth("", encode_to_b64=False)
                if not isinstance(raw, bytes):
                    return AuthResult(success=False, handled=True)
            text = raw.decode()
        except Exception:
            return AuthResult(success=False, handled=False)
        fields = dict(part.split("=", 1) for part in text.split("\x01") if "=" in part)
        login = fields.get("user", "")
        self.recorder.auth_attempt("XOAUTH2", login)
        ok = login == self.args.user and fields.get("auth", "") == "Bearer " + self.args.token
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(login.encode(), b""))


def make_authenticator(args, recorder):
    def authenticate(server, session, envelope, mechanism, data):
        login = data.login.decode(errors="replace")
        recorder.auth_attempt(mechanism, login)
        ok = login == args.user and data.password.decode(errors="replace") == args.password
        return AuthResult(success=ok, handled=False, auth_data=data)

    return authenticate


def tls_context(args):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    return ctx


async def silent_client(reader, writer):
    try:
        await reader.read()
    except Exception:
        pass
    writer.close()


async def main():
    args = parse_args()
    # aiosmtpd warns about its own deprecated attributes and about AUTH without STARTTLS, which
    # the implicit and plain modes need on purpose.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    warnings.simplefilter("ignore")
    recorder = Recorder(args.dir)
    loop = asyncio.get_running_loop()
    if args.mode == "silent":
        server = await asyncio.start_server(silent_client, "127.0.0.1", args.port)
    else:
        handler = Handler(args, recorder)
        offered = {m.strip().upper() for m in args.mechanisms.split(",") if m.strip()}
        excluded = [m for m in ("PLAIN", "LOGIN", "XOAUTH2") if m not in offered]
        options = dict(
            hostname="localhost",
            authenticator=make_authenticator(args, recorder),
            auth_required=args.mode != "plain",
            auth_exclude_mechanism=excluded,
            timeout=30,
        )
        if args.mode == "starttls":
            options.update(tls_context=tls_context(args), require_starttls=True)
            server_ssl = None
        elif args.mode == "implicit":
            # aiosmtpd counts only STARTTLS as TLS; this socket is TLS from the start.
            options.update(auth_require_tls=False)
            server_ssl = tls_context(args)
        else:
            options.update(auth_require_tls=False)
            server_ssl = None
        server = await loop.create_server(
            lambda: SMTP(handler, loop=loop, **options), "127.0.0.1", args.port, ssl=server_ssl
        )
    port = server.sockets[0].getsockname()[1]
    print(f"READY {port}", flush=True)
    await asyncio.sleep(args.lifetime)
    server.close()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
