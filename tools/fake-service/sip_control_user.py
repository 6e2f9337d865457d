"""The control user "tovrelbox": the service's side of the MESSAGE
commands. Every MESSAGE is recorded; those to the control user are
answered 200 and their command gets its reply (a scripted one, a callback
or conference step, an account form's, or the ping's)."""

import base64
import re
import time

import account_forms
import service_calls
import sipmsg
from state import CONTROL_USER


class ControlUser:
    def __init__(self, state, transactions, challenger, registrar, outbox):
        self.state = state
        self.transactions = transactions
        self.challenger = challenger
        self.registrar = registrar
        self.outbox = outbox
        self.service_calls = service_calls.ServiceCalls(state, transactions.sched, self.send_reply,
                                                        state.lock)

    def on_message(self, msg, tx):
        try:
            to_user = msg.request_uri.user
        except sipmsg.SipError:
            to_user = msg.to.user
        if to_user == CONTROL_USER and self.state.challenge_messages in (401, 407):
            if self.challenger.refuse(msg, tx, self.state.challenge_messages):
                return
        body = msg.body
        ctype = msg.content_type
        payload = _cpim_payload(body) if ctype.lower().startswith("message/cpim") else body
        record = {
            "seq": self.state.next_id(), "time": time.time(), "from_user": msg.from_.user,
            "from": msg.get("from"), "to_user": to_user, "content_type": ctype,
            "body_b64": base64.b64encode(payload).decode("ascii"),
            "body": payload.decode("utf-8", errors="replace"),
            "raw_b64": base64.b64encode(body).decode("ascii"),
            "source": "%s:%d" % tx.dest, "user_agent": msg.get("user-agent"),
        }
        self.state.messages.append(record)
        if to_user != CONTROL_USER:
            self.transactions.respond(tx, 404)
            return
        self.transactions.respond(tx, 200)
        if ctype.lower().startswith(("text/", "message/cpim")) or not ctype:
            self._answer_command(payload, msg.from_.user, tx.dest)

    def _answer_command(self, payload, from_user, src):
        fields = payload.split(b",")
        word = fields[0].strip().decode("latin-1")
        script = self.state.replies.get(word)
        if script is not None:
            if script.get("times") is not None:
                script["times"] -= 1
                if script["times"] <= 0:
                    self.state.replies.pop(word, None)
            delay = script.get("delay_ms", 0) / 1000.0
            step = script.get("interval_ms", 0) / 1000.0
            for i, body in enumerate(script.get("bodies", [])):
                data = _substitute(body, fields, from_user)
                self.transactions.later(delay + i * step,
                                        lambda d=data: self.send_reply(from_user, d, src))
            return
        if self.service_calls.handle(word, fields, from_user, src):
            return
        answers = {"getaddr": account_forms.addr_reply,
                   "getuserinfo": account_forms.userinfo_reply,
                   "setbindphone": account_forms.setbindphone_reply}
        if word in answers:
            reply = answers[word](self.state, fields, from_user)
            if reply is not None:
                self.transactions.later(0, lambda: self.send_reply(from_user, reply, src))
            return
        if word == "ping":
            reported = self.state.ping_reported_ms
            ms = self.state.ping_delay_ms if reported is None else int(reported)
            self.transactions.later(self.state.ping_delay_ms / 1000.0,
                                    lambda: self.send_reply(from_user, b"ping,%d" % ms, src))

    def send_reply(self, user, body, src):
        target = self.registrar.client_address(user)
        if target is None:
            target = ("sip:%s@%s:%d" % (user, src[0], src[1]), src)
        self.outbox.send_message(user, body, CONTROL_USER, target=target)


def _cpim_payload(body):
    """The content inside a message/cpim wrapper (RFC 3862)."""
    parts = re.split(rb"\r?\n\r?\n", body, maxsplit=2)
    return parts[2] if len(parts) == 3 else body


def _substitute(body, fields, from_user):
    """Fills {1}, {2}... with the command's fields and {user} with the sender."""
    if isinstance(body, dict) and "body_b64" in body:
        return base64.b64decode(body["body_b64"])
    data = body.encode("utf-8") if isinstance(body, str) else bytes(body)

    def field(m):
        n = int(m.group(1))
        return fields[n] if n < len(fields) else m.group(0)
    data = re.sub(rb"\{(\d+)\}", field, data)
    return data.replace(b"{user}", from_user.encode("utf-8"))
