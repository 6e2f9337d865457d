"""RTP for the fake service: one thread serves every call's media.

A stream either echoes the peer's audio packets (re-stamped with our own
SSRC, sequence and timestamp), or sends a 440 Hz tone or broadband noise
(200 to 3400 Hz, as a voice fills a telephone's band) in real time, 20 ms per
packet, keeps what it sent, and notes how late this process sent them (a
busy machine keeps it from its schedule now and then; it then sends what is
due at once, the sound and its timestamps whole). RFC 2833 telephone events
from the peer are decoded as digits.
"""

import math
import os
import random
import selectors
import socket
import struct
import threading
import time
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop

SAMPLES_PER_PACKET = 160          # 20 ms at 8 kHz
HEARD_LIMIT = 8000 * 2 * 120      # two minutes of what a call received
PACKET_SECONDS = 0.020
LATE_SECONDS = 0.050              # a tone packet this late counts as late
REALTIME_PRIORITY = 10            # below the media threads of the client under test
EVENT_DIGITS = "0123456789*#ABCD"
NOISE_SECONDS = 4                 # the noise repeats: far longer than any echo
NOISE_RMS = 4000                  # about -18 dB of full scale, a voice's level


def _tone_packets(pt, hz=440):
    """Encoded tone packets; a tone of whole tens of hertz repeats exactly
    every 800 samples."""
    pcm = bytearray()
    for n in range(800):
        pcm += struct.pack("<h", int(8000 * math.sin(2 * math.pi * hz * n / 8000)))
    encode = audioop.lin2alaw if pt == 8 else audioop.lin2ulaw
    data = encode(bytes(pcm), 2)
    return [data[i:i + SAMPLES_PER_PACKET] for i in range(0, len(data), SAMPLES_PER_PACKET)]


def _biquad(kind, hz, rate=8000, q=0.7071):
    """A second-order Butterworth section (the audio EQ cookbook's)."""
    w = 2 * math.pi * hz / rate
    alpha = math.sin(w) / (2 * q)
    cos = math.cos(w)
    if kind == "low":
        b = [(1 - cos) / 2, 1 - cos, (1 - cos) / 2]
    else:
        b = [(1 + cos) / 2, -(1 + cos), (1 + cos) / 2]
    a0 = 1 + alpha
    return [x / a0 for x in b] + [-2 * cos / a0, (1 - alpha) / a0]


def _filtered(samples, section):
    b0, b1, b2, a1, a2 = section
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in samples:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


_noise_pcm = None


def noise_pcm():
    """NOISE_SECONDS of noise between 200 and 3400 Hz (fourth-order edges),
    16-bit PCM at 8 kHz, the same in every run."""
    global _noise_pcm
    if _noise_pcm is None:
        rng = random.Random(8000)
        samples = [rng.gauss(0, 1) for _ in range(8000 * NOISE_SECONDS)]
        for section in (_biquad("high", 200), _biquad("high", 200), _biquad("low", 3400), _biquad("low", 3400)):
            samples = _filtered(samples, section)
        scale = NOISE_RMS / math.sqrt(sum(v * v for v in samples) / len(samples))
        _noise_pcm = b"".join(struct.pack("<h", max(-32767, min(32767, int(v * scale)))) for v in samples)
    return _noise_pcm


def _noise_packets(pt):
    encode = audioop.lin2alaw if pt == 8 else audioop.lin2ulaw
    data = encode(noise_pcm(), 2)
    return [data[i:i + SAMPLES_PER_PACKET] for i in range(0, len(data), SAMPLES_PER_PACKET)]


def _sound_packets(mode, pt, hz):
    if mode == "tone":
        return _tone_packets(pt, hz)
    if mode == "noise":
        return _noise_packets(pt)
    return []


def parse_rtp(data):
    """(payload type, marker, seq, timestamp, ssrc, payload) or None."""
    if len(data) < 12 or data[0] >> 6 != 2:
        return None
    cc = data[0] & 0x0F
    offset = 12 + 4 * cc
    if data[0] & 0x10:
        if len(data) < offset + 4:
            return None
        offset += 4 + 4 * struct.unpack("!H", data[offset + 2:offset + 4])[0]
    end = len(data)
    if data[0] & 0x20 and end > offset:
        end -= data[-1]
    if offset > end:
        return None
    seq, ts, ssrc = struct.unpack("!HII", data[2:12])
    return data[1] & 0x7F, bool(data[1] & 0x80), seq, ts, ssrc, data[offset:end]


class Stream:
    """One call's media endpoint."""

    def __init__(self, engine, mode, pt, event_pt, on_digit, tone_hz=440):
        self.engine = engine
        self.mode = mode              # "echo", "tone", "noise" or "none"
        self.tone_hz = tone_hz
        self.heard = bytearray()      # what arrived, as 16-bit PCM at 8 kHz
        self.sent_pcm = bytearray()   # the sound sent, likewise
        self.first_sent_at = None     # when its first packet was due (monotonic clock)
        self.pt = pt
        self.event_pt = event_pt
        self.on_digit = on_digit
        self.remote = None            # (ip, port) from SDP, then latched
        self.latched = False
        self.received = 0
        self.sent = 0
        self.ssrc = random.getrandbits(32)
        self.seq = random.getrandbits(16)
        self.ts = random.getrandbits(32)
        self.sending = False
        self.next_send = 0.0
        self.tone = _sound_packets(mode, pt, tone_hz)
        self.tone_index = 0
        self.late_max = 0.0           # seconds a tone packet left after its time, at most
        self.late_count = 0           # tone packets that left more than LATE_SECONDS late
        self._echo_base = None
        self._last_event_ts = None
        self.sock, self.rtcp = _bind_pair()
        self.port = self.sock.getsockname()[1]

    def start_sending(self, remote):
        with self.engine.lock:
            if remote:
                if not self.latched:
                    self.remote = remote
            self.sending = True
            self.next_send = time.monotonic()
        self.engine.wake()

    def set_remote(self, remote):
        with self.engine.lock:
            if remote and not self.latched:
                self.remote = remote

    def set_codec(self, pt, event_pt):
        with self.engine.lock:
            self.pt = pt
            self.event_pt = event_pt
            if self.tone:
                self.tone = _sound_packets(self.mode, pt, self.tone_hz)
                self.tone_index = 0

    def _header(self, pt, marker, ts):
        self.seq = (self.seq + 1) & 0xFFFF
        return struct.pack("!BBHII", 0x80, (0x80 if marker else 0) | pt, self.seq, ts & 0xFFFFFFFF, self.ssrc)

    def _send(self, packet):
        # Called with the engine's lock held. The count is raised before the
        # packet leaves, so whoever has received it reads a count that holds it.
        if self.remote is None:
            return
        self.sent += 1
        try:
            self.sock.sendto(packet, self.remote)
        except OSError:
            self.sent -= 1

    def counts(self):
        """(received, sent), read under the lock that raises them."""
        with self.engine.lock:
            return self.received, self.sent

    def pacing(self):
        """(ms the latest tone packet left after its time, packets over LATE_SECONDS late):
        how well this process kept time, to tell its own lateness from the client's."""
        with self.engine.lock:
            return round(self.late_max * 1000, 1), self.late_count

    def handle_packet(self, data, source):
        parsed = parse_rtp(data)
        if parsed is None:
            return
        pt, marker, _seq, ts, _ssrc, payload = parsed
        self.received += 1
        if not self.latched:
            self.remote = source
            self.latched = True
        if self.event_pt is not None and pt == self.event_pt:
            # One digit per event: all packets of an event share its timestamp.
            if len(payload) >= 4 and ts != self._last_event_ts:
                self._last_event_ts = ts
                event = payload[0]
                if event < len(EVENT_DIGITS):
                    self.on_digit(EVENT_DIGITS[event])
            return
        if pt in (0, 8) and len(self.heard) < HEARD_LIMIT:
            decode = audioop.alaw2lin if pt == 8 else audioop.ulaw2lin
            self.heard += decode(payload, 2)
        if self.mode == "echo" and self.sending and pt == self.pt:
            if self._echo_base is None:
                self._echo_base = ts
            self._send(self._header(pt, marker, self.ts + ts - self._echo_base) + payload)

    def send_due(self, now):
        """Sends the tone packets due by now; returns the next due time."""
        if not self.tone or not self.sending:
            return None
        if now - self.next_send > 0.2:      # fell far behind: do not burst
            self.next_send = now
        while self.next_send <= now:
            late = now - self.next_send
            self.late_max = max(self.late_max, late)
            self.late_count += late > LATE_SECONDS
            marker = self.sent == 0
            if self.first_sent_at is None:
                self.first_sent_at = self.next_send
            payload = self.tone[self.tone_index]
            self._send(self._header(self.pt, marker, self.ts) + payload)
            if len(self.sent_pcm) < HEARD_LIMIT:
                self.sent_pcm += (audioop.alaw2lin if self.pt == 8 else audioop.ulaw2lin)(payload, 2)
            self.tone_index = (self.tone_index + 1) % len(self.tone)
            self.ts += SAMPLES_PER_PACKET
            self.next_send += PACKET_SECONDS
        return self.next_send

    def close(self):
        self.engine.remove(self)


def _keep_time():
    """The far end stands for a phone elsewhere, whose clock a busy machine
    here does not hold up: the media thread asks for real-time scheduling,
    and keeps the ordinary one where it may not have it."""
    try:
        os.sched_setscheduler(0, os.SCHED_RR, os.sched_param(REALTIME_PRIORITY))
    except (AttributeError, OSError):
        pass


def _bind_pair():
    """An RTP socket and its RTCP neighbour (port + 1) on 127.0.0.1."""
    for _ in range(100):
        rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        rtp.bind(("127.0.0.1", 0))
        port = rtp.getsockname()[1]
        if port % 2 == 0 and port < 65535:
            rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                rtcp.bind(("127.0.0.1", port + 1))
                return rtp, rtcp
            except OSError:
                rtcp.close()
        rtp.close()
    rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rtp.bind(("127.0.0.1", 0))
    return rtp, None


class MediaEngine:
    def __init__(self):
        self.lock = threading.RLock()
        self.selector = selectors.DefaultSelector()
        self.streams = []
        self._wake_r, self._wake_w = socket.socketpair()
        self._wake_r.setblocking(False)
        self.selector.register(self._wake_r, selectors.EVENT_READ, None)
        self._stop = False
        self.thread = threading.Thread(target=self._run, name="rtp", daemon=True)
        self.thread.start()

    def wake(self):
        try:
            self._wake_w.send(b"x")
        except OSError:
            pass

    def create(self, mode, pt, event_pt, on_digit, tone_hz=440):
        stream = Stream(self, mode, pt, event_pt, on_digit, tone_hz)
        with self.lock:
            self.streams.append(stream)
            self.selector.register(stream.sock, selectors.EVENT_READ, stream)
            if stream.rtcp is not None:
                self.selector.register(stream.rtcp, selectors.EVENT_READ, "rtcp")
        self.wake()
        return stream

    def remove(self, stream):
        with self.lock:
            if stream not in self.streams:
                return
            self.streams.remove(stream)
            for sock in (stream.sock, stream.rtcp):
                if sock is not None:
                    self.selector.unregister(sock)
                    sock.close()
        self.wake()

    def stop(self):
        self._stop = True
        self.wake()
        self.thread.join(2)
        with self.lock:
            for stream in list(self.streams):
                self.remove(stream)

    def _run(self):
        _keep_time()
        while not self._stop:
            with self.lock:
                now = time.monotonic()
                dues = [d for d in (s.send_due(now) for s in self.streams) if d is not None]
            timeout = max(0.0, min(dues) - time.monotonic()) if dues else None
            events = self.selector.select(timeout)
            with self.lock:
                for key, _mask in events:
                    if key.data is None:
                        try:
                            self._wake_r.recv(4096)
                        except OSError:
                            pass
                        continue
                    try:
                        data, source = key.fileobj.recvfrom(65536)
                    except OSError:
                        continue
                    if isinstance(key.data, Stream):
                        key.data.handle_packet(data, source)
