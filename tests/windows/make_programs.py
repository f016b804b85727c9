#!/usr/bin/env python3
"""Writes a set of CC-300 programs, the same set for the same seed, into a
folder: headers, messages, feeds, first Z moves, program ends, blocks in
lower case, empty blocks and one-character blocks, code page 866 comments,
and every way a line can end (CR LF, CR, LF inside a block, Ctrl-Z)."""
import random
import sys

folder, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
generator = random.Random(seed)


def number():
    value = generator.choice([0, 1, 5, 40, 99.5, 123.456, -25, -0.5, 1e3, 32767, 65535])
    return str(value) if generator.random() < 0.8 else str(generator.randint(-99999, 99999))


def block(n):
    kind = generator.randrange(12)
    if kind == 0:
        return f"DFS,P{generator.randint(0, 9999)},{generator.choice(['WELLE', 'FLANSCH', 'x'])} {number()},{generator.randint(0, 3)}"
    if kind == 1:
        return "MSG " + generator.choice(["SPANNEN", "UMSPANNEN", "", "(TEIL 2)"])
    if kind == 2:
        return f"N{n} G0 X{number()} Z{number()} F5000"
    if kind == 3:
        return f"N{n} G1 Z{number()} F{number()}"
    if kind == 4:
        return f"N{n} M30" + generator.choice(["", " M05", " (ENDE)"])
    if kind == 5:
        return f"n{n} g0 z{number()}"
    if kind == 6:
        return generator.choice(["", ";", "%", " "])
    if kind == 7:
        return f"N{n} (" + bytes(generator.choice(range(128, 256)) for _ in range(6)).decode("latin-1") + ")"
    if kind == 8:
        return f"N{n} G64 X{number()} F{number()}"
    return f"N{n} G{generator.choice([0, 1, 2, 3, 90, 95])} X{number()} Z{number()}"


for index in range(count):
    lines = [block(10 * (n + 1)) for n in range(generator.randint(1, 60))]
    data = bytearray()
    for line in lines:
        data += line.encode("latin-1")
        data += generator.choice([b"\r\n"] * 8 + [b"\r", b"\n", b"\r\n\n"])
    if generator.random() < 0.1:
        data += b"\x1aN999 TAIL\r\n"
    with open(f"{folder}/gen{index:03d}.iso", "wb") as out:
        out.write(bytes(data))
