"""Where requests go, as on a real network: the service takes only what a
routing proxy would hand it, and sends inside a dialog only where the
client's Contact points, on this machine."""

import socket

import sipmsg


def routes_here(msg, server_host, port):
    """True when the Request-URI names this server: its host (the name
    the login gives, or the address it listens on) and its own port,
    5060 when the URI names none."""
    try:
        uri = msg.request_uri
    except sipmsg.SipError:
        return False
    host = (uri.params.get("maddr") or uri.host).strip("[]").lower()
    return host in (server_host.lower(), "127.0.0.1") and (uri.port or 5060) == port


def dialog_dest(remote_target, log):
    """Where a request inside a dialog goes: the host and port of the
    client's Contact (remote_target), 5060 when it names no port, as a far
    end without a proxy in the dialog's path sends it. None when that host
    is not on this machine's loopback: nothing leaves the machine."""
    try:
        uri = sipmsg.Uri(remote_target)
        host = (uri.params.get("maddr") or uri.host).strip("[]")
        port = uri.port or 5060
        address = socket.getaddrinfo(host, port, socket.AF_INET, socket.SOCK_DGRAM)[0][4]
    except (sipmsg.SipError, OSError, IndexError):
        return None
    if not address[0].startswith("127."):
        log("sip: %s is not on loopback; not sent" % remote_target)
        return None
    return address
