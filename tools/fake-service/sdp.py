"""Just enough SDP (RFC 4566) to answer and make one audio offer."""

import re

STATIC_NAMES = {0: "PCMU/8000", 8: "PCMA/8000", 3: "GSM/8000", 9: "G722/8000", 18: "G729/8000"}
MIRROR = {"sendonly": "recvonly", "recvonly": "sendonly", "inactive": "inactive", "sendrecv": "sendrecv"}


class Media:
    def __init__(self):
        self.ip = None
        self.port = 0
        self.payloads = []
        self.rtpmap = {}
        self.direction = "sendrecv"

    def name_of(self, pt):
        return (self.rtpmap.get(pt) or STATIC_NAMES.get(pt, "")).upper()

    def find(self, name):
        """The payload type whose encoding name/rate is name, or None."""
        for pt in self.payloads:
            if self.name_of(pt).startswith(name.upper()):
                return pt
        return None

    @property
    def remote(self):
        if not self.ip or not self.port:
            return None
        return self.ip, self.port


def parse(body):
    """The first audio stream of an SDP body, or None."""
    if not body:
        return None
    text = body.decode("utf-8", errors="replace") if isinstance(body, bytes) else body
    session_ip, media, direction = None, None, "sendrecv"
    for line in re.split(r"\r?\n", text):
        line = line.strip()
        if len(line) < 2 or line[1] != "=":
            continue
        kind, value = line[0], line[2:]
        if kind == "m":
            if media is not None and media.port:
                break               # only the first audio stream matters
            parts = value.split()
            if parts and parts[0] == "audio" and len(parts) >= 3:
                media = Media()
                media.port = int(parts[1]) if parts[1].isdigit() else 0
                media.payloads = [int(p) for p in parts[3:] if p.isdigit()]
                media.ip = session_ip
                media.direction = direction
        elif kind == "c":
            parts = value.split()
            if len(parts) >= 3:
                if media is None:
                    session_ip = parts[2].split("/")[0]
                else:
                    media.ip = parts[2].split("/")[0]
        elif kind == "a":
            attr, _, rest = value.partition(":")
            if attr in MIRROR:
                if media is None:
                    direction = attr
                else:
                    media.direction = attr
            elif attr == "rtpmap" and media is not None:
                pt, _, name = rest.partition(" ")
                if pt.isdigit():
                    media.rtpmap[int(pt)] = name.strip()
    return media


def choose(offer):
    """(pt, name, event pt or None) for our answer: PCMA before PCMU."""
    for name in ("PCMA/8000", "PCMU/8000"):
        pt = offer.find(name)
        if pt is not None:
            return pt, name.split("/")[0], offer.find("telephone-event/8000")
    return None


def build(session_id, version, port, codecs, event_pt, direction="sendrecv"):
    """codecs: [(pt, 'PCMA/8000'), ...]."""
    pts = [str(pt) for pt, _ in codecs] + ([str(event_pt)] if event_pt is not None else [])
    lines = [
        "v=0",
        "o=fake %d %d IN IP4 127.0.0.1" % (session_id, version),
        "s=fake-service",
        "c=IN IP4 127.0.0.1",
        "t=0 0",
        "m=audio %d RTP/AVP %s" % (port, " ".join(pts)),
    ]
    for pt, name in codecs:
        lines.append("a=rtpmap:%d %s" % (pt, name))
    if event_pt is not None:
        lines.append("a=rtpmap:%d telephone-event/8000" % event_pt)
        lines.append("a=fmtp:%d 0-15" % event_pt)
    lines.append("a=ptime:20")
    lines.append("a=" + direction)
    return ("\r\n".join(lines) + "\r\n").encode("ascii")
