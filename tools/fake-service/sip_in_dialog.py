"""Requests the client sends inside a call, whichever side placed it:
ACK, BYE, INFO (DTMF), UPDATE and re-INVITE."""

import re
import time

import rtp
import sdp
from sip_call import local_sdp


class InDialog:
    def __init__(self, transactions, dialogs):
        self.transactions = transactions
        self.dialogs = dialogs

    def on_ack(self, msg):
        call = self.dialogs.of(msg)
        if call is None:
            return                  # the ACK of a failed INVITE: nothing to do
        if call.acked_at is None:
            call.acked_at = time.monotonic()
        call.acked_cseqs.add(msg.cseq[0])
        answer = sdp.parse(msg.body)
        if answer is not None and call.stream is not None:
            call.remote_sdp = answer
            chosen = sdp.choose(answer)
            if chosen:
                call.pt, call.codec, call.event_pt = chosen
            call.stream.set_remote(answer.remote)

    def on_reinvite(self, msg, tx):
        call = self.dialogs.of(msg)
        if call is None or call.state == "ended":
            self.transactions.respond(tx, 481)
            return
        tx.call = call
        if call.held_reinvite is not None:
            # One INVITE at a time in a dialog (RFC 3261 14.2).
            self.transactions.respond(tx, 500, [("retry-after", "1")])
            return
        offer = sdp.parse(msg.body)
        if offer is not None:
            call.remote_sdp = offer
            if call.stream is not None:
                call.stream.set_remote(offer.remote)
        call.reinvites += 1
        if call.reinvite_hold:
            self.transactions.respond(tx, 100)
            call.held_reinvite = (tx, msg.cseq[0])
            return
        self._accept_reinvite(call, tx, msg.cseq[0])

    def _accept_reinvite(self, call, tx, cseq):
        data = self.transactions.respond(
            tx, 200, self.dialogs.contact_header(call) + [("content-type", "application/sdp")],
            local_sdp(call))
        self.dialogs.retransmit_2xx(call, data, cseq)

    def release_reinvites(self, calls):
        """Answers every held re-INVITE, and holds none from then on; returns
        how many there were."""
        held = [c for c in calls if c.held_reinvite is not None]
        for call in calls:
            call.reinvite_hold = False
        for call in held:
            self.release_reinvite(call)
        return len(held)

    def release_reinvite(self, call):
        if call.held_reinvite is None:
            return
        tx, cseq = call.held_reinvite
        call.held_reinvite = None
        self._accept_reinvite(call, tx, cseq)

    def on_bye(self, msg, tx):
        call = self.dialogs.of(msg)
        if call is None:
            self.transactions.respond(tx, 481)
            return
        # The re-INVITE's 200 was on its way when the BYE crossed it.
        self.release_reinvite(call)
        self.transactions.respond(tx, 200)
        if call.state != "ended":
            self.dialogs.end(call, "client")

    def on_info(self, msg, tx):
        call = self.dialogs.of(msg)
        if call is None:
            self.transactions.respond(tx, 481)
            return
        digit = _dtmf_from_info(msg)
        if digit:
            call.add_digit(digit, "info")
        self.transactions.respond(tx, 200)

    def on_update(self, msg, tx):
        call = self.dialogs.of(msg)
        if call is None:
            self.transactions.respond(tx, 481)
            return
        offer = sdp.parse(msg.body)
        if offer is not None and call.stream is not None:
            call.remote_sdp = offer
            call.stream.set_remote(offer.remote)
            self.transactions.respond(tx, 200, [("content-type", "application/sdp")], local_sdp(call))
        else:
            self.transactions.respond(tx, 200)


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
