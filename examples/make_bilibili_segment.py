#!/usr/bin/env python3
"""Writes bilibili_segment.pb: two DmSegMobileReply segments, concatenated as
downloaders save consecutive six-minute segments, with a few comments of each
mode. Run from this directory: python3 make_bilibili_segment.py"""


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def number(field, value):
    return varint(field << 3) + varint(value)


def text(field, value):
    data = value.encode("utf-8")
    return varint(field << 3 | 2) + varint(len(data)) + data


def elem(id_, ms, mode, size, colour, content, weight, sender):
    return (number(1, id_) + number(2, ms) + number(3, mode) + number(4, size) + number(5, colour) +
            text(6, sender) + text(7, content) + number(8, 1717200000) + number(9, weight) + number(11, 0) +
            text(12, str(id_)))


def segment(elems):
    return b"".join(varint(1 << 3 | 2) + varint(len(e)) + e for e in elems) + number(2, 0)


first = segment([
    elem(101, 1500, 1, 25, 0xFFFFFF, "第一段 first segment", 10, "5e1a2b3c"),
    elem(102, 3000, 5, 36, 0xFF0000, "top, large and red", 8, "9f8e7d6c"),
    elem(103, 4500, 4, 18, 0x00FF00, "bottom, small and green", 3, "5e1a2b3c"),
])
second = segment([
    elem(104, 6000, 6, 25, 0x66CCFF, "reverse, light blue", 6, "0a0b0c0d"),
    elem(105, 7500, 1, 25, 0xFFFFFF, "a low-weight comment", 1, "0a0b0c0d"),
    elem(106, 9000, 7, 25, 0xFFFFFF, '[0,0,"1-1",4,"positioned"]', 10, "0a0b0c0d"),
])
with open("bilibili_segment.pb", "wb") as out:
    out.write(first + second)
