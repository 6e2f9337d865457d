#!/usr/bin/env python3
"""A local stand-in for the calling service: the login and form endpoints and
web pages over HTTP, and over SIP/UDP the registrar, the control user
"tovrelbox" and a peer for calls. Tests steer it through /_control/ on the
HTTP port. Everything listens on 127.0.0.1 only.

  fake_service.py --fixture FILE.json [--http-port N] [--sip-port N]
                  [--ports-file PATH] [--log PATH]
"""

import argparse
import json
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import http_side  # noqa: E402
import sip_side  # noqa: E402
from state import Scheduler, State  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fixture", help="JSON fixture (accounts, numbers, scripts)")
    parser.add_argument("--http-port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--sip-port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--ports-file", help='written as {"http":N,"sip":M} once listening')
    parser.add_argument("--log", help="append a line per request to this file")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="stop when the process that started us is gone")
    args = parser.parse_args(argv)

    fixture = {}
    if args.fixture:
        with open(args.fixture, encoding="utf-8") as f:
            fixture = json.load(f)

    log_file = open(args.log, "a", encoding="utf-8", buffering=1) if args.log else None
    log_lock = threading.Lock()

    def log(text):
        if log_file is not None:
            with log_lock:
                log_file.write("%.3f %s\n" % (time.time(), text))

    state = State(fixture, log)
    scheduler = Scheduler()
    sip = sip_side.SipSide(state, args.sip_port, scheduler)
    httpd = http_side.make_server(state, sip, args.http_port)
    sip.start()
    http_thread = threading.Thread(target=httpd.serve_forever, kwargs={"poll_interval": 0.2},
                                   name="http", daemon=True)
    http_thread.start()

    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())

    ports = {"http": state.http_port, "sip": state.sip_port}
    if args.ports_file:
        tmp = args.ports_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(ports, f)
        os.replace(tmp, args.ports_file)   # readers never see half a file
    log("listening http=%d sip=%d" % (ports["http"], ports["sip"]))
    print("fake service: http://127.0.0.1:%d sip:127.0.0.1:%d" % (ports["http"], ports["sip"]),
          flush=True)

    parent = os.getppid()
    while not stop.wait(0.5):
        # A test runner that dies must not leave us holding ports.
        if args.exit_with_parent and os.getppid() != parent:
            break

    state.stopping.set()
    httpd.shutdown()
    httpd.server_close()
    sip.stop()
    scheduler.stop()
    log("stopped")
    if log_file is not None:
        log_file.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
