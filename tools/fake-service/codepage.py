"""Code page 936 as Windows has it, which is what the service reads and writes:
GBK plus the one byte Windows adds, 0x80 for the euro sign, which Python's
codec lacks."""

import codecs

EURO = "\u20ac"


def _euro_or(fallback):
    def handler(error):
        if isinstance(error, UnicodeDecodeError):
            if error.object[error.start:error.start + 1] == b"\x80":
                return EURO, error.start + 1
        elif error.object[error.start] == EURO:
            return b"\x80", error.start + 1
        return fallback(error)
    return handler


def _replace(error):
    return ("\ufffd" if isinstance(error, UnicodeDecodeError) else b"?"), error.start + 1


def _refuse(error):
    raise error


codecs.register_error("cp936-windows", _euro_or(_replace))
codecs.register_error("cp936-windows-strict", _euro_or(_refuse))


def decode(raw, strict=False):
    """Bytes read as code page 936: UTF-8 bytes give other characters, never the
    text they meant. Strictly, bytes that are no text at all raise
    UnicodeDecodeError."""
    return raw.decode("cp936", errors="cp936-windows-strict" if strict else "cp936-windows")


def encode(text):
    """Text written in code page 936; a character it lacks becomes "?"."""
    return text.encode("cp936", errors="cp936-windows")
