"""The calls the service places to a registered client: the INVITE with
its offer, the client's answers to it, and the ACK or CANCEL they call
for."""

import time

import sdp
import sipmsg
from sip_call import OUTCOME_BY_STATUS, Call, open_stream
from sip_transactions import ALLOW, SERVER_HEADER


class CallPlacer:
    def __init__(self, state, transactions, registrar, dialogs, media):
        self.state = state
        self.transactions = transactions
        self.registrar = registrar
        self.dialogs = dialogs
        self.media = media
        self.host = transactions.host

    def incoming_call(self, to_user, caller, display_name, rtp_mode="tone"):
        target = self.registrar.client_address(to_user)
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
        open_stream(call, self.media)
        offer = sdp.build(call.session_id, 1, call.stream.port,
                          [(8, "PCMA/8000"), (0, "PCMU/8000")], 101)
        call.local_sdp = offer
        headers = [("from", call.local_uri + ";tag=" + call.local_tag), ("to", call.remote_uri),
                   ("call-id", call.sip_call_id), ("cseq", "%d INVITE" % call.local_cseq),
                   ("contact", "<sip:%s@%s>" % (caller, self.host)), ("allow", ALLOW),
                   ("user-agent", SERVER_HEADER), ("content-type", "application/sdp")]
        req = sipmsg.build_request("INVITE", uri, headers, offer)
        self.state.calls.append(call)
        self.dialogs.add(call)
        call.invite = req
        self.transactions.send_request(req, dest, lambda resp: self._on_response(call, resp))
        return call

    def hangup(self, call):
        """The service hangs up: BYE once answered, CANCEL while it rings
        (or as soon as it rings). False when the call has already ended."""
        if call.state == "ended":
            return False
        if call.state == "confirmed":
            self.dialogs.request(call, "BYE")
            self.dialogs.end(call, "service")
        elif call.final_status is None:
            call.bye_pending = True
            if any(s < 200 for s in call.responses):
                self._send_cancel(call)
            else:
                call.cancel_pending = True
        return True

    def _on_response(self, call, resp):
        if resp is None:
            if call.state != "ended":
                call.outcome = "no_response"
                self.dialogs.end(call, None)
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
                self.dialogs.request(call, "BYE")
                self.dialogs.end(call, "service")
            return
        # A refusal: the transaction's ACK reuses the INVITE's branch.
        inv = call.invite
        ack = sipmsg.build_request("ACK", inv.uri, [
            ("via", inv.get("via")), ("from", inv.get("from")), ("to", resp.get("to")),
            ("call-id", call.sip_call_id), ("cseq", "%d ACK" % call.local_cseq),
            ("max-forwards", "70")])
        self.transactions.send(ack.to_bytes(), call.dest)
        call.outcome = OUTCOME_BY_STATUS.get(status, "rejected")
        self.dialogs.end(call, "service" if call.bye_pending else "client")

    def _send_ack(self, call, resp):
        headers = [("from", call.local_uri + ";tag=" + call.local_tag), ("to", resp.get("to")),
                   ("call-id", call.sip_call_id), ("cseq", "%d ACK" % call.local_cseq),
                   ("max-forwards", "70")]
        ack = sipmsg.build_request("ACK", call.remote_target, headers)
        ack.headers.insert(0, ("via", self.transactions.new_via()))
        dest = self.dialogs.dest(call)
        if dest is not None:
            self.transactions.send(ack.to_bytes(), dest)

    def _send_cancel(self, call):
        inv = call.invite
        headers = [("via", inv.get("via")), ("from", inv.get("from")), ("to", inv.get("to")),
                   ("call-id", call.sip_call_id), ("cseq", "%d CANCEL" % call.local_cseq),
                   ("max-forwards", "70")]
        self.transactions.send_request(sipmsg.build_request("CANCEL", inv.uri, headers), call.dest,
                                       lambda resp: None)

