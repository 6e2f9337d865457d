"""SIP transactions on the service's UDP socket (RFC 3261 17): a server
transaction answers a request once and answers its retransmissions with
the same bytes; a client transaction sends a request again until it is
answered or times out."""

import collections
import time

import sipmsg

SERVER_HEADER = "fake-service"
ALLOW = "INVITE, ACK, CANCEL, BYE, OPTIONS, MESSAGE, INFO, UPDATE, NOTIFY, PRACK, REFER"
T1, T2 = 0.5, 4.0
# Transactions kept, the newest: a client transaction lives up to 64 x T1
# (32 s) unanswered, so this holds every one of a stream at 1,000/s.
TX_KEEP = 40000

REASONS = {
    100: "Trying", 180: "Ringing", 183: "Session Progress", 200: "OK", 202: "Accepted",
    401: "Unauthorized", 403: "Forbidden", 404: "Not Found", 405: "Method Not Allowed",
    407: "Proxy Authentication Required", 480: "Temporarily Unavailable",
    481: "Call/Transaction Does Not Exist", 486: "Busy Here", 487: "Request Terminated",
    488: "Not Acceptable Here", 489: "Bad Event", 500: "Server Internal Error",
    603: "Decline",
}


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


def tx_key(msg, method=None):
    """The server transaction a request belongs to: its branch, or for an
    agent older than RFC 3261 what identified a transaction then."""
    via = msg.top_via
    branch = via.branch
    if not branch.startswith(sipmsg.MAGIC):
        from_tag = msg.from_.tag or ""
        branch = "%s|%s|%d|%s:%s" % (msg.call_id, from_tag, msg.cseq[0], via.host, via.port)
    return branch, method or msg.method


class Transactions:
    def __init__(self, state, sock, host, scheduler):
        self.state = state
        self.lock = state.lock
        self.sock = sock
        self.host = host
        self.sched = scheduler
        self.server_tx = collections.OrderedDict()
        self.client_tx = collections.OrderedDict()

    def later(self, seconds, fn):
        """Runs fn after seconds, under the service's lock; returns the timer."""
        return self.sched.call_later(seconds, self.locked(fn))

    def locked(self, fn):
        def run():
            with self.lock:
                fn()
        return run

    def send(self, data, dest):
        try:
            self.sock.sendto(data, dest)
        except OSError as exc:
            self.state.log("sip: send to %s failed: %s" % (dest, exc))

    def reply_plain(self, req, src, status, reason):
        """An answer outside any transaction (to a request too broken for one)."""
        try:
            resp = sipmsg.make_response(req, status, reason, sipmsg.new_tag(), src)
            self.send(resp.to_bytes(), src)
        except sipmsg.SipError:
            pass

    # -- server transactions
    def known(self, key):
        return key in self.server_tx

    def answer_again(self, key, src):
        """A retransmitted request gets the answer its first copy got."""
        tx = self.server_tx[key]
        if tx.last is not None:
            self.send(tx.last, src)

    def open(self, key, msg, src):
        tx = ServerTx(msg, src)
        self.server_tx[key] = tx
        while len(self.server_tx) > TX_KEEP:
            self.server_tx.popitem(last=False)
        return tx

    def find(self, msg, method):
        """The server transaction of msg's method (e.g. a CANCEL's INVITE)."""
        return self.server_tx.get(tx_key(msg, method))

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
        self.send(data, tx.dest)
        self.state.log("sip: -> %d %s for %s" % (status, resp.reason, req.method))
        return data

    # -- client transactions
    def new_via(self):
        return "SIP/2.0/UDP %s;branch=%s;rport" % (self.host, sipmsg.new_branch())

    def send_request(self, req, dest, on_response):
        """Sends req, retransmitting it until answered. A request that
        already has a Via (a CANCEL) keeps it."""
        if req.get("via") is None:
            req.headers.insert(0, ("via", self.new_via()))
        if req.get("max-forwards") is None:
            req.add("max-forwards", "70")
        branch = req.top_via.branch
        data = req.to_bytes()
        tx = ClientTx(branch, req.method, data, dest, on_response)
        self.client_tx[(branch, req.method)] = tx
        while len(self.client_tx) > TX_KEEP:
            self.client_tx.popitem(last=False)
        self.send(data, dest)
        self.state.log("sip: -> %s" % req.first_line())
        self.later(T1, lambda: self._retransmit(tx))
        return tx

    def _retransmit(self, tx):
        if tx.final or (tx.method == "INVITE" and tx.provisional):
            return
        if time.monotonic() > tx.deadline:
            tx.final = True
            tx.on_response(None)
            return
        self.send(tx.data, tx.dest)
        tx.sends += 1
        tx.interval = min(tx.interval * 2, T2)
        self.later(tx.interval, lambda: self._retransmit(tx))

    def on_response(self, msg):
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
