"""The far end of the calls the client places: an INVITE to a number
behaves as the number's action (answer, ring, busy, ...), and a CANCEL
ends it while it rings."""

import time

import sdp
from sip_call import OUTCOME_BY_STATUS, Call, local_sdp, open_stream
from sip_transactions import ALLOW


class CallAnswerer:
    def __init__(self, state, transactions, challenger, dialogs, media):
        self.state = state
        self.transactions = transactions
        self.challenger = challenger
        self.dialogs = dialogs
        self.media = media

    def on_invite(self, msg, tx):
        if self.state.challenge_invites in (401, 407):
            if self.challenger.refuse(msg, tx, self.state.challenge_invites):
                return
        number = msg.request_uri.user
        call = Call(self.state, "outgoing", number, msg.from_.user)
        behaviour = self.state.behaviour(number)
        call.action = behaviour.get("action", "answer")
        call.rtp_mode = behaviour.get("rtp", "echo")
        call.tone_hz = int(behaviour.get("tone_hz", 440))
        call.reinvite_hold = behaviour.get("reinvite") == "hold"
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
        self.dialogs.add(call)
        self.transactions.respond(tx, 100)

        offer = sdp.parse(msg.body)
        if offer is not None:
            chosen = sdp.choose(offer)
            if chosen is None:
                self._fail(call, 488)
                return
            call.pt, call.codec, call.event_pt = chosen
            call.remote_sdp = offer
        else:
            # No offer: we offer in the 200 and take the answer from the ACK.
            call.pt, call.codec, call.event_pt = 8, "PCMA", 101

        action = call.action
        fixed = {"busy": 486, "unknown": 404, "reject": int(behaviour.get("status", 603))}
        if action in fixed:
            self._fail(call, fixed[action])
            return
        self.transactions.respond(tx, 180, self.dialogs.contact_header(call))
        call.state = "ringing"
        if action == "ring":
            return
        if action == "answer_after":
            self.dialogs.later(call, behaviour.get("ms", 2000), lambda: self._answer(call))
            return
        self._answer(call)
        if action == "hangup_after":
            self.dialogs.later(call, behaviour.get("ms", 2000), lambda: self.hangup(call))

    def on_cancel(self, msg, tx):
        invite_tx = self.transactions.find(msg, "INVITE")
        if invite_tx is None:
            self.transactions.respond(tx, 481)
            return
        self.transactions.respond(tx, 200)
        call = invite_tx.call
        if not invite_tx.final:
            self.transactions.respond(invite_tx, 487)
            if call is not None:
                call.final_status = 487
                call.outcome = "cancelled"
                self.dialogs.end(call, "client")

    def hangup(self, call):
        """The service hangs up: BYE once answered, a refusal while it rings.
        False when the call has already ended."""
        if call.state == "ended":
            return False
        if call.state == "confirmed":
            self.dialogs.request(call, "BYE")
            self.dialogs.end(call, "service")
        else:
            self._fail(call, 480)
            call.ended_by = "service"
        return True

    def _fail(self, call, status):
        self.transactions.respond(call.invite_tx, status)
        call.final_status = status
        call.outcome = OUTCOME_BY_STATUS.get(status, "rejected")
        self.dialogs.end(call, None)

    def _answer(self, call):
        if call.state not in ("calling", "ringing") or call.invite_tx.final:
            return
        open_stream(call, self.media)
        body = local_sdp(call)
        # The media side runs before the 200 leaves: the caller may send its
        # first packet as soon as it has the answer.
        call.stream.start_sending(call.remote_sdp.remote if call.remote_sdp else None)
        data = self.transactions.respond(
            call.invite_tx, 200,
            self.dialogs.contact_header(call) + [("allow", ALLOW), ("content-type", "application/sdp")],
            body)
        call.state = "confirmed"
        call.outcome = "answered"
        call.final_status = 200
        call.answered = time.time()
        self.dialogs.retransmit_2xx(call, data, call.invite_tx.request.cseq[0])
