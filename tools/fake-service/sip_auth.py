"""Digest challenges (MD5) for the requests the service wants signed."""

import sipdigest


class Challenger:
    def __init__(self, state, transactions):
        self.state = state
        self.transactions = transactions
        self.digest = sipdigest.Authenticator(state.realm, state.qop)

    def refuse(self, msg, tx, code):
        """0 when msg carries valid credentials; otherwise answers it and
        returns the status sent (the challenge code, 401 or 407, or 403)."""
        header = "authorization" if code == 401 else "proxy-authorization"
        result, _user = self.digest.check(msg.get(header) or msg.get("authorization")
                                          or msg.get("proxy-authorization"),
                                          msg.method, self.state.sip_passwords.get)
        if result == "ok":
            return 0
        if result == "forbidden":
            self.transactions.respond(tx, 403)
            return 403
        challenge = "www-authenticate" if code == 401 else "proxy-authenticate"
        self.transactions.respond(tx, code, [(challenge, self.digest.challenge(stale=(result == "stale")))])
        return code
