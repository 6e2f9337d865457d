"""What the fake service knows: accounts, scripts from the fixture and the
control API, and the logs that tests poll. One lock guards it all."""

import heapq
import itertools
import re
import threading
import time
import traceback

import account_forms

CONTROL_USER = "tovrelbox"

# Call behaviour by number prefix when the fixture says nothing about a number.
DEFAULT_NUMBER_PATTERNS = [
    (r"486\d*", {"action": "busy"}),
    (r"404\d*", {"action": "unknown"}),
    (r"180\d*", {"action": "ring"}),
    (r"181\d*", {"action": "answer_after", "ms": 2000, "rtp": "echo"}),
    (r"777\d*", {"action": "answer", "rtp": "tone"}),
    (r"999\d*", {"action": "hangup_after", "ms": 2000, "rtp": "tone"}),
    (r".*", {"action": "answer", "rtp": "echo"}),
]

ACCOUNT_DEFAULTS = {
    "balance": "100.00", "plan": "(null)", "extra": "(null)", "bound_phone": "(null)",
    # What the account information shows besides the balance and the plan.
    "expiry": "(null)", "protection": "(null)", "last_ip": "127.0.0.1", "last_login": "(null)",
    "registered": "(null)", "meetme_size": "12",
}


class Scheduler:
    """Runs callables later on one thread, in due order."""

    def __init__(self):
        self._heap = []
        self._count = itertools.count()
        self._cond = threading.Condition()
        self._stop = False
        self._thread = threading.Thread(target=self._run, name="scheduler", daemon=True)
        self._thread.start()

    def call_later(self, seconds, fn):
        handle = {"cancelled": False}
        with self._cond:
            heapq.heappush(self._heap, (time.monotonic() + max(0.0, seconds), next(self._count), fn, handle))
            self._cond.notify()
        return handle

    def stop(self):
        with self._cond:
            self._stop = True
            self._cond.notify()
        self._thread.join(2)

    def _run(self):
        while True:
            with self._cond:
                while not self._stop and (not self._heap or self._heap[0][0] > time.monotonic()):
                    timeout = self._heap[0][0] - time.monotonic() if self._heap else None
                    self._cond.wait(timeout)
                if self._stop:
                    return
                _, _, fn, handle = heapq.heappop(self._heap)
            if not handle["cancelled"]:
                try:
                    fn()
                except Exception:  # a broken action must not stop the others
                    traceback.print_exc()


class State:
    def __init__(self, fixture, log=None):
        self.lock = threading.RLock()
        self.fixture = fixture
        self.log = log or (lambda text: None)
        self.stopping = threading.Event()
        self.http_port = 0
        self.sip_port = 0
        sip = fixture.get("sip", {})
        self.realm = sip.get("realm", "127.0.0.1")
        self.qop = bool(sip.get("qop", True))
        self.max_expires = sip.get("expires")
        self.challenge_messages = int(sip.get("challenge_messages", 0) or 0)
        self.challenge_invites = int(sip.get("challenge_invites", 0) or 0)
        # The server as the login answer names it; it listens on 127.0.0.1,
        # so another name must resolve there ("localhost").
        self.server_host = str(sip.get("server_host", "127.0.0.1"))
        # User agents commonly end a text body with a line end.
        self.body_line_end = str(sip.get("body_line_end", "\r\n")).encode("latin-1")
        ping = fixture.get("ping", {})
        self.ping_delay_ms = int(ping.get("delay_ms", 50))
        self.ping_reported_ms = ping.get("reported_ms")
        self.login_prefix = str(fixture.get("login_prefix", "1"))

        self.accounts = {}          # login name -> account dict
        self.sip_passwords = {}     # SIP user -> SIP password
        self.login_scripts = {}     # login name -> script
        for acc in fixture.get("accounts", []):
            acc = dict(ACCOUNT_DEFAULTS, **acc)
            acc.setdefault("sip_user", acc["username"])
            acc.setdefault("sip_password", acc.get("password", ""))
            self.accounts[acc["username"]] = acc
            self.sip_passwords[acc["sip_user"]] = acc["sip_password"]
            if "login" in acc:
                self.login_scripts[acc["username"]] = dict(acc["login"])
        for user, password in fixture.get("sip_users", {}).items():
            self.sip_passwords[user] = password
        for user, script in fixture.get("login_scripts", {}).items():
            self.login_scripts[user] = dict(script)

        self.replies = {}           # command word -> reply script
        for word, script in fixture.get("replies", {}).items():
            self.set_reply(word, script)
        self.numbers = dict(fixture.get("numbers", {}))
        self.number_patterns = [(p["pattern"], p) for p in fixture.get("number_patterns", [])]
        self.forms = {}
        for path, script in fixture.get("forms", {}).items():
            self.forms[path] = script if isinstance(script, list) else [script]

        account_forms.init_state(self, fixture)

        self._seq = itertools.count(1)
        self.messages = []          # MESSAGEs received
        self.sent_messages = []     # MESSAGEs we sent, with the client's answer
        self.bursts = {}            # bursts of MESSAGEs sent by send-burst, by id
        self.streams = {}           # steady streams of MESSAGEs sent by send-stream, by id
        self.requests = []          # every SIP request seen
        self.http_requests = []     # every HTTP request to the pages and forms
        self.registrations = {}     # SIP user -> registration dict
        self.calls = []             # call objects, see sip_call.Call

    def next_id(self):
        return next(self._seq)

    def account_of_sip_user(self, user):
        """(login name, account) of the account with that SIP user, or None."""
        for name, account in self.accounts.items():
            if account["sip_user"] == user:
                return name, account
        return None

    def commands_own_login(self, sender, args):
        """Whether a command's first two arguments are its sender's own SIP
        user and password, as the service checks every command's login."""
        return len(args) >= 2 and args[0] == sender and self.sip_passwords.get(sender) == args[1]

    # -- scripts
    def set_reply(self, word, script):
        if script is None:
            self.replies.pop(word, None)
            return
        if isinstance(script, str):
            script = {"bodies": [script]}
        elif isinstance(script, list):
            script = {"bodies": script}
        self.replies[word] = script

    def behaviour(self, number):
        if number in self.numbers:
            return dict(self.numbers[number])
        for pattern, behaviour in self.number_patterns + DEFAULT_NUMBER_PATTERNS:
            if re.fullmatch(pattern, number):
                return {k: v for k, v in behaviour.items() if k != "pattern"}
        return {"action": "answer", "rtp": "echo"}

    def login_answer(self, account):
        nonempty = account_forms.nonempty
        return ",".join([
            self.login_prefix, "ok", self.server_host, str(self.sip_port),
            # A fixture may hand out a SIP password the registrar refuses.
            nonempty(account["sip_user"]),
            nonempty(account.get("sip_password_in_reply") or account["sip_password"]),
            nonempty(account["balance"]), nonempty(account["plan"]),
            nonempty(account["extra"]), nonempty(account["bound_phone"]),
        ])

    def clear_logs(self):
        with self.lock:
            self.messages.clear()
            self.sent_messages.clear()
            self.requests.clear()
            self.http_requests.clear()
            self.calls[:] = [c for c in self.calls if c.state != "ended"]
