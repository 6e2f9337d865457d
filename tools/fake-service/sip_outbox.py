"""MESSAGEs the service sends to clients: single ones (replies, pushes,
forgeries), bursts that go as fast as the client answers, and steady
streams that go at their due time whether or not it keeps up."""

import base64
import collections
import random
import socket
import time

import sipmsg
from sip_transactions import SERVER_HEADER
from state import CONTROL_USER


class Outbox:
    def __init__(self, state, transactions, registrar):
        self.state = state
        self.transactions = transactions
        self.registrar = registrar
        self.host = transactions.host

    def send_message(self, to_user, body, from_user=CONTROL_USER, from_host=None,
                     content_type="text/plain", target=None, line_end=None,
                     source_host=None, via=None, on_answer=None):
        """Sends a MESSAGE to a registered client; returns its record or None.

        The body ends with the service's line end unless line_end says
        otherwise (b"" sends it as given). source_host and via forge where it
        comes from, as a hostile host would: the datagram leaves from
        source_host (another loopback address) and its top Via is via as
        given ("{port}" stands for the sending socket's port; "" writes no
        Via). A forgery is sent once, outside any transaction."""
        if target is None:
            target = self.registrar.client_address(to_user)
            if target is None:
                return None
        uri, dest = target
        end = self.state.body_line_end if line_end is None else line_end
        if end and not body.endswith(end):
            body += end
        record = {
            "id": self.state.next_id(), "time": time.time(), "to_user": to_user,
            "from_user": from_user, "body_b64": base64.b64encode(body).decode("ascii"),
            "body": body.decode("utf-8", errors="replace"), "status": None,
            "forged": source_host is not None or via is not None,
        }
        self.state.sent_messages.append(record)
        from_text = "<sip:%s@%s>;tag=%s" % (from_user, from_host or self.host, sipmsg.new_tag())
        headers = [
            ("from", from_text), ("to", "<sip:%s@%s>" % (to_user, self.host)),
            ("call-id", sipmsg.new_call_id()), ("cseq", "%d MESSAGE" % random.randint(1, 9999)),
            ("max-forwards", "70"), ("user-agent", SERVER_HEADER),
            ("content-type", content_type),
        ]
        req = sipmsg.build_request("MESSAGE", uri, headers, body)
        if record["forged"]:
            self._send_forged(req, dest, source_host, via)
            return record

        def on_response(resp):
            if resp is None:
                record["status"] = 408
            elif resp.status >= 200:
                record["status"] = resp.status
                record["_answered"] = time.monotonic()
            else:
                return
            if on_answer is not None:
                on_answer(record["status"])
        record["_sent"] = time.monotonic()
        record["_tx"] = self.transactions.send_request(req, dest, on_response)
        record["_request"], record["_dest"] = req, dest
        return record

    def send_merged(self, record_id):
        """Sends a MESSAGE sent before again under a new Via branch, its From
        tag, Call-ID and CSeq kept: the one request reaching the client twice,
        as a forking proxy delivers it (RFC 3261 8.2.2.2). Returns the copy's
        record (its status the client's answer), or None when no such message
        went out."""
        original = next((m for m in self.state.sent_messages
                         if m["id"] == record_id and "_request" in m), None)
        if original is None:
            return None
        sent = original["_request"]
        req = sipmsg.Message()
        req.method, req.uri, req.body = sent.method, sent.uri, sent.body
        req.headers = [(k, v) for k, v in sent.headers if k != "via"]
        record = {k: v for k, v in original.items() if not k.startswith("_")}
        record.update({"id": self.state.next_id(), "time": time.time(), "status": None,
                       "merge_of": record_id})
        self.state.sent_messages.append(record)

        def on_response(resp):
            if resp is None:
                record["status"] = 408
            elif resp.status >= 200:
                record["status"] = resp.status
        record["_tx"] = self.transactions.send_request(req, original["_dest"], on_response)
        return record

    def send_burst(self, to_user, bodies, window):
        """Sends bodies as MESSAGEs to a registered client as fast as it takes
        them: at most window unanswered at a time, the next one as soon as one
        is answered. Returns the burst's record (its times on the monotonic
        clock), or None when the user is not registered."""
        target = self.registrar.client_address(to_user)
        if target is None:
            return None
        burst = {"id": self.state.next_id(), "count": len(bodies), "sent": 0, "answered": 0,
                 "ok": 0, "first_sent": None, "last_answered": None}
        waiting = collections.deque(bodies)

        def send_next():
            if not waiting:
                return
            body = waiting.popleft()
            if burst["first_sent"] is None:
                burst["first_sent"] = time.monotonic()
            burst["sent"] += 1
            self.send_message(to_user, body, target=target, on_answer=answered)

        def answered(status):
            burst["answered"] += 1
            burst["ok"] += status == 200
            burst["last_answered"] = time.monotonic()
            send_next()

        self.state.bursts[burst["id"]] = burst
        for _ in range(min(max(1, window), len(bodies))):
            send_next()
        return burst

    def send_stream(self, to_user, bodies, rate, target=None):
        """Sends bodies as MESSAGEs at a steady rate (per second), whether or
        not the client keeps up, as a service pushing reports does: each one
        leaves at its due time and is retransmitted until answered or timed
        out (64 x T1). target ("ip:port") sends to an agent that did not
        register. Returns the stream's record, or None when there is nobody
        to send to."""
        if target is not None:
            host, _, port = target.rpartition(":")
            target = ("sip:%s@%s:%s" % (to_user, host, port), (host, int(port)))
        else:
            target = self.registrar.client_address(to_user)
        if target is None:
            return None
        stream = {"id": self.state.next_id(), "count": len(bodies), "rate": rate,
                  "_records": [], "_start": time.monotonic() + 0.05}

        def send(body):
            stream["_records"].append(self.send_message(to_user, body, target=target))

        self.state.streams[stream["id"]] = stream
        for i, body in enumerate(bodies):
            self.transactions.later(stream["_start"] + i / float(rate) - time.monotonic(),
                                    lambda b=body: send(b))
        return stream

    @staticmethod
    def stream_summary(stream):
        """What became of a stream: how many were answered and how fast,
        how many needed a retransmission and how many were never answered
        (their transaction timed out); latencies from the first send to the
        answer, on the monotonic clock."""
        records = stream["_records"]
        answered = [r for r in records if r["status"] is not None and r["status"] != 408]
        latencies = sorted(r["_answered"] - r["_sent"] for r in answered if "_answered" in r)
        slowest = max((r for r in answered if "_answered" in r), key=lambda r: r["_answered"] - r["_sent"],
                      default=None)

        def percentile(share):
            if not latencies:
                return None
            return latencies[min(len(latencies) - 1, max(0, int(len(latencies) * share + 0.999999) - 1))]
        done = len(records) == stream["count"] and all(r["status"] is not None for r in records)
        return {
            "id": stream["id"], "count": stream["count"], "rate": stream["rate"], "sent": len(records),
            "answered": len(answered), "ok": sum(r["status"] == 200 for r in answered),
            "never_answered": sum(r["status"] == 408 for r in records),
            "retransmitted": sum(r["_tx"].sends > 1 for r in records if r.get("_tx") is not None),
            "done": done, "p50": percentile(0.50), "p99": percentile(0.99),
            "max": latencies[-1] if latencies else None,
            "slowest_sent": slowest["_sent"] if slowest else None,
            "first_sent": records[0]["_sent"] if records else None,
            "last_answered": max((r["_answered"] for r in answered if "_answered" in r), default=None),
        }

    def _send_forged(self, req, dest, source_host, via):
        sock = self.transactions.sock
        if source_host is not None:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((source_host, 0))
        try:
            sent_by = "%s:%d" % sock.getsockname()
            if via is None:
                via = "SIP/2.0/UDP %s;branch=%s;rport" % (sent_by, sipmsg.new_branch())
            via = via.replace("{port}", str(sock.getsockname()[1]))
            if via:
                if "branch=" not in via:
                    via += ";branch=" + sipmsg.new_branch()
                req.headers.insert(0, ("via", via))
            sock.sendto(req.to_bytes(), dest)
            self.state.log("sip: -> %s from %s (forged)" % (req.first_line(), sent_by))
        finally:
            if sock is not self.transactions.sock:
                sock.close()
