"""One call's record and its media: what the service knows of a call and
what it says of it (its SDP, its RTP stream)."""

import random
import time

import sdp
import sipmsg

OUTCOME_BY_STATUS = {486: "busy", 600: "busy", 404: "unknown", 487: "cancelled", 603: "declined"}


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
        self.acked_cseqs = set()    # the client's INVITEs whose 2xx it ACKed, by CSeq number
        self.reinvite_hold = False  # re-INVITEs wait for release_reinvites() or the dialog's BYE
        self.held_reinvite = None   # (server transaction, CSeq number) of the one waiting
        self.invite = None          # the INVITE we sent (incoming calls)
        self.invite_tx = None       # the server transaction of the client's INVITE
        self.cancel_pending = False
        self.bye_pending = False
        self.timers = []
        self._rx = 0                # media counters kept after the stream closes
        self._tx = 0
        self._pacing = (0.0, 0)     # the tone's pacing, kept likewise
        self._heard = b""
        self._sent = b""
        self._first_sent_at = None
        self.tone_hz = 440

    def heard(self):
        """What the call received so far, 16-bit PCM at 8 kHz."""
        return bytes(self.stream.heard) if self.stream else self._heard

    def sent(self):
        """The sound it sent so far (tone or noise), 16-bit PCM at 8 kHz."""
        return bytes(self.stream.sent_pcm) if self.stream else self._sent

    def first_sent_at(self):
        return self.stream.first_sent_at if self.stream else self._first_sent_at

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
            "reinvites": self.reinvites, "held_reinvites": 1 if self.held_reinvite else 0,
            "sip_call_id": self.sip_call_id,
            "invited_monotonic": self.invited_at, "acked_monotonic": self.acked_at,
            "remote_target": self.remote_target,
            "rtp_first_sent_monotonic": self.first_sent_at(),
        }


def open_stream(call, media):
    """Opens the call's RTP stream on the media engine; digits it hears
    as RFC 2833 events are kept on the call."""
    call.stream = media.create(call.rtp_mode, call.pt, call.event_pt,
                               lambda d: call.add_digit(d, "rfc2833"), call.tone_hz)


def local_sdp(call):
    """The service's session description for the call; its version goes up
    whenever it says something new (RFC 4566 o= line)."""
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
