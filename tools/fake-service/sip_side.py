"""The SIP side of the fake service: registrar, control user, call peer."""

import base64
import collections
import random
import re
import secrets
import socket
import threading
import time

import account_forms
import rtp
import sdp
import service_calls
import sipdigest
import sipmsg
from state import CONTROL_USER

SERVER_HEADER = "fake-service"
ALLOW = "INVITE, ACK, CANCEL, BYE, OPTIONS, MESSAGE, INFO, UPDATE, NOTIFY, PRACK, REFER"
T1, T2 = 0.5, 4.0
TX_KEEP = 4000

REASONS = {
    100: "Trying", 180: "Ringing", 183: "Session Progress", 200: "OK", 202: "Accepted",
    401: "Unauthorized", 403: "Forbidden", 404: "Not Found", 405: "Method Not Allowed",
    407: "Proxy Authentication Required", 480: "Temporarily Unavailable",
    481: "Call/Transaction Does Not Exist", 486: "Busy Here", 487: "Request Terminated",
    488: "Not Acceptable Here", 489: "Bad Event", 500: "Server Internal Error",
    603: "Decline",
}

OUTCOME_BY_STATUS = {486: "busy", 600: "busy", 404: "unknown", 487: "cancelled", 603: "declined"}


class ServerTx:
    __slots__ = ("last", "dest", "final", "to_tag", "request", "call")

    def __init__(self, request, dest):
        self.request = request
        self.dest = dest
        self.last = None
        self.final = False
        self.to_tag = sipmsg.new_tag()
        self.call = None


class ClientTx:
    __slots__ = ("branch", "method", "data", "dest", "on_response", "interval",
                 "deadline", "provisional", "final", "sends")

    def __init__(self, branch, method, data, dest, on_response):
        self.branch = branch
        self.method = method
        self.data = data
        self.dest = dest
        self.on_response = on_response
        self.interval = T1
        self.deadline = time.monotonic() + 64 * T1
        self.provisional = False
        self.final = False
        self.sends = 1


class Call:
    """One call, either placed by the client ("outgoing": the client called a
    number) or placed by the service to the client ("incoming")."""

    def __init__(self, state, direction, number, user):
        self.id = state.next_id()
        self.direction = direction
        self.number = number
        self.user = user
        self.display_name = ""
        self.action = None
        self.rtp_mode = "echo"
        self.state = "calling"
        self.outcome = None
        self.final_status = None
        self.responses = []
        self.codec = None
        self.pt = None
        self.event_pt = None
        self.stream = None
        self.dtmf = []
        self.dtmf_rfc2833 = []
        self.dtmf_info = []
        self.ended_by = None
        self.started = time.time()
        # The monotonic clock (CLOCK_MONOTONIC, as a benchmark beside it reads):
        # when the client's INVITE and its ACK came.
        self.invited_at = time.monotonic()
        self.acked_at = None
        self.answered = None
        self.ended = None
        self.reinvites = 0
        # dialog
        self.sip_call_id = None
        self.local_tag = sipmsg.new_tag()
        self.local_uri = None       # our side's address header text (without tag)
        self.remote_uri = None      # the client's address header text (with its tag)
        self.remote_target = None   # the client's Contact URI
        self.dest = None            # the client's address (ip, port)
        self.local_cseq = random.randint(1, 5000)
        self.remote_sdp = None
        self.local_sdp = None
        self.sdp_version = 1
        self.session_id = random.randint(1, 1 << 30)
        self.acked = False
        self.invite = None          # the INVITE we sent (incoming calls)
        self.invite_tx = None       # the server transaction of the client's INVITE
        self.cancel_pending = False
        self.bye_pending = False
        self.timers = []
        self._rx = 0                # media counters kept after the stream closes
        self._tx = 0
        self._pacing = (0.0, 0)     # the tone's pacing, kept likewise
        self._heard = b""
        self.tone_hz = 440

    def heard(self):
        """What the call received so far, 16-bit PCM at 8 kHz."""
        return bytes(self.stream.heard) if self.stream else self._heard

    def add_digit(self, digit, how):
        self.dtmf.append(digit)
        (self.dtmf_rfc2833 if how == "rfc2833" else self.dtmf_info).append(digit)

    def to_json(self):
        rx, tx = self.stream.counts() if self.stream else (self._rx, self._tx)
        late_ms, late_count = self.stream.pacing() if self.stream else self._pacing
        return {
            "id": self.id, "direction": self.direction, "number": self.number,
            "user": self.user, "display_name": self.display_name, "action": self.action,
            "rtp": self.rtp_mode, "state": self.state, "outcome": self.outcome,
            "final_status": self.final_status, "responses": list(self.responses),
            "codec": self.codec, "payload_type": self.pt,
            "telephone_event": self.event_pt is not None,
            "rtp_received": rx, "rtp_sent": tx,
            "rtp_sent_late_max_ms": late_ms, "rtp_sent_late": late_count,
            "dtmf": "".join(self.dtmf), "dtmf_rfc2833": "".join(self.dtmf_rfc2833),
            "dtmf_info": "".join(self.dtmf_info), "ended_by": self.ended_by,
            "started": self.started, "answered": self.answered, "ended": self.ended,
            "reinvites": self.reinvites, "sip_call_id": self.sip_call_id,
            "invited_monotonic": self.invited_at, "acked_monotonic": self.acked_at,
            "remote_target": self.remote_target,
        }



def _dtmf_from_info(msg):
    ctype = msg.content_type.lower()
    text = msg.body.decode("utf-8", errors="replace")
    if "dtmf-relay" in ctype:
        m = re.search(r"Signal\s*=\s*([0-9A-Da-d*#])", text)
        return m.group(1).upper() if m else None
    if "application/dtmf" in ctype:
        text = text.strip()
        if text.isdigit() and len(text) <= 2 and int(text) < len(rtp.EVENT_DIGITS):
            return rtp.EVENT_DIGITS[int(text)]
        return text[:1].upper() if text[:1] and text[:1] in "0123456789*#ABCDabcd" else None
    return None


def _cpim_payload(body):
    """The content inside a message/cpim wrapper (RFC 3862)."""
    parts = re.split(rb"\r?\n\r?\n", body, maxsplit=2)
    return parts[2] if len(parts) == 3 else body


class SipService:
    def __init__(self, state, port, scheduler):
        self.state = state
        self.lock = state.lock
        self.sched = scheduler
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]
        state.sip_port = self.port
        self.media = rtp.MediaEngine()
        self.auth = sipdigest.Authenticator(state.realm, state.qop)
        self.server_tx = collections.OrderedDict()
        self.client_tx = collections.OrderedDict()
        self.dialogs = {}
        # The name the service goes by in its own headers (From, To, Via,
        # Contact): the host the login answer names, as a real server's do.
        self.host = "%s:%d" % (state.server_host, self.port)
        self.service_calls = service_calls.ServiceCalls(state, scheduler, self._send_reply, self.lock)
        self._thread = threading.Thread(target=self._run, name="sip", daemon=True)
        self._stopping = False

    def start(self):
        self._thread.start()

    def stop(self):
        self._stopping = True
        try:
            self.sock.sendto(b"", ("127.0.0.1", self.port))
        except OSError:
            pass
        self._thread.join(2)
        self.media.stop()
        self.sock.close()

    # -- transport
    def _run(self):
        while not self._stopping:
            try:
                data, src = self.sock.recvfrom(65535)
            except OSError:
                if self._stopping:
                    return
                continue
            if self._stopping:
                return
            if not data.strip():
                continue            # keep-alive CRLF
            try:
                msg = sipmsg.parse(data)
            except (sipmsg.SipError, ValueError) as exc:
                self.state.log("sip: unparsable datagram from %s:%d: %s" % (src[0], src[1], exc))
                continue
            with self.lock:
                try:
                    if msg.is_request:
                        self._on_request(msg, src)
                    else:
                        self._on_response(msg, src)
                except (sipmsg.SipError, ValueError) as exc:
                    self.state.log("sip: bad %s from %s:%d: %s" % (msg.first_line(), src[0], src[1], exc))
                    if msg.is_request and msg.method != "ACK":
                        self._reply_plain(msg, src, 400, "Bad Request")

    def _send(self, data, dest):
        try:
            self.sock.sendto(data, dest)
        except OSError as exc:
            self.state.log("sip: send to %s failed: %s" % (dest, exc))

    def _reply_plain(self, req, src, status, reason):
        try:
            resp = sipmsg.make_response(req, status, reason, sipmsg.new_tag(), src)
            self._send(resp.to_bytes(), src)
        except sipmsg.SipError:
            pass

    # -- server transactions
    @staticmethod
    def _tx_key(msg, method=None):
        via = msg.top_via
        branch = via.branch
        if not branch.startswith(sipmsg.MAGIC):
            from_tag = msg.from_.tag or ""
            branch = "%s|%s|%d|%s:%s" % (msg.call_id, from_tag, msg.cseq[0], via.host, via.port)
        return branch, method or msg.method

    def respond(self, tx, status, headers=(), body=b"", reason=None, to_tag=None):
        req = tx.request
        resp = sipmsg.make_response(req, status, reason or REASONS.get(status, "Unknown"),
                                    to_tag or tx.to_tag, tx.dest)
        resp.add("server", SERVER_HEADER)
        for k, v in headers:
            resp.add(k, v)
        if body:
            resp.body = body
        data = resp.to_bytes()
        tx.last = data
        if status >= 200:
            tx.final = True
        self._send(data, tx.dest)
        self.state.log("sip: -> %d %s for %s" % (status, resp.reason, req.method))
        return data

    def _on_request(self, msg, src):
        to, frm = msg.to, msg.from_
        key = self._tx_key(msg)
        retrans = key in self.server_tx
        self.state.requests.append({
            "seq": self.state.next_id(), "time": time.time(), "method": msg.method,
            "uri": msg.uri, "from": msg.get("from"), "to": msg.get("to"),
            "from_user": frm.user, "to_user": to.user, "call_id": msg.call_id,
            "cseq": msg.get("cseq"), "user_agent": msg.get("user-agent"),
            "contact": msg.get("contact"), "supported": msg.get("supported"),
            "source": "%s:%d" % src, "retransmission": retrans,
        })
        self.state.log("sip: <- %s from %s:%d%s" % (msg.first_line(), src[0], src[1],
                                                    " (again)" if retrans else ""))
        if msg.method == "ACK":
            self._on_ack(msg, src)
            return
        if retrans:
            tx = self.server_tx[key]
            if tx.last is not None:
                self._send(tx.last, src)
            return
        tx = ServerTx(msg, src)
        self.server_tx[key] = tx
        while len(self.server_tx) > TX_KEEP:
            self.server_tx.popitem(last=False)
        if not self._routes_here(msg):
            # A routing proxy sends a request on to the host and port its
            # Request-URI names: one that names another port is not for this
            # server, and nothing listens there.
            self.state.log("sip: %s is not this server (%s)" % (msg.uri, self.host))
            self.respond(tx, 404)
            return
        handler = {
            "REGISTER": self._on_register, "MESSAGE": self._on_message,
            "OPTIONS": self._on_options, "INVITE": self._on_invite, "BYE": self._on_bye,
            "CANCEL": self._on_cancel, "INFO": self._on_info, "UPDATE": self._on_update,
            "PRACK": self._ok, "NOTIFY": self._ok, "PUBLISH": self._on_publish,
            "SUBSCRIBE": lambda m, t: self.respond(t, 489),
        }.get(msg.method)
        if handler is None:
            self.respond(tx, 405, [("allow", ALLOW)])
        else:
            handler(msg, tx)

    def _ok(self, msg, tx):
        self.respond(tx, 200)

    def _routes_here(self, msg):
        """True when the Request-URI names this server: its host (the name
        the login gives, or the address it listens on) and its own port,
        5060 when the URI names none."""
        try:
            uri = msg.request_uri
        except sipmsg.SipError:
            return False
        host = (uri.params.get("maddr") or uri.host).strip("[]").lower()
        return host in (self.state.server_host.lower(), "127.0.0.1") and (uri.port or 5060) == self.port

    def _on_options(self, msg, tx):
        self.respond(tx, 200, [("allow", ALLOW), ("accept", "application/sdp, text/plain"),
                               ("contact", "<sip:%s>" % self.host)])

    def _on_publish(self, msg, tx):
        self.respond(tx, 200, [("sip-etag", sipmsg.new_tag()), ("expires", "3600")])

    def _authenticate(self, msg, tx, code):
        """0 when msg carries valid credentials; otherwise answers it and
        returns the status sent (the challenge code or 403)."""
        header = "authorization" if code == 401 else "proxy-authorization"
        result, _user = self.auth.check(msg.get(header) or msg.get("authorization")
                                        or msg.get("proxy-authorization"),
                                        msg.method, self.state.sip_passwords.get)
        if result == "ok":
            return 0
        if result == "forbidden":
            self.respond(tx, 403)
            return 403
        challenge = "www-authenticate" if code == 401 else "proxy-authenticate"
        self.respond(tx, code, [(challenge, self.auth.challenge(stale=(result == "stale")))])
        return code

    # -- registrar
    def _on_register(self, msg, tx):
        user = msg.to.user
        regs = self.state.registrations
        reg = regs.setdefault(user, {
            "user": user, "contact": None, "source": None, "count": 0, "last_status": None,
            "registered": False, "expires": 0, "user_agent": None, "time": None,
        })
        reg["count"] += 1
        reg["user_agent"] = msg.get("user-agent")
        refused = self._authenticate(msg, tx, 401)
        if refused:
            reg["last_status"] = refused
            return
        contacts = msg.get_all("contact")
        header_expires = msg.get("expires")
        default_expires = int(header_expires) if header_expires and header_expires.strip().isdigit() else 3600
        headers = []
        granted = default_expires
        if contacts and contacts[0].strip() == "*":
            granted = 0
        elif contacts:
            first = sipmsg.Address(contacts[0])
            raw_expires = first.params.get("expires")
            granted = int(raw_expires) if raw_expires and raw_expires.isdigit() else default_expires
            if self.state.max_expires is not None and granted > 0:
                granted = min(granted, int(self.state.max_expires))
            if granted > 0:
                reg.update(contact=str(first.uri), contact_header=contacts[0],
                           source="%s:%d" % tx.dest, registered=True, expires=granted,
                           time=time.time())
                reg["_dest"] = tx.dest
                plain = re.sub(r";\s*expires=[^;]*", "", contacts[0], flags=re.I)
                headers.append(("contact", "%s;expires=%d%s" % (plain, granted,
                                                               self._grant_gruu(msg, first, reg))))
        else:
            # A query for the bindings: answer with what we hold.
            if reg["registered"]:
                headers.append(("contact", "<%s>;expires=%d" % (reg["contact"], reg["expires"])))
            granted = reg["expires"] if reg["registered"] else 0
        if contacts and granted == 0:
            reg.update(registered=False, expires=0)
        headers.append(("expires", str(granted)))
        headers.append(("date", time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime())))
        self.respond(tx, 200, headers)
        reg["last_status"] = 200

    @staticmethod
    def _grant_gruu(msg, contact, reg):
        """The GRUU parameters of the 200's Contact (RFC 5627): granted, as
        common registrars do, when the REGISTER says it supports GRUU and
        names its instance. The public GRUU is the address of record with
        the instance, so it names the domain and no port."""
        instance = contact.params.get("+sip.instance")
        supported = {t.strip().lower() for t in msg.get_all("supported")}
        if not instance or "gruu" not in supported:
            reg.pop("pub_gruu", None)
            reg.pop("temp_gruu", None)
            return ""
        domain = msg.to.uri.host
        reg["pub_gruu"] = "sip:%s@%s;gr=%s" % (reg["user"], domain, instance.strip("<>"))
        reg["temp_gruu"] = "sip:tgruu.%s@%s;gr" % (secrets.token_hex(6), domain)
        return ';pub-gruu="%s";temp-gruu="%s"' % (reg["pub_gruu"], reg["temp_gruu"])

    def dialog_dest(self, call):
        """Where a request inside call's dialog goes: the host and port of the
        client's Contact, 5060 when it names no port, as a far end without a
        proxy in the dialog's path sends it. None when that host is not on
        this machine's loopback: nothing leaves the machine."""
        try:
            uri = sipmsg.Uri(call.remote_target)
            host = (uri.params.get("maddr") or uri.host).strip("[]")
            port = uri.port or 5060
            address = socket.getaddrinfo(host, port, socket.AF_INET, socket.SOCK_DGRAM)[0][4]
        except (sipmsg.SipError, OSError, IndexError):
            return None
        if not address[0].startswith("127."):
            self.state.log("sip: %s is not on loopback; not sent" % call.remote_target)
            return None
        return address

    def client_address(self, user):
        """(Request-URI, address) of a registered client, or None."""
        reg = self.state.registrations.get(user)
        if not reg or not reg.get("registered"):
            return None
        return reg["contact"], reg["_dest"]

    # -- control user and MESSAGE
    def _on_message(self, msg, tx):
        try:
            to_user = msg.request_uri.user
        except sipmsg.SipError:
            to_user = msg.to.user
        if to_user == CONTROL_USER and self.state.challenge_messages in (401, 407):
            if self._authenticate(msg, tx, self.state.challenge_messages):
                return
        body = msg.body
        ctype = msg.content_type
        payload = _cpim_payload(body) if ctype.lower().startswith("message/cpim") else body
        record = {
            "seq": self.state.next_id(), "time": time.time(), "from_user": msg.from_.user,
            "from": msg.get("from"), "to_user": to_user, "content_type": ctype,
            "body_b64": base64.b64encode(payload).decode("ascii"),
            "body": payload.decode("utf-8", errors="replace"),
            "raw_b64": base64.b64encode(body).decode("ascii"),
            "source": "%s:%d" % tx.dest, "user_agent": msg.get("user-agent"),
        }
        self.state.messages.append(record)
        if to_user != CONTROL_USER:
            self.respond(tx, 404)
            return
        self.respond(tx, 200)
        if ctype.lower().startswith(("text/", "message/cpim")) or not ctype:
            self._answer_command(payload, msg.from_.user, tx.dest)

    def _answer_command(self, payload, from_user, src):
        fields = payload.split(b",")
        word = fields[0].strip().decode("latin-1")
        script = self.state.replies.get(word)
        if script is not None:
            if script.get("times") is not None:
                script["times"] -= 1
                if script["times"] <= 0:
                    self.state.replies.pop(word, None)
            delay = script.get("delay_ms", 0) / 1000.0
            step = script.get("interval_ms", 0) / 1000.0
            for i, body in enumerate(script.get("bodies", [])):
                data = _substitute(body, fields, from_user)
                self.sched.call_later(delay + i * step, self._locked(
                    lambda d=data: self._send_reply(from_user, d, src)))
            return
        if self.service_calls.handle(word, fields, from_user, src):
            return
        answers = {"getaddr": account_forms.addr_reply,
                   "getuserinfo": account_forms.userinfo_reply,
                   "setbindphone": account_forms.setbindphone_reply}
        if word in answers:
            reply = answers[word](self.state, fields, from_user)
            if reply is not None:
                self.sched.call_later(0, self._locked(
                    lambda: self._send_reply(from_user, reply, src)))
            return
        if word == "ping":
            reported = self.state.ping_reported_ms
            ms = self.state.ping_delay_ms if reported is None else int(reported)
            self.sched.call_later(self.state.ping_delay_ms / 1000.0, self._locked(
                lambda: self._send_reply(from_user, b"ping,%d" % ms, src)))

    def _locked(self, fn):
        def run():
            with self.lock:
                fn()
        return run

    def _send_reply(self, user, body, src):
        target = self.client_address(user)
        if target is None:
            target = ("sip:%s@%s:%d" % (user, src[0], src[1]), src)
        self.send_message(user, body, CONTROL_USER, target=target)

    def send_message(self, to_user, body, from_user=CONTROL_USER, from_host=None,
                     content_type="text/plain", target=None, line_end=None,
                     source_host=None, via=None, on_answer=None):
        """Sends a MESSAGE to a registered client; returns its record or None.

        The body ends with the service's line end unless line_end says
        otherwise (b"" sends it as given). source_host and via forge where it
        comes from, as a hostile host would: the datagram leaves from
        source_host (another loopback address) and its top Via is via as
        given ("{port}" stands for the sending socket's port; "" writes no
        Via). A forgery is sent once, outside any transaction."""
        if target is None:
            target = self.client_address(to_user)
            if target is None:
                return None
        uri, dest = target
        end = self.state.body_line_end if line_end is None else line_end
        if end and not body.endswith(end):
            body += end
        record = {
            "id": self.state.next_id(), "time": time.time(), "to_user": to_user,
            "from_user": from_user, "body_b64": base64.b64encode(body).decode("ascii"),
            "body": body.decode("utf-8", errors="replace"), "status": None,
            "forged": source_host is not None or via is not None,
        }
        self.state.sent_messages.append(record)
        from_text = "<sip:%s@%s>;tag=%s" % (from_user, from_host or self.host, sipmsg.new_tag())
        headers = [
            ("from", from_text), ("to", "<sip:%s@%s>" % (to_user, self.host)),
            ("call-id", sipmsg.new_call_id()), ("cseq", "%d MESSAGE" % random.randint(1, 9999)),
            ("max-forwards", "70"), ("user-agent", SERVER_HEADER),
            ("content-type", content_type),
        ]
        req = sipmsg.build_request("MESSAGE", uri, headers, body)
        if record["forged"]:
            self._send_forged(req, dest, source_host, via)
            return record

        def on_response(resp):
            if resp is None:
                record["status"] = 408
            elif resp.status >= 200:
                record["status"] = resp.status
                record["_answered"] = time.monotonic()
            else:
                return
            if on_answer is not None:
                on_answer(record["status"])
        record["_sent"] = time.monotonic()
        record["_tx"] = self.send_request(req, dest, on_response)
        return record

    def send_burst(self, to_user, bodies, window):
        """Sends bodies as MESSAGEs to a registered client as fast as it takes
        them: at most window unanswered at a time, the next one as soon as one
        is answered. Returns the burst's record (its times on the monotonic
        clock), or None when the user is not registered."""
        target = self.client_address(to_user)
        if target is None:
            return None
        burst = {"id": self.state.next_id(), "count": len(bodies), "sent": 0, "answered": 0,
                 "ok": 0, "first_sent": None, "last_answered": None}
        waiting = collections.deque(bodies)

        def send_next():
            if not waiting:
                return
            body = waiting.popleft()
            if burst["first_sent"] is None:
                burst["first_sent"] = time.monotonic()
            burst["sent"] += 1
            self.send_message(to_user, body, target=target, on_answer=answered)

        def answered(status):
            burst["answered"] += 1
            burst["ok"] += status == 200
            burst["last_answered"] = time.monotonic()
            send_next()

        self.state.bursts[burst["id"]] = burst
        for _ in range(min(max(1, window), len(bodies))):
            send_next()
        return burst

    def send_stream(self, to_user, bodies, rate, target=None):
        """Sends bodies as MESSAGEs at a steady rate (per second), whether or
        not the client keeps up, as a service pushing reports does: each one
        leaves at its due time and is retransmitted until answered or timed
        out (64 x T1). target ("ip:port") sends to an agent that did not
        register. Returns the stream's record, or None when there is nobody
        to send to."""
        if target is not None:
            host, _, port = target.rpartition(":")
            target = ("sip:%s@%s:%s" % (to_user, host, port), (host, int(port)))
        else:
            target = self.client_address(to_user)
        if target is None:
            return None
        stream = {"id": self.state.next_id(), "count": len(bodies), "rate": rate,
                  "_records": [], "_start": time.monotonic() + 0.05}

        def send(body):
            stream["_records"].append(self.send_message(to_user, body, target=target))

        self.state.streams[stream["id"]] = stream
        for i, body in enumerate(bodies):
            self.sched.call_later(stream["_start"] + i / float(rate) - time.monotonic(),
                                  self._locked(lambda b=body: send(b)))
        return stream

    @staticmethod
    def stream_summary(stream):
        """What became of a stream: how many were answered and how fast,
        how many needed a retransmission and how many were never answered
        (their transaction timed out); latencies from the first send to the
        answer, on the monotonic clock."""
        records = stream["_records"]
        answered = [r for r in records if r["status"] is not None and r["status"] != 408]
        latencies = sorted(r["_answered"] - r["_sent"] for r in answered if "_answered" in r)
        slowest = max((r for r in answered if "_answered" in r), key=lambda r: r["_answered"] - r["_sent"],
                      default=None)

        def percentile(share):
            if not latencies:
                return None
            return latencies[min(len(latencies) - 1, max(0, int(len(latencies) * share + 0.999999) - 1))]
        done = len(records) == stream["count"] and all(r["status"] is not None for r in records)
        return {
            "id": stream["id"], "count": stream["count"], "rate": stream["rate"], "sent": len(records),
            "answered": len(answered), "ok": sum(r["status"] == 200 for r in answered),
            "never_answered": sum(r["status"] == 408 for r in records),
            "retransmitted": sum(r["_tx"].sends > 1 for r in records if r.get("_tx") is not None),
            "done": done, "p50": percentile(0.50), "p99": percentile(0.99),
            "max": latencies[-1] if latencies else None,
            "slowest_sent": slowest["_sent"] if slowest else None,
            "first_sent": records[0]["_sent"] if records else None,
            "last_answered": max((r["_answered"] for r in answered if "_answered" in r), default=None),
        }

    def _send_forged(self, req, dest, source_host, via):
        sock = self.sock
        if source_host is not None:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((source_host, 0))
        try:
            sent_by = "%s:%d" % sock.getsockname()
            if via is None:
                via = "SIP/2.0/UDP %s;branch=%s;rport" % (sent_by, sipmsg.new_branch())
            via = via.replace("{port}", str(sock.getsockname()[1]))
            if via:
                if "branch=" not in via:
                    via += ";branch=" + sipmsg.new_branch()
                req.headers.insert(0, ("via", via))
            sock.sendto(req.to_bytes(), dest)
            self.state.log("sip: -> %s from %s (forged)" % (req.first_line(), sent_by))
        finally:
            if sock is not self.sock:
                sock.close()

    # -- client transactions
    def send_request(self, req, dest, on_response):
        """Sends req, retransmitting it until answered. A request that
        already has a Via (a CANCEL) keeps it."""
        if req.get("via") is None:
            req.headers.insert(0, ("via", "SIP/2.0/UDP %s;branch=%s;rport" % (self.host, sipmsg.new_branch())))
        if req.get("max-forwards") is None:
            req.add("max-forwards", "70")
        branch = req.top_via.branch
        data = req.to_bytes()
        tx = ClientTx(branch, req.method, data, dest, on_response)
        self.client_tx[(branch, req.method)] = tx
        while len(self.client_tx) > TX_KEEP:
            self.client_tx.popitem(last=False)
        self._send(data, dest)
        self.state.log("sip: -> %s" % req.first_line())
        self.sched.call_later(T1, self._locked(lambda: self._retransmit(tx)))
        return tx

    def _retransmit(self, tx):
        if tx.final or (tx.method == "INVITE" and tx.provisional):
            return
        if time.monotonic() > tx.deadline:
            tx.final = True
            tx.on_response(None)
            return
        self._send(tx.data, tx.dest)
        tx.sends += 1
        tx.interval = min(tx.interval * 2, T2)
        self.sched.call_later(tx.interval, self._locked(lambda: self._retransmit(tx)))

    def _on_response(self, msg, src):
        try:
            branch = msg.top_via.branch
        except sipmsg.SipError:
            return
        tx = self.client_tx.get((branch, msg.cseq[1]))
        self.state.log("sip: <- %d %s (%s)" % (msg.status, msg.reason, msg.cseq[1]))
        if tx is None:
            return
        if msg.status < 200:
            tx.provisional = True
        elif tx.final and not (200 <= msg.status < 300 and tx.method == "INVITE"):
            return                  # a retransmitted final answer; already handled
        else:
            tx.final = True
        tx.on_response(msg)

    # -- calls the client places
    def _on_invite(self, msg, tx):
        to_tag = msg.to.tag
        if to_tag is not None:
            self._on_reinvite(msg, tx, to_tag)
            return
        if self.state.challenge_invites in (401, 407):
            if self._authenticate(msg, tx, self.state.challenge_invites):
                return
        number = msg.request_uri.user
        call = Call(self.state, "outgoing", number, msg.from_.user)
        behaviour = self.state.behaviour(number)
        call.action = behaviour.get("action", "answer")
        call.rtp_mode = behaviour.get("rtp", "echo")
        call.tone_hz = int(behaviour.get("tone_hz", 440))
        call.sip_call_id = msg.call_id
        call.remote_uri = msg.get("from")
        call.local_uri = msg.get("to")
        contact = msg.contact
        call.remote_target = str(contact.uri) if contact and contact.uri else str(msg.from_.uri)
        call.dest = tx.dest
        call.invite_tx = tx
        tx.call = call
        tx.to_tag = call.local_tag
        self.state.calls.append(call)
        self.dialogs[(call.sip_call_id, call.local_tag)] = call
        self.respond(tx, 100)

        offer = sdp.parse(msg.body)
        if offer is not None:
            chosen = sdp.choose(offer)
            if chosen is None:
                self._fail_call(call, 488)
                return
            call.pt, call.codec, call.event_pt = chosen
            call.remote_sdp = offer
        else:
            # No offer: we offer in the 200 and take the answer from the ACK.
            call.pt, call.codec, call.event_pt = 8, "PCMA", 101

        action = call.action
        fixed = {"busy": 486, "unknown": 404, "reject": int(behaviour.get("status", 603))}
        if action in fixed:
            self._fail_call(call, fixed[action])
            return
        self.respond(tx, 180, self._contact_header(call))
        call.state = "ringing"
        if action == "ring":
            return
        if action == "answer_after":
            self._later(call, behaviour.get("ms", 2000), lambda: self._answer(call))
            return
        self._answer(call)
        if action == "hangup_after":
            self._later(call, behaviour.get("ms", 2000), lambda: self.hangup(call.id))

    def _later(self, call, ms, fn):
        call.timers.append(self.sched.call_later(ms / 1000.0, self._locked(fn)))

    def _contact_header(self, call):
        return [("contact", "<sip:%s@%s>" % (call.number, self.host))]

    def _fail_call(self, call, status):
        self.respond(call.invite_tx, status)
        call.final_status = status
        call.outcome = OUTCOME_BY_STATUS.get(status, "rejected")
        self._end(call, None)

    def _make_stream(self, call):
        call.stream = self.media.create(call.rtp_mode, call.pt, call.event_pt,
                                        lambda d: call.add_digit(d, "rfc2833"), call.tone_hz)

    def _local_sdp(self, call):
        direction = sdp.MIRROR.get(call.remote_sdp.direction, "sendrecv") if call.remote_sdp else "sendrecv"
        codecs = [(call.pt, "%s/8000" % call.codec)]
        if call.remote_sdp is None and call.direction == "outgoing" and not call.answered:
            codecs = [(8, "PCMA/8000"), (0, "PCMU/8000")]
        body = sdp.build(call.session_id, call.sdp_version, call.stream.port, codecs,
                         call.event_pt, direction)
        if call.local_sdp is not None and body != call.local_sdp:
            call.sdp_version += 1
            body = sdp.build(call.session_id, call.sdp_version, call.stream.port, codecs,
                             call.event_pt, direction)
        call.local_sdp = body
        return body

    def _answer(self, call):
        if call.state not in ("calling", "ringing") or call.invite_tx.final:
            return
        self._make_stream(call)
        body = self._local_sdp(call)
        # The media side runs before the 200 leaves: the caller may send its
        # first packet as soon as it has the answer.
        call.stream.start_sending(call.remote_sdp.remote if call.remote_sdp else None)
        data = self.respond(call.invite_tx, 200,
                            self._contact_header(call) + [("allow", ALLOW), ("content-type", "application/sdp")],
                            body)
        call.state = "confirmed"
        call.outcome = "answered"
        call.final_status = 200
        call.answered = time.time()
        self._retransmit_2xx(call, data, T1)

    def _retransmit_2xx(self, call, data, interval, left=10):
        # Until the ACK comes (RFC 3261 13.3.1.4), T1 doubling up to T2.
        def again():
            if call.acked or call.state == "ended" or left <= 0:
                return
            self._send(data, call.dest)
            self._retransmit_2xx(call, data, min(interval * 2, T2), left - 1)
        self.sched.call_later(interval, self._locked(again))

    def _on_reinvite(self, msg, tx, to_tag):
        call = self.dialogs.get((msg.call_id, to_tag))
        if call is None or call.state == "ended":
            self.respond(tx, 481)
            return
        tx.call = call
        offer = sdp.parse(msg.body)
        if offer is not None:
            call.remote_sdp = offer
            if call.stream is not None:
                call.stream.set_remote(offer.remote)
        call.reinvites += 1
        call.acked = False
        data = self.respond(tx, 200, self._contact_header(call) + [("content-type", "application/sdp")],
                            self._local_sdp(call))
        self._retransmit_2xx(call, data, T1)

    def _on_ack(self, msg, src):
        call = self.dialogs.get((msg.call_id, msg.to.tag or ""))
        if call is None:
            return                  # the ACK of a failed INVITE: nothing to do
        if call.acked_at is None:
            call.acked_at = time.monotonic()
        call.acked = True
        answer = sdp.parse(msg.body)
        if answer is not None and call.stream is not None:
            call.remote_sdp = answer
            chosen = sdp.choose(answer)
            if chosen:
                call.pt, call.codec, call.event_pt = chosen
            call.stream.set_remote(answer.remote)

    def _on_bye(self, msg, tx):
        call = self.dialogs.get((msg.call_id, msg.to.tag or ""))
        if call is None:
            self.respond(tx, 481)
            return
        self.respond(tx, 200)
        if call.state != "ended":
            self._end(call, "client")

    def _on_cancel(self, msg, tx):
        invite_tx = self.server_tx.get(self._tx_key(msg, "INVITE"))
        if invite_tx is None:
            self.respond(tx, 481)
            return
        self.respond(tx, 200)
        call = invite_tx.call
        if not invite_tx.final:
            self.respond(invite_tx, 487)
            if call is not None:
                call.final_status = 487
                call.outcome = "cancelled"
                self._end(call, "client")

    def _on_info(self, msg, tx):
        call = self.dialogs.get((msg.call_id, msg.to.tag or ""))
        if call is None:
            self.respond(tx, 481)
            return
        digit = _dtmf_from_info(msg)
        if digit:
            call.add_digit(digit, "info")
        self.respond(tx, 200)

    def _on_update(self, msg, tx):
        call = self.dialogs.get((msg.call_id, msg.to.tag or ""))
        if call is None:
            self.respond(tx, 481)
            return
        offer = sdp.parse(msg.body)
        if offer is not None and call.stream is not None:
            call.remote_sdp = offer
            call.stream.set_remote(offer.remote)
            self.respond(tx, 200, [("content-type", "application/sdp")], self._local_sdp(call))
        else:
            self.respond(tx, 200)

    def _end(self, call, by):
        if call.state == "ended":
            return
        call.state = "ended"
        call.ended = time.time()
        call.ended_by = by
        for timer in call.timers:
            timer["cancelled"] = True
        if call.stream is not None:
            call._rx, call._tx = call.stream.counts()
            call._pacing = call.stream.pacing()
            call._heard = bytes(call.stream.heard)
            call.stream.close()
            call.stream = None

    def _dialog_request(self, call, method, body=b"", content_type=None):
        """A request inside call's dialog, sent to the client."""
        call.local_cseq += 1
        headers = [("from", sipmsg.Address(call.local_uri).with_tag(call.local_tag)), ("to", call.remote_uri), ("call-id", call.sip_call_id),
                   ("cseq", "%d %s" % (call.local_cseq, method)), ("user-agent", SERVER_HEADER)]
        if content_type:
            headers.append(("content-type", content_type))
        req = sipmsg.build_request(method, call.remote_target, headers, body)
        dest = self.dialog_dest(call)
        if dest is not None:
            self.send_request(req, dest, lambda resp: None)

    def hangup(self, call_id):
        """The service hangs up a call; False when there is no such live call."""
        call = next((c for c in self.state.calls if c.id == call_id), None)
        if call is None or call.state == "ended":
            return False
        if call.direction == "outgoing":
            if call.state == "confirmed":
                self._dialog_request(call, "BYE")
                self._end(call, "service")
            else:
                self._fail_call(call, 480)
                call.ended_by = "service"
            return True
        if call.state == "confirmed":
            self._dialog_request(call, "BYE")
            self._end(call, "service")
        elif call.final_status is None:
            call.bye_pending = True
            if any(s < 200 for s in call.responses):
                self._send_cancel(call)
            else:
                call.cancel_pending = True
        return True

    # -- calls the service places to the client
    def incoming_call(self, to_user, caller, display_name, rtp_mode="tone"):
        target = self.client_address(to_user)
        if target is None:
            return None
        uri, dest = target
        call = Call(self.state, "incoming", caller, to_user)
        call.display_name = display_name
        call.action = "incoming"
        call.rtp_mode = rtp_mode
        call.sip_call_id = sipmsg.new_call_id()
        quoted = display_name.replace("\\", "\\\\").replace('"', '\\"')
        call.local_uri = '"%s" <sip:%s@%s>' % (quoted, caller, self.host)
        call.remote_uri = "<sip:%s@%s>" % (to_user, self.host)
        call.remote_target = uri
        call.dest = dest
        call.pt, call.codec, call.event_pt = 8, "PCMA", 101
        self._make_stream(call)
        offer = sdp.build(call.session_id, 1, call.stream.port,
                          [(8, "PCMA/8000"), (0, "PCMU/8000")], 101)
        call.local_sdp = offer
        headers = [("from", call.local_uri + ";tag=" + call.local_tag), ("to", call.remote_uri),
                   ("call-id", call.sip_call_id), ("cseq", "%d INVITE" % call.local_cseq),
                   ("contact", "<sip:%s@%s>" % (caller, self.host)), ("allow", ALLOW),
                   ("user-agent", SERVER_HEADER), ("content-type", "application/sdp")]
        req = sipmsg.build_request("INVITE", uri, headers, offer)
        self.state.calls.append(call)
        self.dialogs[(call.sip_call_id, call.local_tag)] = call
        call.invite = req
        self.send_request(req, dest, lambda resp: self._incoming_response(call, resp))
        return call

    def _incoming_response(self, call, resp):
        if resp is None:
            if call.state != "ended":
                call.outcome = "no_response"
                self._end(call, None)
            return
        status = resp.status
        if status >= 200 and call.final_status is not None:
            if 200 <= status < 300 and call.final_status < 300:
                self._send_ack(call, resp)      # our ACK was lost: send it again
            return
        call.responses.append(status)
        if status < 200:
            if status in (180, 183) and call.state == "calling":
                call.state = "ringing"
            if call.cancel_pending:
                call.cancel_pending = False
                self._send_cancel(call)
            return
        call.final_status = status
        if status < 300:
            call.remote_uri = resp.get("to")
            contact = resp.contact
            if contact is not None and contact.uri is not None:
                call.remote_target = str(contact.uri)
            answer = sdp.parse(resp.body)
            if answer is not None:
                call.remote_sdp = answer
                chosen = sdp.choose(answer)
                if chosen:
                    call.pt, call.codec, call.event_pt = chosen
                    call.stream.set_codec(call.pt, call.event_pt)
            # Sending starts before the ACK leaves, as for an answered call.
            call.stream.start_sending(answer.remote if answer else None)
            self._send_ack(call, resp)
            call.state = "confirmed"
            call.outcome = "answered"
            call.answered = time.time()
            if call.bye_pending:
                self._dialog_request(call, "BYE")
                self._end(call, "service")
            return
        # A refusal: the transaction's ACK reuses the INVITE's branch.
        inv = call.invite
        ack = sipmsg.build_request("ACK", inv.uri, [
            ("via", inv.get("via")), ("from", inv.get("from")), ("to", resp.get("to")),
            ("call-id", call.sip_call_id), ("cseq", "%d ACK" % call.local_cseq),
            ("max-forwards", "70")])
        self._send(ack.to_bytes(), call.dest)
        call.outcome = OUTCOME_BY_STATUS.get(status, "rejected")
        self._end(call, "service" if call.bye_pending else "client")

    def _send_ack(self, call, resp):
        headers = [("from", call.local_uri + ";tag=" + call.local_tag), ("to", resp.get("to")),
                   ("call-id", call.sip_call_id), ("cseq", "%d ACK" % call.local_cseq),
                   ("max-forwards", "70")]
        ack = sipmsg.build_request("ACK", call.remote_target, headers)
        ack.headers.insert(0, ("via", "SIP/2.0/UDP %s;branch=%s;rport" % (self.host, sipmsg.new_branch())))
        dest = self.dialog_dest(call)
        if dest is not None:
            self._send(ack.to_bytes(), dest)

    def _send_cancel(self, call):
        inv = call.invite
        headers = [("via", inv.get("via")), ("from", inv.get("from")), ("to", inv.get("to")),
                   ("call-id", call.sip_call_id), ("cseq", "%d CANCEL" % call.local_cseq),
                   ("max-forwards", "70")]
        self.send_request(sipmsg.build_request("CANCEL", inv.uri, headers), call.dest,
                          lambda resp: None)


def _substitute(body, fields, from_user):
    """Fills {1}, {2}... with the command's fields and {user} with the sender."""
    if isinstance(body, dict) and "body_b64" in body:
        return base64.b64decode(body["body_b64"])
    data = body.encode("utf-8") if isinstance(body, str) else bytes(body)

    def field(m):
        n = int(m.group(1))
        return fields[n] if n < len(fields) else m.group(0)
    data = re.sub(rb"\{(\d+)\}", field, data)
    return data.replace(b"{user}", from_user.encode("utf-8"))
