"""Checks the fake service's account forms: the address book (and its
"getaddr" reply), the account information (and its "userinfo" reply), the
mobile binding (and the "setbindphone" unbinding), SMS and top-up cards, each
read in the encoding the real service reads it in.

Run: python3 -m unittest tests/fake_service/test_account_forms.py
"""

import hashlib
import unittest
import urllib.parse
import xml.dom.minidom

from test_fake_service import FIXTURE, ServiceCase, cp936, status_of

BOM = b"\xef\xbb\xbf"


def encode(form):
    """Percent-encodes (key, bytes) pairs as the client's forms are."""
    return "&".join("%s=%s" % (k, urllib.parse.quote_from_bytes(v, safe="")) for k, v in form)


def token(password, user):
    return hashlib.md5(cp936(password + user)).hexdigest().encode()


class AccountFormsTest(ServiceCase):
    # 张三 (70006) has the book; the SMS result is not pushed, no client listens.
    fixture = dict(FIXTURE, sms_result_reply=False)

    def post_form(self, path, form):
        return self.post(path, encode(form))

    def address(self, cmd, *extra, name=cp936("张三"), password=cp936("密码€1")):
        form = [("cmd", cmd.encode()), ("username", name), ("password", password)] + list(extra)
        return self.post_form("/service/getaddress.php", form)[1]

    @staticmethod
    def read_list(answer):
        """The contacts of a list answer, read as the client reads it."""
        assert answer.startswith(BOM), answer
        text = answer[3:].decode("utf-8")
        for escaped, plain in (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"')):
            text = text.replace(escaped, plain)
        root = xml.dom.minidom.parseString(text.encode("utf-8")).documentElement
        return [(u.getAttribute("name"), u.getAttribute("phone"))
                for u in root.getElementsByTagName("User")]

    def test_the_list_is_escaped_markup_behind_a_byte_order_mark(self):
        answer = self.address("list")
        self.assertNotIn(b"<", answer[3:])
        self.assertNotIn(b'"', answer[3:])
        self.assertEqual(self.read_list(answer)[:2],
                         [("李四", "13800000001"), ("A&B's", "02012345678")])

    def test_the_login_is_read_in_code_page_936_only(self):
        self.assertEqual(self.address("list", name="张三".encode("utf-8")), BOM + b"error")
        self.assertEqual(self.address("list", password="密码€1".encode("utf-8")), BOM + b"error")
        self.assertEqual(self.address("nothing"), BOM + b"error")

    def test_add_and_delete_read_the_contact_in_utf8(self):
        contact = [("addrname", "王五&'x".encode("utf-8")), ("addrphone", b"13900000009")]
        self.assertEqual(self.address("add", *contact), BOM + b"ok")
        self.assertIn(("王五&'x", "13900000009"), self.read_list(self.address("list")))
        self.assertEqual(self.address("del", *contact), BOM + b"ok")
        self.assertNotIn(("王五&'x", "13900000009"), self.read_list(self.address("list")))
        refused = [("addrname", "王五".encode("gbk")), ("addrphone", b"1")]
        self.assertEqual(self.address("add", *refused), BOM + b"error")

    def test_getaddr_is_answered_with_the_book_over_sip(self):
        body = self.first_answer("70006", "pw6", b"getaddr,70006,pw6,70006")
        self.assertTrue(body.startswith("addr,李四|13800000001,".encode("utf-8")), body)

    def login_form(self, name="张三", password="密码€1"):
        return [("username", cp936(name)), ("password", cp936(password))]

    def test_the_account_information_answers_the_login_in_code_page_936(self):
        status, answer = self.post_form("/service/getuserinfo.php", self.login_form("alice", "a+b c&d"))
        self.assertEqual(status, 200)
        self.assertEqual(answer, BOM + b"ok,alice,12.5,P1,(null),(null),127.0.0.1,(null),(null),12")
        refused = [self.login_form("alice", "wrong"),
                   [("username", "张三".encode("utf-8")), ("password", cp936("密码€1"))]]
        for form in refused:
            with self.subTest(form=form):
                self.assertEqual(self.post_form("/service/getuserinfo.php", form)[1], BOM + b"error")

    def test_binding_takes_a_free_mobile_number(self):
        def bind(phone, login=None):
            form = (login or self.login_form("bob", "x")) + [("bindphone", phone)]
            return self.post_form("/service/setbindphone.php", form)[1]
        # alice holds 13900001111.
        self.assertEqual(bind(b"13900001111"), BOM + b"yesbindphone")
        self.assertEqual(bind(b"1390000111"), BOM + b"error")
        self.assertEqual(bind(b"03900001112"), BOM + b"error")
        self.assertEqual(bind(b"13900001112", self.login_form("bob", "y")), BOM + b"error")
        self.assertEqual(bind(b"13900001112"), BOM + b"ok")
        self.assertEqual(bind(b"13900001112"), BOM + b"ok", "its own number again")

    def first_answer(self, user, password, *commands):
        """The first MESSAGE the service sends after these commands, in order.
        A command it does not answer is followed by "getaddr", whose "addr"
        reply then comes first."""
        agent = self.agent(user, password)
        self.assertEqual(status_of(agent.register()), 200)
        for command in commands:
            self.command(agent, command)
        while True:
            head, body = agent.receive()
            if head.startswith("MESSAGE"):
                return body.rstrip(b"\r\n")

    def test_getuserinfo_is_answered_over_sip_with_the_plan_in_utf8(self):
        self.assertEqual(self.first_answer("70006", "pw6", b"getuserinfo,70006,pw6"),
                         b"userinfo," + cp936("张三") + b",100.00,(null),(null),(null),127.0.0.1,"
                         b"(null),(null),12")
        self.assertEqual(self.first_answer("70003", "pw3", b"getuserinfo,70003,bad",
                                           b"getaddr,70003,pw3,70003"), b"addr")

    def test_setbindphone_unbinds_with_its_marker_only(self):
        self.assertEqual(self.first_answer("70005", "pw5", b"setbindphone,70005,pw5,other",
                                           b"getaddr,70005,pw5,70005"), b"addr")
        self.assertEqual(self.first_answer("70005", "pw5", b"setbindphone,70005,pw5,tovrel"),
                         b"setbindphone,ok")

    def test_sms_takes_the_token_and_the_text_in_utf8(self):
        good = [("uaid", b"70001"), ("pass", token("pw1", "70001")), ("phone", b"13800000001")]
        cases = [
            (good + [("msg", "你好，世界".encode("utf-8"))], "短信提交完成"),
            (good + [("msg", "你好".encode("gbk"))], "短信内容编码错误"),
            (good + [("msg", b"")], "短信内容不能为空"),
            ([("uaid", b"70001"), ("pass", token("bad", "70001")), ("phone", b"1"),
              ("msg", b"x")], "用户验证失败"),
        ]
        for form, expected in cases:
            with self.subTest(expected=expected):
                status, answer = self.post_form("/service/softsendsms.php", form)
                self.assertEqual(status, 200)
                self.assertEqual(answer, BOM + expected.encode("utf-8"))

    def test_cards_are_checked_and_charged_once_in_code_page_936(self):
        def card(action, number=b"123456789012345678", password=b"c1", user="70002", pw="pw2"):
            form = [("action", action), ("uaid", user.encode()), ("pass", token(pw, user)),
                    ("acctid", number), ("acctpass", password)]
            return self.post_form("/softacctcard.php", form)[1].decode("gbk")
        self.assertEqual(card(b"check"), "此卡有效,面值50.00元")
        self.assertEqual(card(b"acct", password=b"c2"), "充值卡号码或密码错误")
        self.assertEqual(card(b"acct", pw="bad"), "用户验证失败")
        self.assertEqual(card(b"acct"), "充值完成")
        self.assertEqual(card(b"acct"), "此卡已被使用")
        self.assertEqual(card(b"other"), "参数错误")


if __name__ == "__main__":
    unittest.main()
