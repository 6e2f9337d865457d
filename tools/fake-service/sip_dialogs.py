"""Dialog bookkeeping: the calls by Call-ID and the service's own tag,
what the service sends inside a dialog, and how a call ends."""

import time

import sip_routing
import sipmsg
from sip_transactions import SERVER_HEADER, T1, T2


class Dialogs:
    def __init__(self, state, transactions):
        self.state = state
        self.transactions = transactions
        self.host = transactions.host
        self.calls = {}             # (Call-ID, our tag) -> Call

    def add(self, call):
        self.calls[(call.sip_call_id, call.local_tag)] = call

    def of(self, msg):
        """The call a request from the client belongs to, or None."""
        return self.calls.get((msg.call_id, msg.to.tag or ""))

    def contact_header(self, call):
        return [("contact", "<sip:%s@%s>" % (call.number, self.host))]

    def later(self, call, ms, fn):
        """Runs fn after ms unless the call has ended by then."""
        call.timers.append(self.transactions.later(ms / 1000.0, fn))

    def dest(self, call):
        return sip_routing.dialog_dest(call.remote_target, self.state.log)

    def request(self, call, method, body=b"", content_type=None):
        """A request inside call's dialog, sent to the client."""
        call.local_cseq += 1
        headers = [("from", sipmsg.Address(call.local_uri).with_tag(call.local_tag)),
                   ("to", call.remote_uri), ("call-id", call.sip_call_id),
                   ("cseq", "%d %s" % (call.local_cseq, method)), ("user-agent", SERVER_HEADER)]
        if content_type:
            headers.append(("content-type", content_type))
        req = sipmsg.build_request(method, call.remote_target, headers, body)
        dest = self.dest(call)
        if dest is not None:
            self.transactions.send_request(req, dest, lambda resp: None)

    def retransmit_2xx(self, call, data, cseq, interval=T1, left=10):
        # Until the ACK of this very INVITE comes (RFC 3261 13.3.1.4), T1
        # doubling up to T2; a BYE ends the dialog but not the wait for it.
        def again():
            if cseq in call.acked_cseqs or left <= 0:
                return
            self.transactions.send(data, call.dest)
            self.retransmit_2xx(call, data, cseq, min(interval * 2, T2), left - 1)
        self.transactions.later(interval, again)

    def end(self, call, by):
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
            call._sent = bytes(call.stream.sent_pcm)
            call._first_sent_at = call.stream.first_sent_at
            call.stream.close()
            call.stream = None
