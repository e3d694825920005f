#!/usr/bin/env python3
"""Writes the golden database fixtures, computed here independently of the program.

worked_example.txt  the 18 card lines of a two-card database, CR LF after every line
worked_example.kvd  the same lines behind a fixed salt line and its check line, enciphered
                    with the password "пароль"
"""
import hashlib
import struct

PASSWORD = "пароль".encode("utf-8")
CARD_LINES = ["2", "Mail", "1:0", "1", "Name", "Alice", "0", "1", "x", "1",
              "Work", "2:1", "1", "Note", "", "3", "0", "0"]


def md5hex(data: bytes) -> str:
    return hashlib.md5(data).hexdigest()


def slots(digest: bytes) -> list:
    return [int.from_bytes(digest[4 * s:4 * s + 4], "big") for s in range(4)]


def keys(password: bytes) -> list:
    extended = password + bytes((b - 1) % 256 for b in password)
    return slots(hashlib.md5(password).digest()) + slots(hashlib.md5(extended).digest())


def encipher(text: bytes, key_slots: list) -> bytes:
    blocks = len(text) // 8 + 1
    padded = text + b"\0" * (8 * blocks - len(text))
    out = b""
    for b in range(blocks):
        (value,) = struct.unpack("<Q", padded[8 * b:8 * b + 8])
        out += struct.pack("<Q", value ^ key_slots[b % 8])
    return out


def text_of(lines: list) -> bytes:
    return b"".join(line.encode("utf-8") + b"\r\n" for line in lines)


salt = md5hex(b"1") + md5hex(b"2") + md5hex(b"3")
with open("worked_example.txt", "wb") as f:
    f.write(text_of(CARD_LINES))
with open("worked_example.kvd", "wb") as f:
    f.write(encipher(text_of([md5hex(salt.encode()), salt] + CARD_LINES), keys(PASSWORD)))
