#!/usr/bin/python3
# A loopback SMTP server for the e-mail tests, on aiosmtpd: STARTTLS with the given certificate,
# an authenticating handler, a size limit, and a mode that drops the connection during DATA.
# Every message received is written to DIR as NNN.eml (the data as received) and NNN.env
# (the envelope: "from ADDRESS", then one "to ADDRESS" line per recipient, "auth LOGIN").
# Python's own e-mail parser reads each message too: NNN.headers holds its headers as parsed
# ("Name: value" per line, encoded words decoded, folding undone), NNN.body the text part, and
# NNN.files/ each attachment decoded under its file name.
# The port chosen is written to DIR/port once the server takes connections.
import argparse
import asyncio
import email
import email.policy
import os
import signal
import socket
import ssl
import threading
import warnings

warnings.simplefilter("ignore")

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--login")
parser.add_argument("--password-file")  # the password, so it is never on a command line
parser.add_argument("--size", type=int, default=33554432)
parser.add_argument("--drop-data", type=int, default=0,
                    help="drop the connection during DATA of the Nth message and every later one")
args = parser.parse_args()

password = None
if args.password_file:
    with open(args.password_file, "rb") as f:
        password = f.read().strip()

counter = {"data": 0, "saved": 0}
lock = threading.Lock()


class Handler:
    async def handle_DATA(self, server, session, envelope):
        with lock:
            counter["saved"] += 1
            n = counter["saved"]
        base = os.path.join(args.dir, "%03d" % n)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write("from %s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("to %s\n" % r)
            login = session.auth_data if session.authenticated else b""
            login = login.decode() if isinstance(login, bytes) else str(login or "")
            f.write("auth %s\n" % login)
        msg = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
        with open(base + ".headers", "w", encoding="utf-8") as f:
            for name, value in msg.items():
                f.write("%s: %s\n" % (name, str(value).replace("\r", "\\r").replace("\n", "\\n")))
        os.makedirs(base + ".files", exist_ok=True)
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name:
                with open(os.path.join(base + ".files", os.path.basename(name)), "wb") as f:
                    f.write(part.get_payload(decode=True))
            elif part.get_content_type() == "text/plain":
                with open(base + ".body", "w", encoding="utf-8") as f:
                    f.write(part.get_content())
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted for delivery"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (args.login is not None and auth_data.login == args.login.encode()
          and auth_data.password == password)
    return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)


class DroppingSMTP(SMTP):
    async def smtp_DATA(self, arg):
        with lock:
            counter["data"] += 1
            n = counter["data"]
        if args.drop_data and n >= args.drop_data and self.envelope.rcpt_tos:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            try:
                await asyncio.wait_for(self._reader.read(2048), 5)
            except Exception:
                pass
            self.transport.close()
            return
        return await super().smtp_DATA(arg)


class TestController(Controller):
    def factory(self):
        return DroppingSMTP(self.handler, **self.SMTP_kwargs)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


kwargs = dict(data_size_limit=args.size, auth_require_tls=True)
if args.cert:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    kwargs.update(tls_context=ctx, require_starttls=True)
if args.login:
    kwargs.update(authenticator=authenticate, auth_required=True)
    if not args.cert:
        kwargs.update(auth_require_tls=False)

for attempt in range(20):
    port = free_port()
    controller = TestController(Handler(), hostname="127.0.0.1", port=port, **kwargs)
    try:
        controller.start()
        break
    except Exception:
        continue
else:
    raise SystemExit("no free port")

with open(os.path.join(args.dir, "port.tmp"), "w") as f:
    f.write(str(port))
os.rename(os.path.join(args.dir, "port.tmp"), os.path.join(args.dir, "port"))

stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: stop.set())
signal.signal(signal.SIGINT, lambda *a: stop.set())
stop.wait()
controller.stop()
