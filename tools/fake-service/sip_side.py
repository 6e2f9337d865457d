"""The SIP side of the fake service: its UDP socket, and the table that
hands each request to the room that answers it (the README lists the
rooms). Answers to broken requests and to retransmissions never reach a
room."""

import socket
import threading
import time

import rtp
import sip_auth
import sip_call_answerer
import sip_call_placer
import sip_control_user
import sip_dialogs
import sip_in_dialog
import sip_outbox
import sip_registrar
import sip_routing
import sip_transactions
import sipmsg
from sip_transactions import ALLOW


class SipSide:
    def __init__(self, state, port, scheduler):
        self.state = state
        self.sched = scheduler
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]
        state.sip_port = self.port
        self.media = rtp.MediaEngine()
        # The name the service goes by in its own headers (From, To, Via,
        # Contact): the host the login answer names, as a real server's do.
        self.host = "%s:%d" % (state.server_host, self.port)

        self.transactions = sip_transactions.Transactions(state, self.sock, self.host, scheduler)
        challenger = sip_auth.Challenger(state, self.transactions)
        self.registrar = sip_registrar.Registrar(state, self.transactions, challenger)
        self.outbox = sip_outbox.Outbox(state, self.transactions, self.registrar)
        self.control_user = sip_control_user.ControlUser(state, self.transactions, challenger,
                                                         self.registrar, self.outbox)
        self.dialogs = sip_dialogs.Dialogs(state, self.transactions)
        self.in_dialog = sip_in_dialog.InDialog(self.transactions, self.dialogs)
        self.answerer = sip_call_answerer.CallAnswerer(state, self.transactions, challenger,
                                                       self.dialogs, self.media)
        self.placer = sip_call_placer.CallPlacer(state, self.transactions, self.registrar,
                                                 self.dialogs, self.media)

        # What the control API and the account forms ask of the SIP side.
        self.service_calls = self.control_user.service_calls
        self.send_message = self.outbox.send_message
        self.send_merged = self.outbox.send_merged
        self.send_burst = self.outbox.send_burst
        self.send_stream = self.outbox.send_stream
        self.stream_summary = self.outbox.stream_summary
        self.incoming_call = self.placer.incoming_call

        respond = self.transactions.respond
        self._handlers = {
            "REGISTER": self.registrar.on_register,
            "MESSAGE": self.control_user.on_message,
            "INVITE": self._on_invite,
            "CANCEL": self.answerer.on_cancel,
            "BYE": self.in_dialog.on_bye,
            "INFO": self.in_dialog.on_info,
            "UPDATE": self.in_dialog.on_update,
            "OPTIONS": lambda m, t: respond(t, 200, [
                ("allow", ALLOW), ("accept", "application/sdp, text/plain"),
                ("contact", "<sip:%s>" % self.host)]),
            "PUBLISH": lambda m, t: respond(t, 200, [("sip-etag", sipmsg.new_tag()),
                                                     ("expires", "3600")]),
            "PRACK": lambda m, t: respond(t, 200),
            "NOTIFY": lambda m, t: respond(t, 200),
            "SUBSCRIBE": lambda m, t: respond(t, 489),
        }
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

    def release_reinvites(self):
        """Answers every held re-INVITE; returns how many there were."""
        return self.in_dialog.release_reinvites(self.state.calls)

    def hangup(self, call_id):
        """The service hangs up a call; False when there is no such live call."""
        call = next((c for c in self.state.calls if c.id == call_id), None)
        if call is None:
            return False
        if call.state != "ended":
            self.in_dialog.release_reinvite(call)    # answered before the far end hangs up
        room = self.answerer if call.direction == "outgoing" else self.placer
        return room.hangup(call)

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
            with self.state.lock:
                try:
                    if msg.is_request:
                        self._on_request(msg, src)
                    else:
                        self.transactions.on_response(msg)
                except (sipmsg.SipError, ValueError) as exc:
                    self.state.log("sip: bad %s from %s:%d: %s" % (msg.first_line(), src[0], src[1], exc))
                    if msg.is_request and msg.method != "ACK":
                        self.transactions.reply_plain(msg, src, 400, "Bad Request")

    def _on_request(self, msg, src):
        key = sip_transactions.tx_key(msg)
        retrans = self.transactions.known(key)
        self._note(msg, src, retrans)
        if msg.method == "ACK":
            self.in_dialog.on_ack(msg)
            return
        if retrans:
            self.transactions.answer_again(key, src)
            return
        tx = self.transactions.open(key, msg, src)
        if not sip_routing.routes_here(msg, self.state.server_host, self.port):
            # A routing proxy sends a request on to the host and port its
            # Request-URI names: one that names another port is not for this
            # server, and nothing listens there.
            self.state.log("sip: %s is not this server (%s)" % (msg.uri, self.host))
            self.transactions.respond(tx, 404)
            return
        handler = self._handlers.get(msg.method)
        if handler is None:
            self.transactions.respond(tx, 405, [("allow", ALLOW)])
        else:
            handler(msg, tx)

    def _on_invite(self, msg, tx):
        if msg.to.tag is not None:
            self.in_dialog.on_reinvite(msg, tx)
        else:
            self.answerer.on_invite(msg, tx)

    def _note(self, msg, src, retrans):
        """Every request seen, for the control API's "requests"."""
        to, frm = msg.to, msg.from_
        self.state.requests.append({
            "seq": self.state.next_id(), "time": time.time(), "method": msg.method,
            "uri": msg.uri, "from": msg.get("from"), "to": msg.get("to"),
            "from_user": frm.user, "to_user": to.user, "to_uri": to.uri.raw if to.uri else None,
            "call_id": msg.call_id,
            "cseq": msg.get("cseq"), "user_agent": msg.get("user-agent"),
            "contact": msg.get("contact"), "supported": msg.get("supported"),
            "source": "%s:%d" % src, "retransmission": retrans,
        })
        self.state.log("sip: <- %s from %s:%d%s" % (msg.first_line(), src[0], src[1],
                                                    " (again)" if retrans else ""))
