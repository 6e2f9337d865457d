"""The HTTP side of the fake service: the service's form endpoints and web
pages, and the JSON control API under /_control/ that tests drive."""

import base64
import html
import json
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import account_forms
import codepage

BOM = b"\xef\xbb\xbf"

FORM_PATHS = {
    "/service/getaddress.php", "/service/setbindphone.php", "/service/softsendsms.php",
    "/softacctcard.php", "/service/softacctcard.php", "/service/getuserinfo.php",
}

PAGES = {
    "/": "首页",
    "/zhuche.php": "注册",
    "/get_password.php": "找回密码",
    "/softlogin.php": "账户",
    "/kefu/kf.php": "在线客服",
    "/mobile.php": "手机",
    "/systemclose.php": "系统关闭",
}


# The service reads its forms in code page 936, except the fields named here,
# which its forms take in UTF-8 (contact names and numbers, the SMS text).
UTF8_FIELDS = {
    "/service/getaddress.php": {"addrname", "addrphone"},
    "/service/softsendsms.php": {"msg"},
}


def read_fields(text, utf8_fields=()):
    """{key: (text, bytes)} of application/x-www-form-urlencoded text, each value
    read in code page 936 unless its key is one of utf8_fields; the first of
    repeated keys counts."""
    form = {}
    for key, value in urllib.parse.parse_qsl(text, keep_blank_values=True, encoding="latin-1"):
        if key in form:
            continue
        raw = value.encode("latin-1")
        form[key] = (raw.decode("utf-8", errors="replace") if key in utf8_fields else codepage.decode(raw),
                     raw)
    return form


def parse_form(body, path):
    """The form of a post to path, read the way the service reads that form."""
    return read_fields(body.decode("latin-1"), UTF8_FIELDS.get(path, ()))


def _b64(data):
    return base64.b64encode(data).decode("ascii")


class Handler(BaseHTTPRequestHandler):
    server_version = "fake-service"
    protocol_version = "HTTP/1.0"

    # set by make_server
    state = None
    sip = None

    def log_message(self, fmt, *args):
        self.state.log("http: " + fmt % args)

    # -- plumbing
    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _send(self, status, body, ctype="text/plain; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _json(self, status, obj):
        self._send(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"),
                   "application/json; charset=utf-8")

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/_control/"):
            self._control("GET", url, b"")
            return
        self._record(url, b"")
        title = PAGES.get(url.path)
        if title is None:
            self._send(404, b"<html><body>not found</body></html>", "text/html; charset=utf-8")
            return
        # The token pages' query values come in code page 936, like the forms.
        query = {k: v[0] for k, v in read_fields(url.query).items()}
        extra = ""
        if url.path == "/softlogin.php":
            extra = '<p id="type">%s</p><p id="token">%s</p>' % (
                html.escape(query.get("type", "")), self._token_state(query))
        page = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title></head>'
                '<body><h1>%s</h1><p id="path">%s</p>%s</body></html>') % (
                    title, title, html.escape(url.path), extra)
        self._send(200, page.encode("utf-8"), "text/html; charset=utf-8")

    def _token_state(self, query):
        user = query.get("uaid", "")
        token = query.get("pass", "")
        with self.state.lock:
            password = self.state.sip_passwords.get(user)
        if password is None:
            return "unknown"
        return "valid" if account_forms.web_token(password, user) == token else "invalid"

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        body = self._body()
        if url.path.startswith("/_control/"):
            self._control("POST", url, body)
            return
        form = self._record(url, body)
        if url.path == "/service/sipualogin.php":
            self._login(form)
        elif url.path in FORM_PATHS:
            self._form(url.path, form, body)
        else:
            self._send(404, b"not found")

    def _record(self, url, body):
        form = parse_form(body, url.path) if body else {}
        with self.state.lock:
            self.state.http_requests.append({
                "seq": self.state.next_id(), "time": time.time(), "method": self.command,
                "path": url.path, "query": url.query,
                "form": {k: v[0] for k, v in form.items()},
                "form_raw_b64": {k: _b64(v[1]) for k, v in form.items()},
                "body_b64": _b64(body), "content_type": self.headers.get("Content-Type"),
                "user_agent": self.headers.get("User-Agent"),
            })
        return form

    # -- scripted answers
    def _answer(self, script, normal):
        """Answers with normal (bytes) as the script bends it."""
        script = script or {}
        mode = script.get("mode", "ok")
        delay_ms = script.get("delay_ms", 25000 if mode == "delay" else 0)
        if delay_ms and self.state.stopping.wait(delay_ms / 1000.0):
            self.close_connection = True
            return
        if mode == "silent":
            # Drop the connection without a word.
            self.close_connection = True
            return
        if "body_b64" in script:
            body = base64.b64decode(script["body_b64"])
        elif "body" in script:
            body = script["body"].encode("utf-8")
        elif mode == "word" or "word" in script:
            word = script.get("word", "")
            body = ("%s,%s" % (self.state.login_prefix, word)).encode("utf-8") if word else b""
        elif mode == "status":
            body = b""
        else:
            body = normal
        if mode == "bom" or script.get("bom"):
            body = BOM + body
        status = int(script.get("status", 500 if mode == "status" else 200))
        self._send(status, body)

    @staticmethod
    def _use(scripts, key):
        """The script for key, consuming one of its "times"."""
        script = scripts.get(key)
        if script is not None and script.get("times") is not None:
            script["times"] -= 1
            if script["times"] <= 0:
                scripts.pop(key, None)
        return script

    def _login(self, form):
        name = form.get("username", ("", b""))[0]
        password = form.get("password", ("", b""))[0]
        with self.state.lock:
            account = self.state.accounts.get(name)
            script = self._use(self.state.login_scripts, name)
            script = dict(script) if script else None
            if account is not None and account["password"] != password:
                account = None
            if account is not None:
                normal = self.state.login_answer(account).encode("utf-8")
            else:
                normal = ("%s,infoerror" % self.state.login_prefix).encode("utf-8")
        self._answer(script, normal)

    def _form(self, path, form, body):
        values = {k: v[0] for k, v in form.items()}
        script = None
        with self.state.lock:
            scripts = self.state.forms.get(path, [])
            for candidate in scripts:
                match = candidate.get("match", {})
                if all(values.get(k) == v for k, v in match.items()):
                    script = dict(candidate)
                    # "times": the script is dropped after that many answers.
                    if candidate.get("times") is not None:
                        candidate["times"] -= 1
                        if candidate["times"] <= 0:
                            scripts.remove(candidate)
                    break
            normal = b"ok"
            # A script that words the answer itself stands in for the
            # service; one that only bends it (a delay, a BOM) lets it answer.
            scripted = script is not None and (
                any(k in script for k in ("body", "body_b64", "word"))
                or script.get("mode") in ("status", "silent", "word"))
            if account_forms.handles(path) and not scripted:
                normal = account_forms.answer(self.state, self.sip, path,
                                                {k: v[1] for k, v in form.items()})
        self._answer(script, normal)

    # -- control API
    def _control(self, method, url, body):
        try:
            args = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError as exc:
            self._json(400, {"error": "bad JSON: %s" % exc})
            return
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        name = url.path[len("/_control/"):].strip("/")
        handler = getattr(self, "c_%s_%s" % (method.lower(), name.replace("-", "_")), None)
        if handler is None:
            self._json(404, {"error": "no control %s %s" % (method, name)})
            return
        try:
            with self.state.lock:
                status, obj = handler(args, query)
        except (KeyError, TypeError, ValueError) as exc:
            status, obj = 400, {"error": "%s: %s" % (type(exc).__name__, exc)}
        self._json(status, obj)

    @staticmethod
    def _since(items, query, key="seq"):
        since = int(query.get("since", 0))
        return [dict(i) for i in items if i[key] > since]

    def c_get_ports(self, args, query):
        return 200, {"http": self.state.http_port, "sip": self.state.sip_port}

    def c_get_messages(self, args, query):
        return 200, {"messages": self._since(self.state.messages, query)}

    def c_get_sent_messages(self, args, query):
        return 200, {"messages": [{k: v for k, v in m.items() if not k.startswith("_")}
                                  for m in self.state.sent_messages]}

    def c_get_requests(self, args, query):
        items = self._since(self.state.requests, query)
        if "method" in query:
            items = [r for r in items if r["method"] == query["method"].upper()]
        return 200, {"requests": items}

    def c_get_http_requests(self, args, query):
        return 200, {"requests": self._since(self.state.http_requests, query)}

    def c_get_registrations(self, args, query):
        regs = [{k: v for k, v in r.items() if not k.startswith("_")}
                for r in self.state.registrations.values()]
        return 200, {"registrations": regs}

    def c_get_calls(self, args, query):
        return 200, {"calls": [c.to_json() for c in self.state.calls]}

    def c_get_heard(self, args, query):
        return self._call_sound(query, lambda call: call.heard())

    def c_get_sent(self, args, query):
        return self._call_sound(query, lambda call: call.sent())

    def _call_sound(self, query, sound):
        wanted = int(query["id"])
        for call in self.state.calls:
            if call.id == wanted:
                return 200, {"rate": 8000, "pcm_b64": _b64(sound(call))}
        return 404, {"error": "no call %s" % wanted}

    def c_post_clear(self, args, query):
        self.state.clear_logs()
        return 200, {"ok": True}

    def c_post_send_message(self, args, query):
        body = base64.b64decode(args["body_b64"]) if "body_b64" in args else args["body"].encode("utf-8")
        line_end = args.get("line_end")
        record = self.sip.send_message(args["to_user"], body, args.get("from_user", "tovrelbox"),
                                       args.get("from_host"),
                                       args.get("content_type", "text/plain"),
                                       line_end=None if line_end is None else line_end.encode("latin-1"),
                                       source_host=args.get("source_host"), via=args.get("via"))
        if record is None:
            return 404, {"error": "user %s is not registered" % args["to_user"]}
        return 200, {"id": record["id"]}

    def c_post_send_merged(self, args, query):
        record = self.sip.send_merged(int(args["id"]))
        if record is None:
            return 404, {"error": "no message %s was sent" % args["id"]}
        return 200, {"id": record["id"]}

    def c_post_send_burst(self, args, query):
        if "bodies" in args:
            bodies = [b.encode("utf-8") for b in args["bodies"]]
        else:
            bodies = [args["body"].encode("utf-8")] * int(args["count"])
        burst = self.sip.send_burst(args["to_user"], bodies, int(args.get("window", 1)))
        if burst is None:
            return 404, {"error": "user %s is not registered" % args["to_user"]}
        return 200, {"id": burst["id"]}

    def c_post_send_stream(self, args, query):
        if "bodies" in args:
            bodies = [b.encode("utf-8") for b in args["bodies"]]
        else:
            bodies = [args["body"].encode("utf-8")] * int(args["count"])
        stream = self.sip.send_stream(args["to_user"], bodies, float(args["rate"]), args.get("target"))
        if stream is None:
            return 404, {"error": "user %s is not registered" % args["to_user"]}
        return 200, {"id": stream["id"]}

    def c_get_streams(self, args, query):
        stream = self.state.streams.get(int(query["id"]))
        if stream is None:
            return 404, {"error": "no stream %s" % query["id"]}
        return 200, self.sip.stream_summary(stream)

    def c_get_bursts(self, args, query):
        burst = self.state.bursts.get(int(query["id"]))
        if burst is None:
            return 404, {"error": "no burst %s" % query["id"]}
        return 200, dict(burst)

    def c_post_script_login(self, args, query):
        username = args["username"]
        script = {k: v for k, v in args.items() if k != "username"}
        if script.get("mode") in (None, "ok", "reset") and len(script) <= 1:
            self.state.login_scripts.pop(username, None)
        else:
            self.state.login_scripts[username] = script
        return 200, {"ok": True}

    def c_post_script_reply(self, args, query):
        word = args["command_word"]
        if "reply_bodies" in args:
            script = {"bodies": list(args["reply_bodies"])}
        elif "reply_body_b64" in args:
            script = {"bodies": [{"body_b64": args["reply_body_b64"]}]}
        elif args.get("reply_body") is not None:
            script = {"bodies": [args["reply_body"]]}
        else:
            script = None
        if script is not None:
            for key in ("delay_ms", "interval_ms", "times"):
                if key in args:
                    script[key] = args[key]
        self.state.set_reply(word, script)
        return 200, {"ok": True}

    def c_get_service_calls(self, args, query):
        return 200, self.sip.service_calls.to_json()

    def c_post_script_service(self, args, query):
        self.sip.service_calls.configure(args)
        return 200, {"ok": True}

    def c_post_script_number(self, args, query):
        number = args["number"]
        behaviour = {k: v for k, v in args.items() if k != "number"}
        if behaviour:
            self.state.numbers[number] = behaviour
        else:
            self.state.numbers.pop(number, None)
        return 200, {"ok": True}

    def c_post_script_form(self, args, query):
        path = args["path"]
        script = {k: v for k, v in args.items() if k != "path"}
        if script:
            self.state.forms[path] = [script] + [s for s in self.state.forms.get(path, [])
                                                 if s.get("match", {}) != script.get("match", {})]
        else:
            self.state.forms.pop(path, None)
        return 200, {"ok": True}

    def c_post_incoming_call(self, args, query):
        call = self.sip.incoming_call(args["to_user"], str(args.get("caller", "8000")),
                                      args.get("display_name", ""), args.get("rtp", "tone"))
        if call is None:
            return 404, {"error": "user %s is not registered" % args["to_user"]}
        return 200, {"id": call.id}

    def c_post_hangup_incoming(self, args, query):
        return self.c_post_hangup(args, query)

    def c_post_release_reinvites(self, args, query):
        return 200, {"released": self.sip.release_reinvites()}

    def c_post_hangup(self, args, query):
        if not self.sip.hangup(int(args["id"])):
            return 404, {"error": "no live call %s" % args["id"]}
        return 200, {"ok": True}


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_server(state, sip, port):
    handler = type("BoundHandler", (Handler,), {"state": state, "sip": sip})
    server = Server(("127.0.0.1", port), handler)
    state.http_port = server.server_address[1]
    return server
