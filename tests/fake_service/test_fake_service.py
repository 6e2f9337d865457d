"""Checks the fake service with a bare SIP user agent over UDP and plain HTTP.

Run: python3 -m unittest tests/fake_service/test_fake_service.py
"""

import base64
import hashlib
import http.client
import json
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
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.environ.get("KIVOLA_FAKE_SERVICE", os.path.join(ROOT, "tools", "fake-service", "fake_service.py"))
WAIT = 10.0   # upper bound for anything awaited; never a pass condition

FIXTURE = {
    "accounts": [
        {"username": "alice", "password": "a+b c&d", "sip_user": "70001", "sip_password": "pw1",
         "balance": "12.5", "plan": "P1", "bound_phone": "13900001111"},
        {"username": "bob", "password": "x", "sip_user": "70002", "sip_password": "pw2"},
        {"username": "carol", "password": "x", "sip_user": "70003", "sip_password": "pw3"},
    ],
    "numbers": {"5550001": {"action": "answer", "rtp": "echo"}},
}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def header(msg, name):
    m = re.search(r"^%s\s*:\s*(.*?)\r?$" % re.escape(name), msg, re.M | re.I)
    return m.group(1) if m else None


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

    def request(self, method, ruri, extra="", body=b"", call_id=None, to_tag=None, branch=None):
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
            "Contact: <sip:%s@127.0.0.1:%d>\r\n"
            "Max-Forwards: 70\r\n"
            "User-Agent: test-agent\r\n%s"
            "Content-Length: %d\r\n\r\n"
        ) % (method, ruri, self.port, branch, self.user, self.user, to,
             call_id or secrets.token_hex(8), self.cseq, method, self.user, self.port,
             extra, len(body))
        data = head.encode() + body
        self.sock.sendto(data, ("127.0.0.1", self.sip_port))
        return data

    def receive(self):
        """The next datagram as (text head, body bytes)."""
        data, _ = self.sock.recvfrom(65535)
        head, _, body = data.partition(b"\r\n\r\n")
        return head.decode("utf-8", "replace"), body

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

    def register(self, password=None):
        uri = "sip:127.0.0.1:%d" % self.sip_port
        self.request("REGISTER", uri, "Expires: 600\r\n")
        head, _ = self.final()
        if status_of(head) != 401:
            return head
        auth = self.authorization(header(head, "WWW-Authenticate"), "REGISTER", uri, password)
        self.request("REGISTER", uri, "Expires: 600\r\n" + auth)
        return self.final()[0]


def start_service(fixture_obj):
    """Starts the service on this fixture; returns (process, folder, http port, sip port)."""
    folder = tempfile.mkdtemp(prefix="fake-service-test-")
    fixture = os.path.join(folder, "fixture.json")
    with open(fixture, "w", encoding="utf-8") as f:
        json.dump(fixture_obj, f)
    ports_file = os.path.join(folder, "ports.json")
    proc = subprocess.Popen([sys.executable, SCRIPT, "--fixture", fixture,
                             "--ports-file", ports_file,
                             "--log", os.path.join(folder, "service.log")],
                            stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + WAIT
    while not os.path.exists(ports_file):
        if proc.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("fake service did not start")
        time.sleep(0.02)
    with open(ports_file, encoding="utf-8") as f:
        ports = json.load(f)
    return proc, folder, ports["http"], ports["sip"]


def stop_service(proc, folder):
    proc.terminate()
    code = proc.wait(WAIT)
    shutil.rmtree(folder, ignore_errors=True)
    assert code == 0, "fake service exited with %s on SIGTERM" % code


class ServiceTestCase(unittest.TestCase):
    """One service per test class, started on the class's FIXTURE."""
    FIXTURE = {}

    @classmethod
    def setUpClass(cls):
        cls.proc, cls.dir, cls.http, cls.sip = start_service(cls.FIXTURE)

    @classmethod
    def tearDownClass(cls):
        stop_service(cls.proc, cls.dir)


class FakeServiceTest(ServiceTestCase):
    FIXTURE = FIXTURE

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

    def post_login(self, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.http, timeout=WAIT)
        try:
            conn.request("POST", "/service/sipualogin.php", body,
                         {"Content-Type": "application/x-www-form-urlencoded"})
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

    # -- tests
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
                sent = agent.request("MESSAGE", "sip:tovrelbox@127.0.0.1", "Content-Type: text/plain\r\n", body)
                self.assertEqual(status_of(agent.final()[0]), 200)
                agent.sock.sendto(sent, ("127.0.0.1", self.sip))     # a retransmission
                self.assertEqual(status_of(agent.final()[0]), 200)
                messages = self.control("messages")["messages"]
                self.assertEqual(len(messages), 1)
                self.assertEqual(base64.b64decode(messages[0]["body_b64"]), body)
                self.assertEqual(messages[0]["from_user"], "70001")

    def test_ping_gets_a_ping_reply_from_the_control_user(self):
        agent = self.agent("70003", "pw3")
        self.assertEqual(status_of(agent.register()), 200)
        agent.request("MESSAGE", "sip:tovrelbox@127.0.0.1", "Content-Type: text/plain\r\n", b"ping,70003")
        self.assertEqual(status_of(agent.final()[0]), 200)
        head, body = agent.receive()
        self.assertTrue(head.startswith("MESSAGE sip:70003@127.0.0.1:%d" % agent.port), head)
        self.assertIn("sip:tovrelbox@127.0.0.1:%d" % self.sip, header(head, "From"))
        self.assertEqual(body, b"ping,50")

    def test_control_message_reaches_the_registered_socket(self):
        agent = self.agent("70003", "pw3")
        self.assertEqual(status_of(agent.register()), 200)
        sent = self.control("send-message", {"to_user": "70003", "body": "close", "from_user": "mallory"})
        head, body = agent.receive()
        self.assertEqual(body, b"close")
        self.assertIn("sip:mallory@", header(head, "From"))
        via = header(head, "Via")
        reply = ("SIP/2.0 200 OK\r\nVia: %s\r\nFrom: %s\r\nTo: %s;tag=x\r\nCall-ID: %s\r\nCSeq: %s\r\n"
                 "Content-Length: 0\r\n\r\n") % (via, header(head, "From"), header(head, "To"),
                                                  header(head, "Call-ID"), header(head, "CSeq"))
        agent.sock.sendto(reply.encode(), ("127.0.0.1", self.sip))
        status = self.wait_for(lambda: next(m["status"] for m in self.control("sent-messages")["messages"]
                                            if m["id"] == sent["id"]))
        self.assertEqual(status, 200)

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
        agent.request("ACK", "sip:5550001@127.0.0.1:%d" % self.sip, call_id="call-echo", to_tag=to_tag)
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

    @unittest.skipUnless(shutil.which("sipp"), "sipp is not installed")
    def test_sipp_places_and_ends_a_call(self):
        # An independent SIP stack: its stock caller must get through a whole call.
        result = subprocess.run(
            ["sipp", "-sn", "uac", "-s", "5550001", "-i", "127.0.0.1", "-p", "0", "-m", "1",
             "-timeout", "20", "-timeout_error", "-nostdin",
             "127.0.0.1:%d" % self.sip],
            cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
