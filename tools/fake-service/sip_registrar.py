"""The registrar: REGISTER with Digest, the bindings it holds, and where a
registered client is reached."""

import re
import secrets
import time

import sipmsg


class Registrar:
    def __init__(self, state, transactions, challenger):
        self.state = state
        self.transactions = transactions
        self.challenger = challenger

    def client_address(self, user):
        """(Request-URI, address) of a registered client, or None."""
        reg = self.state.registrations.get(user)
        if not reg or not reg.get("registered"):
            return None
        return reg["contact"], reg["_dest"]

    def on_register(self, msg, tx):
        user = msg.to.user
        regs = self.state.registrations
        reg = regs.setdefault(user, {
            "user": user, "contact": None, "source": None, "count": 0, "last_status": None,
            "registered": False, "expires": 0, "user_agent": None, "time": None,
        })
        reg["count"] += 1
        reg["user_agent"] = msg.get("user-agent")
        refused = self.challenger.refuse(msg, tx, 401)
        if refused:
            reg["last_status"] = refused
            return
        contacts = msg.get_all("contact")
        header_expires = msg.get("expires")
        default_expires = int(header_expires) if header_expires and header_expires.strip().isdigit() else 3600
        headers = []
        granted = default_expires
        if contacts and contacts[0].strip() == "*":
            granted = 0
        elif contacts:
            first = sipmsg.Address(contacts[0])
            raw_expires = first.params.get("expires")
            granted = int(raw_expires) if raw_expires and raw_expires.isdigit() else default_expires
            if self.state.max_expires is not None and granted > 0:
                granted = min(granted, int(self.state.max_expires))
            if granted > 0:
                reg.update(contact=str(first.uri), contact_header=contacts[0],
                           source="%s:%d" % tx.dest, registered=True, expires=granted,
                           time=time.time())
                reg["_dest"] = tx.dest
                plain = re.sub(r";\s*expires=[^;]*", "", contacts[0], flags=re.I)
                headers.append(("contact", "%s;expires=%d%s" % (plain, granted,
                                                               _grant_gruu(msg, first, reg))))
        else:
            # A query for the bindings: answer with what we hold.
            if reg["registered"]:
                headers.append(("contact", "<%s>;expires=%d" % (reg["contact"], reg["expires"])))
            granted = reg["expires"] if reg["registered"] else 0
        if contacts and granted == 0:
            reg.update(registered=False, expires=0)
        headers.append(("expires", str(granted)))
        headers.append(("date", time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime())))
        self.transactions.respond(tx, 200, headers)
        reg["last_status"] = 200


def _grant_gruu(msg, contact, reg):
    """The GRUU parameters of the 200's Contact (RFC 5627): granted, as
    common registrars do, when the REGISTER says it supports GRUU and
    names its instance. The public GRUU is the address of record with
    the instance, so it names the domain and no port."""
    instance = contact.params.get("+sip.instance")
    supported = {t.strip().lower() for t in msg.get_all("supported")}
    if not instance or "gruu" not in supported:
        reg.pop("pub_gruu", None)
        reg.pop("temp_gruu", None)
        return ""
    domain = msg.to.uri.host
    reg["pub_gruu"] = "sip:%s@%s;gr=%s" % (reg["user"], domain, instance.strip("<>"))
    reg["temp_gruu"] = "sip:tgruu.%s@%s;gr" % (secrets.token_hex(6), domain)
    return ';pub-gruu="%s";temp-gruu="%s"' % (reg["pub_gruu"], reg["temp_gruu"])
