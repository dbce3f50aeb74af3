#!/usr/bin/python3
"""Mail peers for the mail client's tests, on 127.0.0.1 only.

  mail_peer.py sink OUTDIR CERTDIR
      Runs aiosmtpd servers on free loopback ports and prints one JSON line
      {"pid": ..., "ports": {name: port}} once they listen. Each accepted mail
      is decomposed into OUTDIR/mail-N/ (see decompose). Ends on SIGTERM.
  mail_peer.py parse OUTDIR FILE...
      Decomposes delivered mail files the same way (for Postfix's maildir),
      the Nth file into OUTDIR/N.
  mail_peer.py strict OUT FILE
      Reads a delivered mail as a reader does, under the email package's
      strict and default policies, and writes what it found to OUT (see
      strict_report).

A decomposed mail is meta.json: mail_from, rcpt_tos, login, mechanism,
headers ([name, value] in order), text (the text part) and attachments
([{"filename", "path"}], each file holding the decoded bytes), beside
message.eml, the mail as received.
"""
import asyncio
import base64
import email
import email.policy
import json
import logging
import os
import re
import signal
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER = "kivuser"
PASSWORD = "kiv-Secret-7"

# name: (TLS: None, "starttls" or "implicit"; certificate; AUTH mechanisms left out)
SERVERS = {
    "plain": (None, "server", []),
    "plain_only_plain": (None, "server", ["LOGIN"]),
    "starttls": ("starttls", "server", []),
    "implicit": ("implicit", "server", ["LOGIN"]),
    "starttls_other": ("starttls", "other", []),
    "implicit_other": ("implicit", "other", []),
}


def decompose(raw, outdir, envelope):
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "message.eml"), "wb") as f:
        f.write(raw)
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    meta = dict(envelope)
    meta["headers"] = [[k, str(v)] for k, v in msg.items()]
    meta["text"] = None
    meta["attachments"] = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        name = part.get_filename()
        if name is None:
            if meta["text"] is None:
                meta["text"] = payload.decode("ascii", "replace")
            continue
        path = os.path.join(outdir, "attachment-%d" % len(meta["attachments"]))
        with open(path, "wb") as f:
            f.write(payload)
        meta["attachments"].append({"filename": name, "path": path})
    tmp = os.path.join(outdir, "meta.json.tmp")
    with open(tmp, "w") as f:
        json.dump(meta, f)
    os.rename(tmp, os.path.join(outdir, "meta.json"))


def header_lines(raw):
    """The lines of the mail's header and of its parts' headers: those
    before the first empty line, and those after each boundary line up to
    the next empty line."""
    head, _, body = raw.partition(b"\n\n")
    boundary = email.message_from_bytes(head + b"\n\n", policy=email.policy.compat32).get_boundary()
    lines = head.split(b"\n")
    if boundary is None:
        return lines
    in_part = False
    for line in body.split(b"\n"):
        if line.startswith(b"--" + boundary.encode("ascii", "replace")):
            in_part = True
        elif not line:
            in_part = False
        elif in_part:
            lines.append(line)
    return lines


def policy_defects(raw, policy):
    """The defects a reader under this policy finds in the message, its parts
    and their header fields (each field read, attachment names included)."""
    msg = email.message_from_bytes(raw, policy=policy)
    found = []
    for part in msg.walk():
        found += ["%s: %r" % (part.get_content_type(), d) for d in part.defects]
        for field, value in part.items():
            found += ["%s: %r" % (field, d) for d in value.defects]
    return msg, found


def strict_report(raw):
    """The mail as the strict policy reads it: every defect found (in the
    message, its parts and their header fields) under the strict and the
    default policy, whether it is ASCII, the longest line of each header
    field (in the mail's header and its parts' headers) and of the whole
    mail, the date's offset from UTC in seconds (None without a zone), the
    decoded addresses, subject, text and attachments (bytes as base64). Line
    ends are read as a maildir stores them: CR LF as LF."""
    raw = raw.replace(b"\r\n", b"\n")
    report = {"defects": [], "ascii": all(b < 0x80 for b in raw), "longest_line": {},
              "longest_mail_line": max(len(line) for line in raw.split(b"\n"))}
    name = None
    for line in header_lines(raw):
        if line[:1] not in (b" ", b"\t"):
            name = line.split(b":", 1)[0].decode("ascii", "replace")
        report["longest_line"][name] = max(report["longest_line"].get(name, 0), len(line))
    try:
        _, found = policy_defects(raw, email.policy.default)
        report["defects"] += ["default policy: " + d for d in found]
        msg, found = policy_defects(raw, email.policy.strict)
        report["defects"] += found
        date = msg["Date"].datetime
        offset = date.utcoffset() if date is not None else None
        report["utc_offset"] = offset.total_seconds() if offset is not None else None
        for field in ("From", "To", "Cc"):
            value = msg[field]
            report[field.lower()] = [[a.display_name, a.addr_spec] for a in value.addresses] if value else []
        report["subject"] = str(msg["Subject"])
        text = msg.get_body(preferencelist=("plain", "html"))
        report["text"] = text.get_content()
        report["charset"] = text.get_content_charset()
        report["attachments"] = [
            {"filename": p.get_filename(),
             "content": base64.b64encode(p.get_content()).decode("ascii")}
            for p in msg.iter_attachments()]
    except Exception as e:  # the strict policy raises on a defect it meets while parsing
        report["defects"].append("raised: %r" % e)
    return readable(report)


def readable(value):
    """Bytes the reader could not decode (kept as lone surrogates) become
    U+FFFD, which every JSON reader takes."""
    if isinstance(value, str):
        return re.sub("[\ud800-\udfff]", "\ufffd", value)
    if isinstance(value, list):
        return [readable(v) for v in value]
    if isinstance(value, dict):
        return {k: readable(v) for k, v in value.items()}
    return value


class Sink:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        auth = session.auth_data or {}
        decompose(envelope.original_content,
                  os.path.join(self.outdir, "mail-%d" % self.count),
                  {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                   "login": auth.get("login"), "mechanism": auth.get("mechanism")})
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    ok = auth_data.login == USER.encode() and auth_data.password == PASSWORD.encode()
    return AuthResult(success=ok, handled=False,
                      auth_data={"login": auth_data.login.decode(), "mechanism": mechanism})


def tls_context(certdir, cert):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(certdir, cert + ".crt"), os.path.join(certdir, cert + ".key"))
    return ctx


async def sink(outdir, certdir):
    loop = asyncio.get_running_loop()
    handler = Sink(outdir)
    ports = {}
    servers = []
    for name, (mode, cert, exclude) in SERVERS.items():
        ctx = tls_context(certdir, cert) if mode else None

        def factory(ctx=ctx, mode=mode, exclude=exclude):
            return SMTP(handler, hostname="peer.test", authenticator=authenticator,
                        auth_require_tls=False, auth_exclude_mechanism=exclude,
                        tls_context=ctx if mode == "starttls" else None)

        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.bind(("127.0.0.1", 0))
        ports[name] = sock.getsockname()[1]
        servers.append(await loop.create_server(
            factory, sock=sock, ssl=ctx if mode == "implicit" else None))
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    print(json.dumps({"pid": os.getpid(), "ports": ports}), flush=True)
    parent = os.getppid()
    while not stop.is_set():  # ends with its test program, even one that crashed
        try:
            await asyncio.wait_for(stop.wait(), 1.0)
        except asyncio.TimeoutError:
            if os.getppid() != parent:
                break
    for s in servers:
        s.close()


def main():
    logging.disable(logging.CRITICAL)  # refused handshakes are expected
    if len(sys.argv) == 4 and sys.argv[1] == "sink":
        asyncio.run(sink(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) >= 3 and sys.argv[1] == "parse":
        for n, path in enumerate(sys.argv[3:]):
            with open(path, "rb") as f:
                decompose(f.read(), os.path.join(sys.argv[2], str(n)), {})
    elif len(sys.argv) == 4 and sys.argv[1] == "strict":
        with open(sys.argv[3], "rb") as f:
            report = strict_report(f.read())
        with open(sys.argv[2], "w") as f:
            json.dump(report, f)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
