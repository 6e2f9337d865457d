"""Checks the fake service with a bare SIP user agent over UDP and plain HTTP.

Run: python3 -m unittest tests/fake_service/test_fake_service.py
"""

import base64
import cmath
import hashlib
import http.client
import json
import math
import os
import re
import secrets
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
import warnings

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.environ.get("KIVOLA_FAKE_SERVICE", os.path.join(ROOT, "tools", "fake-service", "fake_service.py"))
WAIT = 60.0   # upper bound for anything awaited, generous for a busy machine; never a pass condition

FIXTURE = {
    "accounts": [
        {"username": "alice", "password": "a+b c&d", "sip_user": "70001", "sip_password": "pw1",
         "balance": "12.5", "plan": "P1", "bound_phone": "13900001111"},
        {"username": "bob", "password": "x", "sip_user": "70002", "sip_password": "pw2"},
        {"username": "carol", "password": "x", "sip_user": "70003", "sip_password": "pw3"},
        {"username": "张三", "password": "密码€1", "sip_user": "70006", "sip_password": "pw6",
         "contacts": [{"name": "李四", "phone": "13800000001"},
                      {"name": "A&B's", "phone": "02012345678"}]},
        # Their own accounts, so no other test's calls stand in their way.
        {"username": "dave", "password": "x", "sip_user": "70004", "sip_password": "pw4"},
        {"username": "erin", "password": "x", "sip_user": "70005", "sip_password": "pw5"},
    ],
    "sip_users": {"七号": "密"},
    "numbers": {"5550001": {"action": "answer", "rtp": "echo"}},
    "cards": [{"number": "123456789012345678", "password": "c1", "value": "50.00"}],
}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def header(msg, name):
    m = re.search(r"^%s\s*:\s*(.*?)\r?$" % re.escape(name), msg, re.M | re.I)
    return m.group(1) if m else None


def cp936(text):
    # Windows' code page 936 writes the euro as 0x80, which Python's lacks.
    return b"\x80".join(part.encode("cp936") for part in text.split("\u20ac"))


def status_of(msg):
    m = re.match(r"SIP/2\.0 (\d{3})", msg)
    return int(m.group(1)) if m else None


class Agent:
    """A minimal SIP UA: builds requests by hand and reads raw replies."""

    def __init__(self, sip_port, user, password):
        self.sip_port = sip_port
        self.user = user
        self.password = password
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(WAIT)
        self.port = self.sock.getsockname()[1]
        self.cseq = 1

    def close(self):
        self.sock.close()

    def request(self, method, ruri, extra="", body=b"", call_id=None, to_tag=None, branch=None,
                contact=None, cseq=None):
        """Sends a request; cseq names the number of the INVITE an ACK is for."""
        if cseq is None:
            self.cseq += 1
        branch = branch or "z9hG4bK" + secrets.token_hex(6)
        to = "<sip:%s@127.0.0.1>" % (ruri.split(":")[1].split("@")[0] if "@" in ruri else self.user)
        if to_tag:
            to += ";tag=" + to_tag
        head = (
            "%s %s SIP/2.0\r\n"
            "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=%s;rport\r\n"
            "From: <sip:%s@127.0.0.1>;tag=ft%s\r\n"
            "To: %s\r\n"
            "Call-ID: %s\r\n"
            "CSeq: %d %s\r\n"
            "Contact: %s\r\n"
            "Max-Forwards: 70\r\n"
            "User-Agent: test-agent\r\n%s"
            "Content-Length: %d\r\n\r\n"
        ) % (method, ruri, self.port, branch, self.user, self.user, to,
             call_id or secrets.token_hex(8), self.cseq if cseq is None else cseq, method,
             contact or "<sip:%s@127.0.0.1:%d>" % (self.user, self.port), extra, len(body))
        data = head.encode() + body
        self.sock.sendto(data, ("127.0.0.1", self.sip_port))
        return data

    def receive(self):
        """The next datagram as (text head, body bytes)."""
        head, body, _ = self.receive_from()
        return head, body

    def receive_from(self, sock=None):
        """The next datagram as (text head, body bytes, source address)."""
        data, source = (sock or self.sock).recvfrom(65535)
        head, _, body = data.partition(b"\r\n\r\n")
        return head.decode("utf-8", "replace"), body, source

    def final(self):
        while True:
            head, body = self.receive()
            if (status_of(head) or 0) >= 200:
                return head, body

    def authorization(self, challenge, method, uri, password=None):
        realm = re.search(r'realm="([^"]*)"', challenge).group(1)
        nonce = re.search(r'nonce="([^"]*)"', challenge).group(1)
        ha1 = md5("%s:%s:%s" % (self.user, realm, password or self.password))
        ha2 = md5("%s:%s" % (method, uri))
        cnonce, nc = "0a4f113b", "00000001"
        response = md5(":".join([ha1, nonce, nc, cnonce, "auth", ha2]))
        return ('Authorization: Digest username="%s", realm="%s", nonce="%s", uri="%s", '
                'response="%s", algorithm=MD5, cnonce="%s", qop=auth, nc=%s\r\n') % (
                    self.user, realm, nonce, uri, response, cnonce, nc)

    def register(self, password=None, extra="", contact=None):
        uri = "sip:127.0.0.1:%d" % self.sip_port
        self.request("REGISTER", uri, "Expires: 600\r\n" + extra, contact=contact)
        head, _ = self.final()
        if status_of(head) != 401:
            return head
        auth = self.authorization(header(head, "WWW-Authenticate"), "REGISTER", uri, password)
        self.request("REGISTER", uri, "Expires: 600\r\n" + extra + auth, contact=contact)
        return self.final()[0]


class ServiceCase(unittest.TestCase):
    """One fake service for the class, started with the class's fixture."""
    fixture = FIXTURE

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="fake-service-test-")
        fixture = os.path.join(cls.dir, "fixture.json")
        with open(fixture, "w", encoding="utf-8") as f:
            json.dump(cls.fixture, f)
        ports_file = os.path.join(cls.dir, "ports.json")
        cls.proc = subprocess.Popen([sys.executable, SCRIPT, "--fixture", fixture,
                                     "--ports-file", ports_file,
                                     "--log", os.path.join(cls.dir, "service.log")],
                                    stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + WAIT
        while not os.path.exists(ports_file):
            if cls.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("fake service did not start")
            time.sleep(0.02)
        with open(ports_file, encoding="utf-8") as f:
            ports = json.load(f)
        cls.http, cls.sip = ports["http"], ports["sip"]

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        code = cls.proc.wait(WAIT)
        shutil.rmtree(cls.dir, ignore_errors=True)
        assert code == 0, "fake service exited with %s on SIGTERM" % code

    def setUp(self):
        self.agents = []

    def tearDown(self):
        for agent in self.agents:
            agent.close()

    # -- helpers
    def agent(self, user, password):
        a = Agent(self.sip, user, password)
        self.agents.append(a)
        return a

    def control(self, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        req = urllib.request.Request("http://127.0.0.1:%d/_control/%s" % (self.http, path), data=data)
        with urllib.request.urlopen(req, timeout=WAIT) as r:
            return json.loads(r.read())

    def control_user(self):
        return "sip:tovrelbox@127.0.0.1:%d" % self.sip

    def command(self, agent, text):
        """Sends a command to the control user; the service must take it."""
        if isinstance(text, str):
            text = text.encode()
        agent.request("MESSAGE", self.control_user(), "Content-Type: text/plain\r\n", text)
        self.assertEqual(status_of(agent.final()[0]), 200)

    def post_login(self, body):
        return self.post("/service/sipualogin.php", body)

    def post(self, path, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.http, timeout=WAIT)
        try:
            conn.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"})
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    def wait_for(self, fn):
        deadline = time.monotonic() + WAIT
        while True:
            value = fn()
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.02)



class FakeServiceTest(ServiceCase):
    def test_register_challenges_then_accepts_or_forbids(self):
        for password, expected in (("pw2", 200), ("wrong", 403)):
            with self.subTest(password=password):
                agent = self.agent("70002", "pw2")
                head = agent.register(password)
                self.assertEqual(status_of(head), expected, head)
                reg = next(r for r in self.control("registrations")["registrations"] if r["user"] == "70002")
                self.assertEqual(reg["last_status"], expected)
                if expected == 200:
                    self.assertIn("expires=600", header(head, "Contact"))
                    self.assertEqual(reg["source"], "127.0.0.1:%d" % agent.port)
                    self.assertEqual(re.search(r"rport=(\d+)", header(head, "Via")).group(1), str(agent.port))

    def test_message_body_recorded_byte_for_byte_once(self):
        agent = self.agent("70001", "pw1")
        bodies = ["postchannel,70001,pw1,语音通道03".encode("utf-8"),
                  "postchannel,70001,pw1,语音通道03".encode("gbk"), b"getaddr,70001,pw1,70001"]
        for body in bodies:
            with self.subTest(body=body):
                self.control("clear", {})
                sent = agent.request("MESSAGE", self.control_user(), "Content-Type: text/plain\r\n", body)
                self.assertEqual(status_of(agent.final()[0]), 200)
                agent.sock.sendto(sent, ("127.0.0.1", self.sip))     # a retransmission
                self.assertEqual(status_of(agent.final()[0]), 200)
                messages = self.control("messages")["messages"]
                self.assertEqual(len(messages), 1)
                self.assertEqual(base64.b64decode(messages[0]["body_b64"]), body)
                self.assertEqual(messages[0]["from_user"], "70001")

    def test_requests_for_another_host_or_port_are_not_this_servers(self):
        # As a routing proxy reads the Request-URI: a port left out is 5060.
        agent = self.agent("70005", "pw5")
        self.assertEqual(status_of(agent.register()), 200)
        other = self.sip + 1 if self.sip != 5059 else self.sip + 2
        cases = [("MESSAGE", "sip:tovrelbox@127.0.0.1", 404),
                 ("MESSAGE", "sip:tovrelbox@127.0.0.1:%d" % other, 404),
                 ("MESSAGE", "sip:tovrelbox@127.0.0.9:%d" % self.sip, 404),
                 ("MESSAGE", "sip:tovrelbox@127.0.0.1:%d" % self.sip, 200),
                 ("INVITE", "sip:404123@127.0.0.1", 404),
                 ("INVITE", "sip:404123@127.0.0.1:%d" % other, 404),
                 ("REGISTER", "sip:127.0.0.1", 404),
                 ("OPTIONS", "sip:127.0.0.1:%d" % self.sip, 200)]
        for method, uri, expected in cases:
            with self.subTest(method=method, uri=uri):
                self.control("clear", {})
                agent.request(method, uri, "Content-Type: text/plain\r\n" if method == "MESSAGE" else "",
                              b"ping,70005" if method == "MESSAGE" else b"")
                self.assertEqual(status_of(agent.final()[0]), expected)
                if expected == 404:
                    self.assertEqual(self.control("messages")["messages"], [], "nothing reached the control user")

    def test_a_stream_goes_at_its_rate_and_counts_what_was_never_answered(self):
        agent = self.agent("70004", "pw4")
        self.assertEqual(status_of(agent.register()), 200)
        sent = self.control("send-stream", {"to_user": "70004", "body": "usermoney,1", "count": 6, "rate": 20})
        seen, answered = [], 0
        while answered < 5:
            head, _ = agent.receive()
            call_id = header(head, "Call-ID")
            if not head.startswith("MESSAGE ") or call_id in seen:
                continue        # the third one's retransmissions: never answered
            seen.append(call_id)
            if len(seen) == 3:
                continue
            answered += 1
            reply = ("SIP/2.0 200 OK\r\nVia: %s\r\nFrom: %s\r\nTo: %s;tag=x\r\nCall-ID: %s\r\nCSeq: %s\r\n"
                     "Content-Length: 0\r\n\r\n") % (header(head, "Via"), header(head, "From"), header(head, "To"),
                                                      call_id, header(head, "CSeq"))
            agent.sock.sendto(reply.encode(), ("127.0.0.1", self.sip))
        # The unanswered one goes again (after T1) until it times out.
        summary = self.wait_for(lambda: (lambda s: s if s["answered"] == 5 and s["retransmitted"] else None)(
            self.control("streams?id=%d" % sent["id"])))
        self.assertEqual((summary["sent"], summary["ok"], summary["retransmitted"], summary["done"]), (6, 5, 1, False))
        self.assertLessEqual(summary["p50"], summary["p99"])
        self.assertGreaterEqual(summary["last_answered"] - summary["first_sent"], 4 / 20.0, "one every 50 ms")

    def test_ping_gets_a_ping_reply_from_the_control_user(self):
        agent = self.agent("70003", "pw3")
        self.assertEqual(status_of(agent.register()), 200)
        agent.request("MESSAGE", self.control_user(), "Content-Type: text/plain\r\n", b"ping,70003")
        self.assertEqual(status_of(agent.final()[0]), 200)
        head, body = agent.receive()
        self.assertTrue(head.startswith("MESSAGE sip:70003@127.0.0.1:%d" % agent.port), head)
        self.assertIn("sip:tovrelbox@127.0.0.1:%d" % self.sip, header(head, "From"))
        self.assertEqual(body, b"ping,50\r\n", "bodies end with a line end, as user agents send them")

    def test_control_message_reaches_the_registered_socket(self):
        agent = self.agent("70003", "pw3")
        self.assertEqual(status_of(agent.register()), 200)
        sent = self.control("send-message", {"to_user": "70003", "body": "close", "from_user": "mallory"})
        head, body = agent.receive()
        self.assertEqual(body, b"close\r\n")
        self.assertIn("sip:mallory@", header(head, "From"))
        via = header(head, "Via")
        reply = ("SIP/2.0 200 OK\r\nVia: %s\r\nFrom: %s\r\nTo: %s;tag=x\r\nCall-ID: %s\r\nCSeq: %s\r\n"
                 "Content-Length: 0\r\n\r\n") % (via, header(head, "From"), header(head, "To"),
                                                  header(head, "Call-ID"), header(head, "CSeq"))
        agent.sock.sendto(reply.encode(), ("127.0.0.1", self.sip))
        status = self.wait_for(lambda: next(m["status"] for m in self.control("sent-messages")["messages"]
                                            if m["id"] == sent["id"]))
        self.assertEqual(status, 200)

    def test_register_grants_gruu_only_when_asked(self):
        instance = '+sip.instance="<urn:uuid:00000000-0000-0000-0000-0000000000a1>"'
        cases = [("Supported: replaces, outbound, gruu\r\n", instance, True),
                 ("Supported: replaces, outbound\r\n", instance, False),
                 ("Supported: gruu\r\n", "", False)]
        for supported, param, granted in cases:
            with self.subTest(supported=supported, instance=param):
                agent = self.agent("70002", "pw2")
                contact = "<sip:70002@127.0.0.1:%d>%s" % (agent.port, ";" + param if param else "")
                head = agent.register(extra=supported, contact=contact)
                self.assertEqual(status_of(head), 200, head)
                answered = header(head, "Contact")
                if granted:
                    # The address of record with the instance: no port.
                    self.assertIn('pub-gruu="sip:70002@127.0.0.1;gr=urn:uuid:'
                                  '00000000-0000-0000-0000-0000000000a1"', answered)
                    self.assertRegex(answered, r'temp-gruu="sip:tgruu\.\w+@127\.0\.0\.1;gr"')
                    self.assertIn(param, answered)
                else:
                    self.assertNotIn("gruu", answered)

    def test_requests_inside_a_dialog_go_to_the_clients_contact(self):
        agent = self.agent("70002", "pw2")
        self.assertEqual(status_of(agent.register()), 200)
        dialog = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        dialog.bind(("127.0.0.1", 0))
        dialog.settimeout(WAIT)
        self.addCleanup(dialog.close)
        call = self.control("incoming-call", {"to_user": "70002", "caller": "8000", "rtp": "none"})
        head, _ = agent.receive()
        while not head.startswith("INVITE "):
            head, _ = agent.receive()
        answer = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                  "m=audio 9 RTP/AVP 8\r\n").encode()
        ok = ("SIP/2.0 200 OK\r\nVia: %s\r\nFrom: %s\r\nTo: %s;tag=callee\r\nCall-ID: %s\r\n"
              "CSeq: %s\r\nContact: <sip:70002@127.0.0.1:%d>\r\nContent-Type: application/sdp\r\n"
              "Content-Length: %d\r\n\r\n") % (
                  header(head, "Via"), header(head, "From"), header(head, "To"),
                  header(head, "Call-ID"), header(head, "CSeq"), dialog.getsockname()[1], len(answer))
        agent.sock.sendto(ok.encode() + answer, ("127.0.0.1", self.sip))
        # Sent by the far end itself, not along the INVITE's way back.
        ack, _, _ = agent.receive_from(dialog)
        self.assertTrue(ack.startswith("ACK sip:70002@127.0.0.1:%d" % dialog.getsockname()[1]), ack)
        self.control("hangup", {"id": call["id"]})
        bye, _, _ = agent.receive_from(dialog)
        self.assertTrue(bye.startswith("BYE sip:70002@127.0.0.1:%d" % dialog.getsockname()[1]), bye)

    def test_forged_message_leaves_from_another_host_with_the_via_given(self):
        agent = self.agent("70003", "pw3")
        self.assertEqual(status_of(agent.register()), 200)
        cases = [("SIP/2.0/UDP 127.0.0.2:{port};received=127.0.0.1;rport", True),
                 ("", False)]
        for via, has_via in cases:
            with self.subTest(via=via):
                self.control("send-message", {"to_user": "70003", "body": "close",
                                              "source_host": "127.0.0.2", "via": via})
                head, body, source = agent.receive_from()
                self.assertEqual(source[0], "127.0.0.2")
                self.assertEqual(body, b"close\r\n")
                self.assertIn("sip:tovrelbox@127.0.0.1:%d" % self.sip, header(head, "From"))
                if has_via:
                    self.assertEqual(header(head, "Via").split(";branch=")[0],
                                     via.replace("{port}", str(source[1])))
                else:
                    self.assertIsNone(header(head, "Via"))
        self.control("send-message", {"to_user": "70003", "body": "close", "line_end": ""})
        self.assertEqual(agent.receive()[1], b"close", "a body sent as given")

    def invite(self, agent, number, call_id):
        offer = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                 "m=audio %d RTP/AVP 96 0 8 101\r\na=rtpmap:96 speex/16000\r\n"
                 "a=rtpmap:101 telephone-event/8000\r\n") % agent.port
        agent.request("INVITE", "sip:%s@127.0.0.1:%d" % (number, self.sip),
                      "Content-Type: application/sdp\r\n", offer.encode(), call_id=call_id)
        return agent.final()

    def test_answered_call_echoes_rtp_with_own_ssrc(self):
        agent = self.agent("70001", "pw1")
        head, body = self.invite(agent, "5550001", "call-echo")
        self.assertEqual(status_of(head), 200, head)
        answer = body.decode()
        self.assertRegex(answer, r"m=audio \d+ RTP/AVP 8 101\r\n")
        port = int(re.search(r"m=audio (\d+)", answer).group(1))
        to_tag = re.search(r"tag=([^;>\s]+)", header(head, "To")).group(1)
        agent.request("ACK", "sip:5550001@127.0.0.1:%d" % self.sip, call_id="call-echo", to_tag=to_tag,
                      cseq=agent.cseq)
        payload = bytes(range(160))
        for seq in range(3):
            packet = struct.pack("!BBHII", 0x80, 8, seq, seq * 160, 0x1234) + payload
            agent.sock.sendto(packet, ("127.0.0.1", port))
            data, _ = agent.sock.recvfrom(2048)
            self.assertEqual(data[1] & 0x7F, 8)
            self.assertNotEqual(struct.unpack("!I", data[8:12])[0], 0x1234)
            self.assertEqual(data[12:], payload)
        agent.request("BYE", "sip:5550001@127.0.0.1:%d" % self.sip, call_id="call-echo", to_tag=to_tag)
        self.assertEqual(status_of(agent.final()[0]), 200)
        call = next(c for c in self.control("calls")["calls"] if c["sip_call_id"] == "call-echo")
        self.assertEqual((call["codec"], call["rtp_received"], call["rtp_sent"], call["ended_by"]),
                         ("PCMA", 3, 3, "client"))

    def dialog_of(self, agent, number, call_id):
        """An answered call to number whose 200 is ACKed: (uri, to tag, offer)."""
        head, _ = self.invite(agent, number, call_id)
        self.assertEqual(status_of(head), 200, head)
        to_tag = re.search(r"tag=([^;>\s]+)", header(head, "To")).group(1)
        uri = "sip:%s@127.0.0.1:%d" % (number, self.sip)
        agent.request("ACK", uri, call_id=call_id, to_tag=to_tag, cseq=agent.cseq)
        offer = ("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                 "m=audio %d RTP/AVP 8\r\n") % agent.port
        return uri, to_tag, offer.encode()

    def next_sip(self, agent):
        """The next SIP datagram (RTP skipped): its head."""
        while True:
            head, _ = agent.receive()
            if head.startswith(("SIP/2.0", "INVITE", "ACK", "BYE")):
                return head

    def test_an_unacked_2xx_is_sent_again_until_its_own_ack_also_past_the_bye(self):
        self.control("script-number", {"number": "5550005", "action": "answer", "rtp": "none"})
        agent = self.agent("70004", "pw4")
        uri, to_tag, offer = self.dialog_of(agent, "5550005", "call-resend")
        # A re-INVITE at once, its 200 left without ACK: what comes again is
        # that 200, never the first one, which has its ACK.
        agent.request("INVITE", uri, "Content-Type: application/sdp\r\n", offer, call_id="call-resend",
                      to_tag=to_tag)
        reinvite = agent.cseq
        for _ in range(3):
            head = self.next_sip(agent)
            self.assertEqual((status_of(head), header(head, "CSeq")), (200, "%d INVITE" % reinvite))
        agent.request("BYE", uri, call_id="call-resend", to_tag=to_tag)
        # The BYE's answer, then the re-INVITE's 200 once more: the BYE ended
        # the dialog, not the wait for the ACK.
        while header(self.next_sip(agent), "CSeq") != "%d BYE" % agent.cseq:
            pass
        head = self.next_sip(agent)
        self.assertEqual((status_of(head), header(head, "CSeq")), (200, "%d INVITE" % reinvite))
        agent.request("ACK", uri, call_id="call-resend", to_tag=to_tag, cseq=reinvite)

    def test_a_held_reinvite_waits_for_its_release_or_the_bye_that_crosses_it(self):
        self.control("script-number", {"number": "5550006", "action": "answer", "rtp": "none",
                                       "reinvite": "hold"})
        agent = self.agent("70005", "pw5")

        def reinvite(uri, call_id, to_tag, offer):
            agent.request("INVITE", uri, "Content-Type: application/sdp\r\n", offer, call_id=call_id,
                          to_tag=to_tag)
            return agent.cseq

        def held(call_id):
            call = next(c for c in self.control("calls")["calls"] if c["sip_call_id"] == call_id)
            return call["held_reinvites"]

        with self.subTest("released"):
            uri, to_tag, offer = self.dialog_of(agent, "5550006", "call-held")
            first = reinvite(uri, "call-held", to_tag, offer)
            self.assertEqual(status_of(self.next_sip(agent)), 100)
            self.assertEqual(held("call-held"), 1)
            second = reinvite(uri, "call-held", to_tag, offer)
            head = self.next_sip(agent)
            self.assertEqual((status_of(head), header(head, "CSeq")), (500, "%d INVITE" % second),
                             "one INVITE at a time in a dialog")
            self.assertIsNotNone(header(head, "Retry-After"))
            self.assertEqual(self.control("release-reinvites", {}), {"released": 1})
            head = self.next_sip(agent)
            self.assertEqual((status_of(head), header(head, "CSeq")), (200, "%d INVITE" % first))
            agent.request("ACK", uri, call_id="call-held", to_tag=to_tag, cseq=first)
            third = reinvite(uri, "call-held", to_tag, offer)
            head = self.next_sip(agent)
            self.assertEqual((status_of(head), header(head, "CSeq")), (200, "%d INVITE" % third),
                             "released, it holds no more")
            agent.request("ACK", uri, call_id="call-held", to_tag=to_tag, cseq=third)
            agent.request("BYE", uri, call_id="call-held", to_tag=to_tag)
            self.assertEqual(status_of(self.next_sip(agent)), 200)

        with self.subTest("crossed by the BYE"):
            uri, to_tag, offer = self.dialog_of(agent, "5550006", "call-crossed")
            held_one = reinvite(uri, "call-crossed", to_tag, offer)
            self.assertEqual(status_of(self.next_sip(agent)), 100)
            agent.request("BYE", uri, call_id="call-crossed", to_tag=to_tag)
            head = self.next_sip(agent)
            self.assertEqual((status_of(head), header(head, "CSeq")), (200, "%d INVITE" % held_one),
                             "the re-INVITE's answer was on its way before the BYE's")
            self.assertEqual(header(self.next_sip(agent), "CSeq"), "%d BYE" % agent.cseq)
            agent.request("ACK", uri, call_id="call-crossed", to_tag=to_tag, cseq=held_one)
            self.assertEqual(held("call-crossed"), 0)

    def first_packets(self, number, call_id, count=100):
        """Calls `number`, takes its first `count` RTP packets as (time, data) and hangs up."""
        agent = self.agent("70001", "pw1")
        head, _ = self.invite(agent, number, call_id)
        self.assertEqual(status_of(head), 200, head)
        to_tag = re.search(r"tag=([^;>\s]+)", header(head, "To")).group(1)
        uri = "sip:%s@127.0.0.1:%d" % (number, self.sip)
        agent.request("ACK", uri, call_id=call_id, to_tag=to_tag)
        packets = []
        deadline = time.monotonic() + WAIT
        agent.sock.settimeout(WAIT)
        while len(packets) < count and time.monotonic() < deadline:
            data, _ = agent.sock.recvfrom(2048)
            if data[0] == 0x80:
                packets.append((time.monotonic(), data))
        agent.request("BYE", uri, call_id=call_id, to_tag=to_tag)
        self.assertEqual(status_of(agent.final()[0]), 200)
        self.assertEqual(len(packets), count)
        return packets

    def test_tone_runs_whole_and_never_ahead_of_its_time(self):
        # What the program's sound is judged against: the far end's own tone.
        self.control("script-number", {"number": "5550007", "action": "answer", "rtp": "tone", "tone_hz": 1000})
        packets = self.first_packets("5550007", "call-tone")

        seqs = [struct.unpack("!H", d[2:4])[0] for _, d in packets]
        stamps = [struct.unpack("!I", d[4:8])[0] for _, d in packets]
        self.assertTrue(all((b - a) & 0xFFFF == 1 for a, b in zip(seqs, seqs[1:])), "no packet skipped or sent twice")
        self.assertTrue(all((b - a) & 0xFFFFFFFF == 160 for a, b in zip(stamps, stamps[1:])), "20 ms a packet")
        self.assertFalse(any(d[1] & 0x80 for _, d in packets[1:]), "a marker on the first packet only")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            import audioop
        pcm = b"".join(audioop.alaw2lin(d[12:], 2) for _, d in packets)
        samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
        phases = []
        for start in range(0, len(samples) - 79, 80):
            z = sum(samples[n] * cmath.exp(-2j * math.pi * 1000 * n / 8000) for n in range(start, start + 80))
            phases.append(cmath.phase(z))
        steps = [abs((b - a + math.pi) % (2 * math.pi) - math.pi) for a, b in zip(phases, phases[1:])]
        self.assertLess(max(steps), 0.05, "the tone's phase runs on without a jump")
        # A busy machine may hold the sender up; it then sends what is due, never more.
        first = packets[0][0]
        ahead = max(k * 0.020 - (t - first) for k, (t, _) in enumerate(packets))
        self.assertLess(ahead, 0.2 + 0.020)
        call = next(c for c in self.control("calls")["calls"] if c["sip_call_id"] == "call-tone")
        self.assertGreaterEqual(call["rtp_sent"], 100)
        self.assertGreaterEqual(call["rtp_sent_late_max_ms"], 0)
        self.assertLessEqual(call["rtp_sent_late"], call["rtp_sent"])

    def test_noise_fills_the_voice_band_and_is_kept_as_it_went_out(self):
        # The echo tests' far end: broadband, as a voice is, where a tone
        # would pass an echo canceller's checks with its reference far off.
        self.control("script-number", {"number": "5550008", "action": "answer", "rtp": "noise"})
        packets = self.first_packets("5550008", "call-noise")
        first_heard = packets[0][0]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            import audioop
        pcm = b"".join(audioop.alaw2lin(d[12:], 2) for _, d in packets)
        call = next(c for c in self.control("calls")["calls"] if c["sip_call_id"] == "call-noise")
        sent = base64.b64decode(self.control("sent?id=%d" % call["id"])["pcm_b64"])
        # The agent may have passed over the first packets while it read the answer.
        start = sent.find(pcm[:320])
        self.assertEqual(start % 320, 0)
        self.assertEqual(sent[start:start + len(pcm)], pcm, "what it says it sent is what went out")
        self.assertLessEqual(call["rtp_first_sent_monotonic"], first_heard)

        samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
        rms = math.sqrt(sum(x * x for x in samples) / len(samples))
        self.assertGreater(rms, 2000)

        def level(hz):
            # Goertzel over 100 ms stretches, averaged.
            powers = []
            for start in range(0, len(samples) - 799, 800):
                z = sum(samples[n] * cmath.exp(-2j * math.pi * hz * n / 8000) for n in range(start, start + 800))
                powers.append(abs(z) ** 2)
            return math.sqrt(sum(powers) / len(powers))

        inside = [level(hz) for hz in (400, 1000, 2000, 3000)]
        self.assertLess(max(inside) / min(inside), 2.5, "flat across the voice band")
        self.assertLess(level(60) / min(inside), 0.1, "little below 200 Hz")
        self.assertLess(level(3900) / min(inside), 0.1, "little above 3400 Hz")

    def test_refused_numbers(self):
        for number, status in (("4860001", 486), ("4040001", 404)):
            with self.subTest(number=number):
                agent = self.agent("70001", "pw1")
                head, _ = self.invite(agent, number, "call-" + number)
                self.assertEqual(status_of(head), status)

    def test_login_answers(self):
        ok = b"1,ok,127.0.0.1,%d,70001,pw1,12.5,P1,(null),13900001111" % self.sip
        cases = [
            ({}, b"username=alice&password=a%2Bb%20c%26d&version=2.1.2", (200, ok)),
            ({}, b"username=alice&password=wrong&version=2.1.2", (200, b"1,infoerror")),
            ({"mode": "word", "word": "userlock"}, b"username=alice&password=x", (200, b"1,userlock")),
            ({"mode": "word", "word": ""}, b"username=alice&password=x", (200, b"")),
            ({"mode": "bom"}, b"username=alice&password=a%2Bb%20c%26d", (200, b"\xef\xbb\xbf" + ok)),
            ({"mode": "status", "status": 404}, b"username=alice&password=x", (404, b"")),
        ]
        for script, body, expected in cases:
            with self.subTest(script=script, body=body):
                self.control("script-login", dict(script, username="alice"))
                self.assertEqual(self.post_login(body), expected)
        self.control("script-login", {"username": "alice", "mode": "silent"})
        with self.assertRaises(http.client.RemoteDisconnected):
            self.post_login(b"username=alice&password=x")
        self.control("script-login", {"username": "alice", "mode": "ok"})

    def test_forms_are_read_in_code_page_936_except_their_utf8_fields(self):
        def enc(raw):
            return urllib.parse.quote_from_bytes(raw, safe="").encode()

        name, password = "张三", "密码€1"
        ok = b"1,ok,127.0.0.1,%d,70006,pw6" % self.sip
        status, answer = self.post_login(b"username=%s&password=%s&version=2.1.2" % (
            enc(cp936(name)), enc(cp936(password))))
        self.assertEqual((status, answer[:len(ok)]), (200, ok))
        # The same text in UTF-8 is other characters to the service.
        self.assertEqual(self.post_login(b"username=%s&password=%s&version=2.1.2" % (
            enc(name.encode()), enc(password.encode()))), (200, b"1,infoerror"))

        # The address book's contact fields go in UTF-8, its login fields in code page 936.
        self.post("/service/getaddress.php", b"cmd=add&username=%s&password=%s&addrname=%s"
                  b"&addrphone=%s" % (enc(cp936(name)), enc(cp936(password)),
                                      enc("李四".encode()), enc("1380".encode())))
        self.post("/service/softsendsms.php", b"&uaid=70006&pass=x&phone=%s&msg=%s" % (
            enc(b"13800138000"), enc("你好，".encode())))
        forms = [r["form"] for r in self.control("http-requests")["requests"][-2:]]
        self.assertEqual(forms, [
            {"cmd": "add", "username": name, "password": password, "addrname": "李四",
             "addrphone": "1380"},
            {"uaid": "70006", "pass": "x", "phone": "13800138000", "msg": "你好，"}])

        # The token pages digest and read the SIP user in code page 936 too.
        token = hashlib.md5(cp936("密七号")).hexdigest()
        for user, expected in ((cp936("七号"), "valid"), ("七号".encode(), "unknown")):
            with self.subTest(user=user):
                url = "http://127.0.0.1:%d/softlogin.php?type=acct&uaid=%s&pass=%s" % (
                    self.http, enc(user).decode(), token)
                with urllib.request.urlopen(url, timeout=WAIT) as r:
                    self.assertIn('<p id="token">%s</p>' % expected, r.read().decode())
    def pushed(self, agent, count):
        """The bodies of the next `count` MESSAGEs the service pushes, each
        answered 200 once; retransmissions are answered but not counted."""
        bodies, seen = [], set()
        while len(bodies) < count:
            head, body = agent.receive()
            if not head.startswith("MESSAGE "):
                continue
            reply = ("SIP/2.0 200 OK\r\nVia: %s\r\nFrom: %s\r\nTo: %s;tag=x\r\nCall-ID: %s\r\n"
                     "CSeq: %s\r\nContent-Length: 0\r\n\r\n") % (
                         header(head, "Via"), header(head, "From"), header(head, "To"),
                         header(head, "Call-ID"), header(head, "CSeq"))
            agent.sock.sendto(reply.encode(), ("127.0.0.1", self.sip))
            key = header(head, "Call-ID")
            if key not in seen:
                seen.add(key)
                text = body.decode("gbk")
                # Pushed bodies end with a line end, as user agents send them.
                self.assertTrue(text.endswith("\r\n"), text)
                bodies.append(text[:-2])
        return bodies

    def test_callback_rings_both_legs_and_hangs_up_with_the_own_legs_id(self):
        agent = self.agent("70004", "pw4")
        self.assertEqual(status_of(agent.register()), 200)
        self.command(agent, "startcallback,70004,wrong,013900001111,02155550000")
        self.assertEqual(self.pushed(agent, 1), ["startcallback,authfaile"])

        self.command(agent, "startcallback,70004,pw4,013900001111,02155550000")
        bodies = self.pushed(agent, 7)
        self.assertEqual(bodies[0], "startcallback,starcall")
        legs = [b.split(",") for b in bodies[1:]]
        self.assertEqual([(l[1], l[2]) for l in legs], [
            ("013900001111", "calling"), ("013900001111", "progress"), ("013900001111", "callanswer"),
            ("02155550000", "calling"), ("02155550000", "progress"), ("02155550000", "callanswer")])
        own_id, other_id = legs[0][3], legs[3][3]
        self.assertNotEqual(own_id, other_id)

        self.command(agent, "startcallback,70004,pw4,013900001111,02155550000")
        self.assertEqual(self.pushed(agent, 1), ["startcallback,currcall"])
        self.command(agent, "callbackhangup," + other_id)   # not the id to hang up with
        self.command(agent, "callbackhangup," + own_id)
        self.assertEqual(self.pushed(agent, 2), ["callbackstats,02155550000,endcall," + other_id,
                                                 "callbackstats,013900001111,endcall," + own_id])
        callback = self.control("service-calls")["callbacks"][-1]
        self.assertEqual((callback["running"], callback["hangups"]), (False, [own_id]))

    def test_conference_members_join_and_obey_the_member_commands(self):
        agent = self.agent("70005", "pw5")
        self.assertEqual(status_of(agent.register()), 200)
        ids = {}
        for number in ("02155550001", "02155550002"):
            self.command(agent, "startmeetme,70005,pw5," + number)
            bodies = self.pushed(agent, 4)
            self.assertEqual(bodies[0], "startmeetme,ok")
            self.assertEqual([b.split(",")[2] for b in bodies[1:]], ["calling", "progress", "callanswer"])
            ids[number] = bodies[1].split(",")[3]

        def members():
            return {m["number"]: m for m in self.control("service-calls")["conferences"]["70005"]}
        self.command(agent, "meetmenoaudio," + ids["02155550001"])
        self.command(agent, "meetmeallnowait,")     # no member named: ignored
        self.assertEqual([(m["muted"], m["held"]) for m in members().values()], [(True, False), (False, False)])
        self.command(agent, "meetmeallnowait," + ids["02155550002"])
        self.assertTrue(all(m["held"] for m in members().values()))

        self.command(agent, "meetmehangup," + ids["02155550002"])
        self.assertEqual(self.pushed(agent, 1), ["meetmestats,02155550002,endcall," + ids["02155550002"]])
        self.assertEqual(members()["02155550002"]["ended_by"], "client")

    @unittest.skipUnless(shutil.which("sipp"), "sipp is not installed")
    def test_sipp_places_and_ends_a_call(self):
        # An independent SIP stack: its stock caller must get through a whole call.
        result = subprocess.run(
            ["sipp", "-sn", "uac", "-s", "5550001", "-i", "127.0.0.1", "-p", "0", "-m", "1",
             "-timeout", "60", "-timeout_error", "-nostdin",
             "127.0.0.1:%d" % self.sip],
            cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 0)


class NamedServerTest(ServiceCase):
    """A service whose login answer names its SIP server by a host name."""
    fixture = dict(FIXTURE, sip={"server_host": "localhost"})

    def test_login_answer_and_messages_name_the_host(self):
        status, body = self.post_login(b"username=bob&password=x&version=2.1.2")
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b"1,ok,localhost,%d," % self.sip), body)
        agent = self.agent("70002", "pw2")
        self.assertEqual(status_of(agent.register()), 200)
        self.control("send-message", {"to_user": "70002", "body": "usermoney,1"})
        head, _ = agent.receive()
        self.assertIn("sip:tovrelbox@localhost:%d" % self.sip, header(head, "From"))
        self.assertTrue(header(head, "Via").startswith("SIP/2.0/UDP localhost:%d;" % self.sip))


if __name__ == "__main__":
    unittest.main()
