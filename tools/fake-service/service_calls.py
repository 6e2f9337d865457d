"""The service's side of callback calls and hosted conferences.

A callback rings the subscriber's own phone first and, once it answers, the
other party; a conference calls each member in. Both are calls the service
places on the telephone network, so nothing of them travels as SIP to the
client: it only hears of them through pushed "callbackstats" and
"meetmestats" replies. How a leg or a member behaves follows the number's
call behaviour (the fixture's "numbers", "number_patterns" or the default
by prefix): "answer" answers after ringing, "answer_after" after its ms,
"ring" rings until hung up, "busy", "unknown" and "reject" fail, and
"hangup_after" answers and hangs up after its ms.

Like the real service it checks the SIP user and password of the start
commands, refuses a start while another call of the account runs, and obeys
the hang-up and member commands only with an id of the sender's own call.
"""

import itertools

import codepage

DEFAULT_TIMING = {
    "callback": {"first_ms": 80, "step_ms": 80},
    "meetme": {"first_ms": 80, "step_ms": 80, "limit": 12},
}

MEMBER_FLAGS = {
    "meetmenoaudio": ("muted", True), "meetmeaudio": ("muted", False),
    "meetmenowait": ("held", True), "meetmewait": ("held", False),
}
ALL_MEMBER_FLAGS = {
    "meetmeallnoaudio": ("muted", True), "meetmeallaudio": ("muted", False),
    "meetmeallnowait": ("held", True), "meetmeallwait": ("held", False),
}
FAILING_ACTIONS = ("busy", "unknown", "reject")


def _text(field):
    return codepage.decode(field)


class Leg:
    """One call the service places: a callback leg or a conference member."""

    def __init__(self, leg_id, number):
        self.id = leg_id
        self.number = number
        self.state = "idle"         # calling, progress, callanswer, endcall
        self.muted = False
        self.held = False
        self.ended_by = None
        self.timers = []
        self.end = None             # ends the call, given who ended it

    @property
    def live(self):
        return self.state not in ("idle", "endcall")

    def to_json(self):
        return {"id": self.id, "number": self.number, "state": self.state,
                "muted": self.muted, "held": self.held, "ended_by": self.ended_by}


class Callback:
    def __init__(self, callback_id, user, own, other):
        self.id = callback_id
        self.user = user
        self.own = Leg("%d01" % callback_id, own)
        self.other = Leg("%d02" % callback_id, other)
        self.timers = []
        self.hangups = []           # the ids the client hung up with
        self.end = None             # ends both legs, given who ended them

    @property
    def running(self):
        return self.own.state != "endcall"

    def to_json(self):
        return {"id": self.id, "user": self.user, "own": self.own.to_json(),
                "other": self.other.to_json(), "hangups": list(self.hangups),
                "running": self.running}


class ServiceCalls:
    def __init__(self, state, scheduler, send, lock):
        """send(user, body bytes, source address) pushes a reply to the client;
        lock is held around everything the scheduler runs later."""
        self.state = state
        self.sched = scheduler
        self.send = send
        self.lock = lock
        self._ids = itertools.count(17)
        self.timing = {k: dict(v) for k, v in DEFAULT_TIMING.items()}
        for kind in self.timing:
            self.timing[kind].update(state.fixture.get(kind, {}))
        self.callbacks = []
        self.members = {}           # SIP user -> [Leg] of the user's conference

    # -- the control API
    def configure(self, args):
        for kind in self.timing:
            self.timing[kind].update(args.get(kind, {}))

    def to_json(self):
        return {"callbacks": [c.to_json() for c in self.callbacks],
                "conferences": {user: [m.to_json() for m in legs]
                                for user, legs in self.members.items()}}

    # -- commands
    def handle(self, word, fields, user, src):
        """Answers one command; False when the word is not one of these."""
        args = [_text(f) for f in fields[1:]]
        handlers = {
            "startcallback": self._start_callback, "callbackhangup": self._callback_hangup,
            "startmeetme": self._start_meetme, "meetmehangup": self._member_hangup,
        }
        if word in handlers:
            handlers[word](user, args, src)
            return True
        if word in MEMBER_FLAGS:
            self._member_flag(user, args, src, MEMBER_FLAGS[word], everybody=False)
            return True
        if word in ALL_MEMBER_FLAGS:
            self._member_flag(user, args, src, ALL_MEMBER_FLAGS[word], everybody=True)
            return True
        return False

    def _reply(self, user, src, text):
        self.send(user, codepage.encode(text), src)

    def _authenticated(self, user, args):
        return self.state.commands_own_login(user, args)

    def _balance(self, user):
        found = self.state.account_of_sip_user(user)
        if found is None:
            return 0.0
        try:
            return float(found[1]["balance"])
        except ValueError:
            return 0.0

    def _callback_of(self, user):
        return next((c for c in self.callbacks if c.user == user and c.running), None)

    def _live_members(self, user):
        return [m for m in self.members.get(user, []) if m.live]

    def _softphone_call(self, user):
        return any(c.user == user and c.state != "ended" and c.direction == "outgoing"
                   for c in self.state.calls)

    @staticmethod
    def _dialable(number):
        return number.isdigit() and 8 <= len(number) <= 18

    def _refusal(self, user, args, kind):
        """The refusal a start command gets, or None when it may go on."""
        if not self._authenticated(user, args):
            return "startcallback,authfaile" if kind == "callback" else ""
        if self._balance(user) < 0.1:
            return kind + "nomoney"
        if kind == "callback":
            if self._callback_of(user):
                return "startcallback,currcall"
            if self._live_members(user):
                return "startcallback,currcallmeetme"
            if self._softphone_call(user):
                return "startcallback,currcallsoft"
            return None
        if self._callback_of(user):
            return "startmeetme,currcallback"
        if self._softphone_call(user):
            return "startmeetme,currcallsoft"
        if len(self._live_members(user)) >= int(self.timing["meetme"]["limit"]):
            return "startmeetme,limit"
        return None

    def _refused(self, user, args, src, kind, numbers):
        """Answers a start command that the service refuses; True when it did."""
        refusal = self._refusal(user, args, kind)
        wanted = args[2:2 + numbers]
        if refusal is None and (len(wanted) < numbers or not all(map(self._dialable, wanted))):
            refusal = kind + "nophone"
        if refusal is None:
            return False
        self.state.log("service: start%s refused: %s" % (kind, refusal or "bad credentials"))
        if refusal:
            self._reply(user, src, refusal)
        return True

    def _reporter(self, user, src, keyword):
        def report(leg, word):
            leg.state = word
            self._reply(user, src, "%s,%s,%s,%s" % (keyword, leg.number, word, leg.id))
        return report

    @staticmethod
    def _ender(legs, timers, report):
        """Ends the legs that still run, in order, and what was still to come."""
        def end(by):
            for leg in legs:
                if leg.live:
                    leg.ended_by = by
                    report(leg, "endcall")
            for timer in timers:
                timer["cancelled"] = True
        return end

    def _start_callback(self, user, args, src):
        if self._refused(user, args, src, "callback", numbers=2):
            return
        callback = Callback(next(self._ids), user, args[2], args[3])
        self.callbacks.append(callback)
        self._reply(user, src, "startcallback,starcall")
        timing = self.timing["callback"]
        report = self._reporter(user, src, "callbackstats")
        # The service ends the other party with the subscriber's phone.
        callback.end = self._ender((callback.other, callback.own), callback.timers, report)

        def own_answered():
            self._run_leg(callback.other, timing, callback.timers, report,
                          answered=lambda: None, ended=callback.end)

        self._run_leg(callback.own, timing, callback.timers, report,
                      answered=own_answered, ended=callback.end, first_ms=timing["first_ms"])

    def _callback_hangup(self, user, args, src):
        callback = self._callback_of(user)
        call_id = args[0] if args else ""
        if callback is None or call_id != callback.own.id:
            self.state.log("service: callbackhangup with unknown id %r" % call_id)
            return
        callback.hangups.append(call_id)
        self._later(callback.timers, self.timing["callback"]["step_ms"], lambda: callback.end("client"))

    def _start_meetme(self, user, args, src):
        if self._refused(user, args, src, "meetme", numbers=1):
            return
        member = Leg("%d" % next(self._ids), args[2])
        self.members.setdefault(user, []).append(member)
        self._reply(user, src, "startmeetme,ok")
        timing = self.timing["meetme"]
        report = self._reporter(user, src, "meetmestats")
        member.end = self._ender((member,), member.timers, report)
        self._run_leg(member, timing, member.timers, report, answered=lambda: None,
                      ended=member.end, first_ms=timing["first_ms"])

    def _member(self, user, args):
        member_id = args[0] if args else ""
        member = next((m for m in self._live_members(user) if m.id == member_id), None)
        if member is None:
            self.state.log("service: no member %r in the conference of %s" % (member_id, user))
        return member

    def _member_hangup(self, user, args, src):
        member = self._member(user, args)
        if member is not None:
            self._later(member.timers, self.timing["meetme"]["step_ms"], lambda: member.end("client"))

    def _member_flag(self, user, args, src, flag, everybody):
        member = self._member(user, args)
        if member is None:
            return
        name, value = flag
        for target in self._live_members(user) if everybody else [member]:
            setattr(target, name, value)

    # -- one call on the telephone network
    def _later(self, timers, ms, fn):
        def run():
            with self.lock:
                fn()
        timers.append(self.sched.call_later(ms / 1000.0, run))

    def _run_leg(self, leg, timing, timers, report, answered, ended, first_ms=None):
        """Reports calling, progress and the answer or the failure of a leg,
        each after the configured steps."""
        behaviour = self.state.behaviour(leg.number)
        action = behaviour.get("action", "answer")
        step = timing["step_ms"]
        at = step if first_ms is None else first_ms
        self._later(timers, at, lambda: report(leg, "calling"))
        at += step
        if action in FAILING_ACTIONS:
            self._later(timers, at, lambda: ended("network"))
            return
        self._later(timers, at, lambda: report(leg, "progress"))
        if action == "ring":
            return
        at += behaviour.get("ms", step) if action == "answer_after" else step

        def answer():
            report(leg, "callanswer")
            answered()
        self._later(timers, at, answer)
        if action == "hangup_after":
            self._later(timers, at + behaviour.get("ms", 2000), lambda: ended("network"))
