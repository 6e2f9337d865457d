"""Copies a shared library as a build of it without one exported name.

    without_symbol.py LIBRARY NAME OUTPUT

The copy's dynamic symbol table names NAME differently, so neither the
dynamic linker nor dlsym finds NAME in it, as in a library that lacks it.
The new name has the same GNU hash as NAME: the library's own calls to it
(through its PLT, by name) still resolve inside the copy, and it loads.
"""

import struct
import sys

# Characters a C name may hold; the new name keeps to them.
NAME_CHARACTERS = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"


def gnu_hash(name: bytes) -> int:
    value = 5381
    for byte in name:
        value = (value * 33 + byte) & 0xFFFFFFFF
    return value


def section(data: bytes, wanted: bytes) -> tuple[int, int]:
    """The file offset and size of the section named `wanted` of an ELF64 file."""
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise SystemExit("not a little-endian ELF64 file")
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(index: int) -> tuple[int, int, int]:
        name, _type, _flags, _addr, offset, size = struct.unpack_from("<IIQQQQ", data, shoff + index * shentsize)
        return name, offset, size

    _, names_offset, _ = header(shstrndx)
    for index in range(shnum):
        name, offset, size = header(index)
        end = data.index(b"\0", names_offset + name)
        if data[names_offset + name:end] == wanted:
            return offset, size
    raise SystemExit(f"no {wanted.decode()} section")


def same_hash_name(name: bytes) -> bytes:
    """NAME with its last two characters changed, its GNU hash kept."""
    head, first, last = name[:-2], name[-2], name[-1]
    for other in NAME_CHARACTERS:
        rest = 33 * (first - other) + last
        if other != first and 0 <= rest < 256 and rest in NAME_CHARACTERS:
            renamed = head + bytes([other, rest])
            assert gnu_hash(renamed) == gnu_hash(name)
            return renamed
    raise SystemExit(f"no name of the same hash for {name.decode()}")


def main() -> None:
    library, name, output = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
    data = bytearray(open(library, "rb").read())
    offset, size = section(data, b".dynstr")
    strings = bytes(data[offset:offset + size])
    entry = b"\0" + name + b"\0"
    found = strings.find(entry)
    if found < 0 or strings.find(entry, found + 1) >= 0:
        raise SystemExit(f"{name.decode()} is not named once in {library}'s dynamic symbols")
    # Another name ending in NAME would share its bytes and lose its name too.
    if strings.count(name + b"\0") != 1:
        raise SystemExit(f"{name.decode()} ends another dynamic name of {library}")
    renamed = same_hash_name(name)
    if strings.find(b"\0" + renamed + b"\0") >= 0:
        raise SystemExit(f"{library} already names {renamed.decode()}")
    start = offset + found + 1
    data[start:start + len(name)] = renamed
    with open(output, "wb") as copy:
        copy.write(data)


if __name__ == "__main__":
    main()
