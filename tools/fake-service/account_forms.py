"""The account pages' side of the service: the address book form (list, add,
delete) and its "getaddr" reply, the account information form and its
"userinfo" reply, the mobile binding form and the "setbindphone" unbinding,
the SMS form and the top-up card form.

Each field is read in the encoding the real service reads it in, strictly:
the login name and password, card numbers and passwords and the SMS
recipient in code page 936, contact names and numbers and the SMS text in
UTF-8. A field that is not valid in its encoding, a wrong login or a wrong
web token is refused, so a client that sends the wrong bytes fails here as
it would against the service."""

import hashlib
from xml.sax.saxutils import quoteattr

import codepage

BOM = b"\xef\xbb\xbf"

ADDRESS_PATH = "/service/getaddress.php"
INFO_PATH = "/service/getuserinfo.php"
BIND_PATH = "/service/setbindphone.php"
SMS_PATH = "/service/softsendsms.php"
CARD_PATHS = ("/softacctcard.php", "/service/softacctcard.php")


class Refused(Exception):
    """A form the service turns down, with its answer."""

    def __init__(self, answer):
        super().__init__(answer)
        self.answer = answer


def handles(path):
    return path in (ADDRESS_PATH, INFO_PATH, BIND_PATH, SMS_PATH) or path in CARD_PATHS


def field(fields, key, encoding, refusal):
    """A field's text in its encoding ("cp936" as Windows has it), or the refusal."""
    raw = fields.get(key, b"")
    try:
        return codepage.decode(raw, strict=True) if encoding == "cp936" else raw.decode(encoding)
    except UnicodeDecodeError:
        raise Refused(refusal)


def init_state(state, fixture):
    """Address books, cards and SMS settings from the fixture."""
    state.address_books = {}
    for account in fixture.get("accounts", []):
        state.address_books[account["username"]] = [
            {"name": str(c.get("name", "")), "phone": str(c.get("phone", ""))}
            for c in account.get("contacts", [])]
    state.cards = {str(c["number"]): {"password": str(c["password"]),
                                       "value": str(c.get("value", "50.00")),
                                       "used": bool(c.get("used", False))}
                   for c in fixture.get("cards", [])}
    # After a submitted SMS the service reports the result over SIP.
    state.sms_result_reply = bool(fixture.get("sms_result_reply", True))
    state.sms_result_delay_ms = int(fixture.get("sms_result_delay_ms", 300))
    state.sms_sent = []


def answer(state, sip, path, fields):
    """The service's answer (bytes) to a form posted to path, given its fields
    as sent ({key: bytes}, percent-decoded)."""
    try:
        if path == ADDRESS_PATH:
            return _address(state, fields)
        if path == INFO_PATH:
            return _user_info(state, fields)
        if path == BIND_PATH:
            return _bind_phone(state, fields)
        if path == SMS_PATH:
            return _sms(state, sip, fields)
        return _card(state, fields)
    except Refused as refused:
        return refused.answer


# -- address book

def _login(state, fields, refusal):
    name = field(fields, "username", "cp936", refusal)
    password = field(fields, "password", "cp936", refusal)
    account = state.accounts.get(name)
    if account is None or account["password"] != password:
        raise Refused(refusal)
    return name


def escaped_list(contacts):
    """The list as the service writes it: XML whose markup is escaped."""
    users = "".join('<User phone=%s name=%s/>' % (quoteattr(c["phone"], {'"': "&quot;"}),
                                                 quoteattr(c["name"], {'"': "&quot;"}))
                    for c in contacts)
    xml = '<?xml version="1.0" encoding="utf-8"?><userlist>%s</userlist>' % users
    xml = xml.replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
    return BOM + xml.encode("utf-8")


def _address(state, fields):
    refusal = BOM + b"error"
    command = field(fields, "cmd", "ascii", refusal)
    name = _login(state, fields, refusal)
    book = state.address_books.setdefault(name, [])
    if command == "list":
        return escaped_list(book)
    if command not in ("add", "del"):
        raise Refused(refusal)
    contact = {"name": field(fields, "addrname", "utf-8", refusal),
               "phone": field(fields, "addrphone", "utf-8", refusal)}
    if command == "add":
        if not contact["name"] or not contact["phone"]:
            raise Refused(refusal)
        book.append(contact)
    elif contact in book:
        book.remove(contact)
    return BOM + b"ok"


def addr_reply(state, command_fields, sender):
    """The "addr" reply to "getaddr,<sip user>,<sip password>,<sip user>", or
    None when the login is not the sender's."""
    found, _ = _account_of(state, command_fields, sender)
    if found is None:
        return None
    name, _ = found
    items = ["%s|%s" % (c["name"], c["phone"]) for c in state.address_books.get(name, [])]
    return ",".join(["addr"] + items).encode("utf-8")


# -- account information and the bound mobile

# The account's details in the order the service writes them, after the login
# name: balance, plan, expiry, password protection, last login IP and time,
# registration date and the largest conference.
INFO_KEYS = ("balance", "plan", "expiry", "protection", "last_ip", "last_login", "registered",
             "meetme_size")


def nonempty(value):
    """The value as the service writes it: "(null)" for an empty one, since
    the client's split drops empty fields and would shift the later ones."""
    value = "" if value is None else str(value)
    return value if value else "(null)"


def _user_info(state, fields):
    refusal = BOM + b"error"
    name = _login(state, fields, refusal)
    values = [name] + [nonempty(state.accounts[name].get(key)) for key in INFO_KEYS]
    return BOM + ",".join(["ok"] + values).encode("utf-8")


def is_mobile(phone):
    return len(phone) == 11 and phone.isascii() and phone.isdigit() and phone.startswith("1")


def _bind_phone(state, fields):
    refusal = BOM + b"error"
    name = _login(state, fields, refusal)
    phone = field(fields, "bindphone", "cp936", refusal)
    if not is_mobile(phone):
        raise Refused(refusal)
    if any(other != name and account.get("bound_phone") == phone
           for other, account in state.accounts.items()):
        return BOM + b"yesbindphone"
    state.accounts[name]["bound_phone"] = phone
    return BOM + b"ok"


def _account_of(state, command_fields, sender):
    """The sender's account when a command carries its own SIP login."""
    args = [codepage.decode(f) for f in command_fields[1:]]
    if not state.commands_own_login(sender, args):
        return None, args
    return state.account_of_sip_user(sender), args


def userinfo_reply(state, command_fields, sender):
    """The "userinfo" reply to "getuserinfo,<sip user>,<sip password>": the
    plan in UTF-8, the other values in code page 936, as the service writes
    them; None when the login is not the sender's."""
    found, _ = _account_of(state, command_fields, sender)
    if found is None:
        return None
    name, account = found
    values = [codepage.encode(nonempty(name))]
    for key in INFO_KEYS:
        value = nonempty(account.get(key))
        values.append(value.encode("utf-8") if key == "plan" else codepage.encode(value))
    return b",".join([b"userinfo"] + values)


def setbindphone_reply(state, command_fields, sender):
    """Unbinds on "setbindphone,<sip user>,<sip password>,tovrel" and answers
    "setbindphone,ok"; None for another login or marker."""
    found, args = _account_of(state, command_fields, sender)
    if found is None or len(args) < 3 or args[2] != "tovrel":
        return None
    found[1]["bound_phone"] = "(null)"
    return b"setbindphone,ok"


# -- SMS and cards: the web token stands for the SIP login

def web_token(password, user):
    """The token of the service's web pages and forms: the MD5 of the SIP
    password followed by the SIP user, in code page 936."""
    return hashlib.md5(codepage.encode(password + user)).hexdigest()


def _token_user(state, fields, refusal):
    user = field(fields, "uaid", "cp936", refusal)
    token = field(fields, "pass", "ascii", refusal)
    password = state.sip_passwords.get(user)
    if password is None or web_token(password, user) != token:
        raise Refused(refusal)
    found = state.account_of_sip_user(user)
    return user, found[1] if found else None


def _sms(state, sip, fields):
    user, account = _token_user(state, fields, BOM + "用户验证失败".encode("utf-8"))
    phone = field(fields, "phone", "cp936", BOM + "手机号码错误".encode("utf-8"))
    text = field(fields, "msg", "utf-8", BOM + "短信内容编码错误".encode("utf-8"))
    if not phone.isdigit():
        return BOM + "手机号码错误".encode("utf-8")
    if not text:
        return BOM + "短信内容不能为空".encode("utf-8")
    state.sms_sent.append({"user": user, "phone": phone, "msg": text})
    if state.sms_result_reply and sip is not None:
        balance = account["balance"] if account else "0"
        result = ("sendmsg,ok,%s" % balance).encode("utf-8")

        def report():
            with state.lock:
                sip.send_message(user, result)
        sip.sched.call_later(state.sms_result_delay_ms / 1000.0, report)
    return BOM + "短信提交完成".encode("utf-8")


def _card(state, fields):
    _, account = _token_user(state, fields, codepage.encode("用户验证失败"))
    action = field(fields, "action", "ascii", codepage.encode("参数错误"))
    number = field(fields, "acctid", "cp936", codepage.encode("充值卡号码或密码错误"))
    password = field(fields, "acctpass", "cp936", codepage.encode("充值卡号码或密码错误"))
    if action not in ("check", "acct"):
        return codepage.encode("参数错误")
    card = state.cards.get(number)
    if card is None or card["password"] != password:
        return codepage.encode("充值卡号码或密码错误")
    if card["used"]:
        return codepage.encode("此卡已被使用")
    if action == "check":
        return codepage.encode("此卡有效,面值%s元" % card["value"])
    card["used"] = True
    if account is not None:
        account["balance"] = "%.2f" % (float(account["balance"]) + float(card["value"]))
    return codepage.encode("充值完成")
