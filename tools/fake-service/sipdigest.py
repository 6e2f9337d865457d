"""HTTP Digest authentication for SIP (RFC 2617 / RFC 3261 22), MD5 only."""

import hashlib
import re
import secrets
import threading

_PARAM = re.compile(r'\s*([A-Za-z0-9_-]+)\s*=\s*("(?:[^"\\]|\\.)*"|[^,\s]*)\s*,?')


def md5_hex(text):
    if isinstance(text, str):
        text = text.encode("utf-8")
    return hashlib.md5(text).hexdigest()


def parse_authorization(value):
    """'Digest a="b", c=d' -> {'a': 'b', 'c': 'd'} or None when not Digest."""
    if not value:
        return None
    scheme, _, rest = value.strip().partition(" ")
    if scheme.lower() != "digest":
        return None
    params = {}
    for m in _PARAM.finditer(rest):
        v = m.group(2)
        if v.startswith('"') and v.endswith('"') and len(v) >= 2:
            v = v[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        params[m.group(1).lower()] = v
    return params


def expected_response(params, method, password):
    ha1 = md5_hex("%s:%s:%s" % (params.get("username", ""), params.get("realm", ""), password))
    if (params.get("algorithm") or "MD5").upper() == "MD5-SESS":
        ha1 = md5_hex("%s:%s:%s" % (ha1, params.get("nonce", ""), params.get("cnonce", "")))
    ha2 = md5_hex("%s:%s" % (method, params.get("uri", "")))
    qop = params.get("qop")
    if qop:
        return md5_hex("%s:%s:%s:%s:%s:%s" % (
            ha1, params.get("nonce", ""), params.get("nc", ""),
            params.get("cnonce", ""), qop, ha2))
    return md5_hex("%s:%s:%s" % (ha1, params.get("nonce", ""), ha2))


class Authenticator:
    """Issues nonces and checks credentials.

    check() returns "ok", "challenge" (no or stale credentials: send 401/407)
    or "forbidden" (credentials given but wrong: send 403).
    """

    def __init__(self, realm, qop=True):
        self.realm = realm
        self.qop = qop
        self._nonces = set()
        self._lock = threading.Lock()

    def challenge(self, stale=False):
        nonce = secrets.token_hex(16)
        with self._lock:
            self._nonces.add(nonce)
        text = 'Digest realm="%s", nonce="%s", algorithm=MD5' % (self.realm, nonce)
        if self.qop:
            text += ', qop="auth"'
        if stale:
            text += ", stale=true"
        return text

    def check(self, header_value, method, password_of):
        params = parse_authorization(header_value)
        if not params or "response" not in params:
            return "challenge", None
        with self._lock:
            known = params.get("nonce") in self._nonces
        if not known:
            return "stale", params.get("username")
        user = params.get("username", "")
        password = password_of(user)
        if password is None:
            return "forbidden", user
        if params.get("response", "").lower() != expected_response(params, method, password):
            return "forbidden", user
        return "ok", user
