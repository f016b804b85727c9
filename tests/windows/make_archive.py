#!/usr/bin/env python3
"""Writes a program archive for the Windows tests of folders:

    make_archive.py DIR

Folders inside folders, programs in several letter cases beside other
files, a folder and a program of Cyrillic names, a folder without programs, a program that cannot be converted, two
programs that would share an output and two programs of one number. The
links (one leading back up, one to a folder outside) are the caller's, made
as Linux links, which is what wine shows as Windows links.
"""
import os
import sys


def program(number, blocks):
    lines = ["%", f"DFS,P{1000 + number},ARCHIVE,"]
    lines += [f"N{line} G1 X{line % 97} Z-2 F5000" for line in range(1, blocks + 1)]
    lines.append("N99999 M30")
    return "".join(line + "\r\n" for line in lines)


def write(root, name, text):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="", encoding="latin-1") as file:
        file.write(text)


def main():
    root = sys.argv[1]
    names = ["progs/a.iso", "progs/B.ISO", "progs/Zz.Iso", "progs/sub/c.iso", "progs/sub/deep/d.iso",
             "progs/sub/deep/e.iso", "progs/Other/f.iso", "progs/Other/f.ISO", "progs/MiXed/CASE/g.iSo",
             "progs/\u0434\u0435\u0442\u0430\u043b\u0438/\u0432\u0430\u043b.ISO"]
    for number, name in enumerate(names, start=1):
        write(root, name, program(number, 40 + number * 7))
    write(root, "progs/sub/bad.iso", "%\r\nN1 G1 X" + "1" * 300 + "\r\n")
    write(root, "progs/zz/same.iso", program(2, 30))
    write(root, "progs/notes.txt", "not a program\r\n")
    write(root, "progs/Other/turn.nc", program(20, 12))
    write(root, "progs/Other/Bore.NC", program(21, 12))
    os.makedirs(os.path.join(root, "progs/empty/inner"), exist_ok=True)
    write(root, "elsewhere/h.iso", program(30, 25))


if __name__ == "__main__":
    main()
