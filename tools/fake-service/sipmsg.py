"""A small SIP message parser and builder (RFC 3261 text format over UDP).

Liberal on input: compact header names, folded lines, bare LF line ends,
a missing Content-Length. Strict on output: CRLF, one header per line,
an exact Content-Length.
"""

import re
import secrets

COMPACT = {
    "v": "via", "f": "from", "t": "to", "i": "call-id", "m": "contact",
    "l": "content-length", "c": "content-type", "k": "supported",
    "e": "content-encoding", "s": "subject", "o": "event", "u": "allow-events",
    "r": "refer-to", "b": "referred-by", "x": "session-expires",
}

# Canonical spelling for headers we write ourselves.
CANONICAL = {
    "via": "Via", "from": "From", "to": "To", "call-id": "Call-ID", "cseq": "CSeq",
    "contact": "Contact", "content-length": "Content-Length",
    "content-type": "Content-Type", "max-forwards": "Max-Forwards",
    "www-authenticate": "WWW-Authenticate", "proxy-authenticate": "Proxy-Authenticate",
    "user-agent": "User-Agent", "server": "Server", "allow": "Allow",
    "expires": "Expires", "record-route": "Record-Route", "route": "Route",
}

# Headers whose values may be joined with commas on one line.
MULTI = {"via", "contact", "route", "record-route", "allow", "supported"}

MAGIC = "z9hG4bK"


class SipError(ValueError):
    pass


def new_branch():
    return MAGIC + secrets.token_hex(8)


def new_tag():
    return secrets.token_hex(5)


def new_call_id():
    return secrets.token_hex(12) + "@127.0.0.1"


def split_commas(value):
    """Splits a header value on commas outside quotes and angle brackets."""
    parts, cur, quote, angle, i = [], [], False, 0, 0
    while i < len(value):
        ch = value[i]
        if quote:
            cur.append(ch)
            if ch == "\\" and i + 1 < len(value):
                cur.append(value[i + 1])
                i += 1
            elif ch == '"':
                quote = False
        elif ch == '"':
            quote = True
            cur.append(ch)
        elif ch == "<":
            angle += 1
            cur.append(ch)
        elif ch == ">":
            angle = max(0, angle - 1)
            cur.append(ch)
        elif ch == "," and angle == 0:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
        i += 1
    last = "".join(cur).strip()
    if last or not parts:
        parts.append(last)
    return [p for p in parts if p]


def parse_params(text):
    """';a=b;c' -> {'a': 'b', 'c': None}; keys lower-cased."""
    params = {}
    for item in text.split(";"):
        item = item.strip()
        if not item:
            continue
        if "=" in item:
            k, v = item.split("=", 1)
            params[k.strip().lower()] = v.strip().strip('"')
        else:
            params[item.lower()] = None
    return params


class Uri:
    __slots__ = ("scheme", "user", "host", "port", "params", "raw")

    def __init__(self, raw):
        self.raw = raw.strip()
        m = re.match(r"^(sips?|tel):(.*)$", self.raw, re.I)
        if not m:
            raise SipError("not a SIP URI: %r" % raw)
        self.scheme = m.group(1).lower()
        rest = m.group(2)
        rest = rest.split("?", 1)[0]
        hostpart, _, ptext = rest.partition(";")
        self.params = parse_params(ptext)
        self.user = ""
        if "@" in hostpart:
            self.user, hostpart = hostpart.rsplit("@", 1)
            self.user = self.user.split(":", 1)[0]
        elif self.scheme == "tel":
            self.user, hostpart = hostpart, ""
        self.port = None
        if hostpart.startswith("["):
            end = hostpart.find("]")
            self.host = hostpart[: end + 1]
            tail = hostpart[end + 1:]
            if tail.startswith(":") and tail[1:].isdigit():
                self.port = int(tail[1:])
        else:
            host, _, port = hostpart.partition(":")
            self.host = host
            if port.isdigit():
                self.port = int(port)

    def __str__(self):
        return self.raw


class Address:
    """A name-addr or bare URI with header parameters (From, To, Contact)."""

    __slots__ = ("display", "uri", "params", "raw")

    def __init__(self, raw):
        self.raw = raw.strip()
        text = self.raw
        self.display = ""
        lt = text.find("<")
        if lt >= 0:
            gt = text.find(">", lt)
            if gt < 0:
                raise SipError("unclosed <> in %r" % raw)
            disp = text[:lt].strip()
            if disp.startswith('"') and disp.endswith('"') and len(disp) >= 2:
                disp = disp[1:-1].replace('\\"', '"').replace("\\\\", "\\")
            self.display = disp
            self.uri = Uri(text[lt + 1:gt])
            self.params = parse_params(text[gt + 1:])
        else:
            if text == "*":
                self.uri = None
                self.params = {}
                return
            # In a bare URI, parameters after the URI belong to the header.
            uri_text, _, ptext = text.partition(";")
            self.uri = Uri(uri_text)
            self.params = parse_params(ptext)

    @property
    def tag(self):
        return self.params.get("tag")

    @property
    def user(self):
        return self.uri.user if self.uri else ""

    def with_tag(self, tag):
        # In both forms the parameters at the end are header parameters.
        if self.tag is not None:
            return self.raw
        return self.raw + ";tag=" + tag


class Via:
    __slots__ = ("transport", "host", "port", "params", "raw")

    def __init__(self, raw):
        self.raw = raw.strip()
        m = re.match(r"^SIP\s*/\s*2\.0\s*/\s*(\S+)\s+([^;]+)(.*)$", self.raw, re.I)
        if not m:
            raise SipError("bad Via %r" % raw)
        self.transport = m.group(1).upper()
        sent_by = m.group(2).strip()
        host, _, port = sent_by.rpartition(":") if not sent_by.endswith("]") else (sent_by, "", "")
        if not host or not port.isdigit():
            host, port = sent_by, ""
        self.host = host
        self.port = int(port) if port else None
        self.params = parse_params(m.group(3))

    @property
    def branch(self):
        return self.params.get("branch") or ""


class Message:
    """A parsed or built SIP request or response."""

    def __init__(self):
        self.method = None       # for requests
        self.uri = None          # request-URI text
        self.status = None       # for responses
        self.reason = ""
        self.headers = []        # [(lower-case name, value)] in wire order
        self.body = b""

    # -- reading
    @property
    def is_request(self):
        return self.method is not None

    def get(self, name, default=None):
        name = name.lower()
        for k, v in self.headers:
            if k == name:
                return v
        return default

    def get_all(self, name):
        name = name.lower()
        out = []
        for k, v in self.headers:
            if k == name:
                out.extend(split_commas(v) if name in MULTI else [v])
        return out

    @property
    def call_id(self):
        return (self.get("call-id") or "").strip()

    @property
    def cseq(self):
        text = (self.get("cseq") or "").split()
        num = int(text[0]) if text and text[0].isdigit() else 0
        meth = text[1].upper() if len(text) > 1 else ""
        return num, meth

    @property
    def vias(self):
        return [Via(v) for v in self.get_all("via")]

    @property
    def top_via(self):
        vias = self.get_all("via")
        if not vias:
            raise SipError("no Via")
        return Via(vias[0])

    @property
    def from_(self):
        return Address(self.get("from") or "")

    @property
    def to(self):
        return Address(self.get("to") or "")

    @property
    def contact(self):
        values = self.get_all("contact")
        return Address(values[0]) if values else None

    @property
    def request_uri(self):
        return Uri(self.uri)

    @property
    def content_type(self):
        return (self.get("content-type") or "").strip()

    # -- writing
    def add(self, name, value):
        self.headers.append((name.lower(), str(value)))
        return self

    def set(self, name, value):
        name = name.lower()
        self.headers = [(k, v) for k, v in self.headers if k != name]
        self.headers.append((name, str(value)))
        return self

    def remove(self, name):
        name = name.lower()
        self.headers = [(k, v) for k, v in self.headers if k != name]

    def to_bytes(self):
        if self.is_request:
            lines = ["%s %s SIP/2.0" % (self.method, self.uri)]
        else:
            lines = ["SIP/2.0 %d %s" % (self.status, self.reason)]
        for k, v in self.headers:
            if k == "content-length":
                continue
            lines.append("%s: %s" % (CANONICAL.get(k, _title(k)), v))
        lines.append("Content-Length: %d" % len(self.body))
        return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8") + self.body

    def first_line(self):
        if self.is_request:
            return "%s %s" % (self.method, self.uri)
        return "%d %s" % (self.status, self.reason)


def _title(name):
    return "-".join(p[:1].upper() + p[1:] for p in name.split("-"))


def parse(data):
    """Parses one datagram; raises SipError when it is not a SIP message."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    data = data.lstrip(b"\r\n")
    cut = data.find(b"\r\n\r\n")
    sep = 4
    lf = data.find(b"\n\n")
    if cut < 0 or (0 <= lf < cut):
        cut, sep = lf, 2
    if cut < 0:
        head, body = data, b""
    else:
        head, body = data[:cut], data[cut + sep:]
    text = head.decode("utf-8", errors="replace")
    raw_lines = re.split(r"\r?\n", text)
    if not raw_lines or not raw_lines[0].strip():
        raise SipError("empty message")
    lines = []
    for line in raw_lines[1:]:
        if line[:1] in (" ", "\t") and lines:
            lines[-1] += " " + line.strip()
        elif line.strip():
            lines.append(line)
    msg = Message()
    start = raw_lines[0].strip()
    if start.upper().startswith("SIP/2.0 "):
        parts = start.split(" ", 2)
        if len(parts) < 2 or not parts[1].isdigit():
            raise SipError("bad status line %r" % start)
        msg.status = int(parts[1])
        msg.reason = parts[2] if len(parts) > 2 else ""
    else:
        parts = start.split()
        if len(parts) != 3 or not parts[2].upper().startswith("SIP/"):
            raise SipError("bad request line %r" % start)
        msg.method = parts[0].upper()
        msg.uri = parts[1]
    for line in lines:
        name, colon, value = line.partition(":")
        if not colon:
            continue
        name = name.strip().lower()
        name = COMPACT.get(name, name)
        msg.headers.append((name, value.strip()))
    length = msg.get("content-length")
    if length is not None and length.strip().isdigit():
        body = body[: int(length.strip())]
    msg.body = body
    return msg


def make_response(req, status, reason, to_tag=None, source=None):
    """A response to req: Vias, From, To (with to_tag), Call-ID and CSeq copied.

    The top Via gets received= and a filled-in rport (RFC 3581) from the
    datagram's source address.
    """
    resp = Message()
    resp.status = status
    resp.reason = reason
    for i, via in enumerate(req.get_all("via")):
        if i == 0 and source is not None:
            via = _stamp_via(via, source)
        resp.add("via", via)
    resp.add("from", req.get("from") or "")
    to = req.get("to") or ""
    if to_tag and status > 100:
        try:
            to = Address(to).with_tag(to_tag)
        except SipError:
            pass
    resp.add("to", to)
    resp.add("call-id", req.call_id)
    resp.add("cseq", req.get("cseq") or "")
    return resp


def _stamp_via(via_text, source):
    ip, port = source
    try:
        via = Via(via_text)
    except SipError:
        return via_text
    head = via_text.split(";", 1)[0]
    params = []
    seen_received = False
    for item in via_text.split(";")[1:]:
        key = item.split("=", 1)[0].strip().lower()
        if key == "rport":
            params.append("rport=%d" % port)
        elif key == "received":
            params.append("received=%s" % ip)
            seen_received = True
        else:
            params.append(item.strip())
    if not seen_received and (via.host != ip or "rport" in via.params):
        params.append("received=%s" % ip)
    return ";".join([head] + params)


def build_request(method, uri, headers, body=b""):
    msg = Message()
    msg.method = method
    msg.uri = uri
    for k, v in headers:
        msg.add(k, v)
    msg.body = body
    return msg
