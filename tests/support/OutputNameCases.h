/*
 * Supplies a table of input names with the results expected for them, each row read under one path
 * style. The rows pin down that the last component is cut at its first dot and given ".sim", while
 * the directory part in front stays as it was typed. The same name can appear under both styles
 * with different results.
 */
#pragma once

#include "io/PathName.h"

// The output names of a set of input names, under both systems' separators,
// for the tests of the naming rule and of both front ends that follow it.
struct OutputNameCase {
    const char* input;
    PathName::Style style;
    // The output beside the input, with its separators kept: "x//a.b.iso" gives "x//a.sim".
    const char* output;
    // The directory of the input without trailing separators, except that a root keeps one; "."
    // when the name has no directory part.
    const char* directory;
    // The output when it goes into the directory "out": the input's directory is dropped and the
    // style's own separator joins the two.
    const char* inOut;
};

// Dots in directories do not count, so "nc.v2/part.iso" gives "nc.v2/part.sim", and a name that
// starts with a dot has nothing left before ".sim". "A:PART.ISO" shows the styles apart: Posix
// keeps "A:" in the component, Windows takes it as the directory.
inline const OutputNameCase outputNameCases[] = {
    {"part.iso", PathName::Style::Posix, "part.sim", ".", "out/part.sim"},
    {"PART", PathName::Style::Posix, "PART.sim", ".", "out/PART.sim"},
    {"part.iso.bak", PathName::Style::Posix, "part.sim", ".", "out/part.sim"},
    {".hidden", PathName::Style::Posix, ".sim", ".", "out/.sim"},
    {"./part.iso", PathName::Style::Posix, "./part.sim", ".", "out/part.sim"},
    {"../progs/part.iso", PathName::Style::Posix, "../progs/part.sim", "../progs", "out/part.sim"},
    {"nc.v2/part.iso", PathName::Style::Posix, "nc.v2/part.sim", "nc.v2", "out/part.sim"},
    {"nc.v2/.part.iso", PathName::Style::Posix, "nc.v2/.sim", "nc.v2", "out/.sim"},
    {"x//a.b.iso", PathName::Style::Posix, "x//a.sim", "x", "out/a.sim"},
    {"/part.iso", PathName::Style::Posix, "/part.sim", "/", "out/part.sim"},
    {"//part.iso", PathName::Style::Posix, "//part.sim", "/", "out/part.sim"},
    {"/home/first.last/part.iso", PathName::Style::Posix, "/home/first.last/part.sim", "/home/first.last",
     "out/part.sim"},
    // On POSIX a backslash and a colon are characters of a component.
    {"v2.d\\part.iso", PathName::Style::Posix, "v2.sim", ".", "out/v2.sim"},
    {"A:PART.ISO", PathName::Style::Posix, "A:PART.sim", ".", "out/A:PART.sim"},
    {"dir/", PathName::Style::Posix, "dir/.sim", "dir", "out/.sim"},

    {"part.iso", PathName::Style::Windows, "part.sim", ".", "out\\part.sim"},
    {"PART.ISO.BAK", PathName::Style::Windows, "PART.sim", ".", "out\\PART.sim"},
    {".\\part.iso", PathName::Style::Windows, ".\\part.sim", ".", "out\\part.sim"},
    {"..\\progs\\part.iso", PathName::Style::Windows, "..\\progs\\part.sim", "..\\progs", "out\\part.sim"},
    {"A:\\NC.V2\\PART.ISO", PathName::Style::Windows, "A:\\NC.V2\\PART.sim", "A:\\NC.V2", "out\\PART.sim"},
    {"C:\\Users\\first.last\\part.iso", PathName::Style::Windows, "C:\\Users\\first.last\\part.sim",
     "C:\\Users\\first.last", "out\\part.sim"},
    {"v2.d\\part.iso", PathName::Style::Windows, "v2.d\\part.sim", "v2.d", "out\\part.sim"},
    {"sub/part.iso", PathName::Style::Windows, "sub/part.sim", "sub", "out\\part.sim"},
    {"mixed\\sub/part.iso", PathName::Style::Windows, "mixed\\sub/part.sim", "mixed\\sub", "out\\part.sim"},
    {"A:PART.ISO", PathName::Style::Windows, "A:PART.sim", "A:", "out\\PART.sim"},
    {"A:.ISO", PathName::Style::Windows, "A:.sim", "A:", "out\\.sim"},
    {"C:\\PART.ISO", PathName::Style::Windows, "C:\\PART.sim", "C:\\", "out\\PART.sim"},
    {"C:\\\\PART.ISO", PathName::Style::Windows, "C:\\\\PART.sim", "C:\\", "out\\PART.sim"},
    {"\\PART.ISO", PathName::Style::Windows, "\\PART.sim", "\\", "out\\PART.sim"},
    {"\\\\server\\share\\PART.ISO", PathName::Style::Windows, "\\\\server\\share\\PART.sim", "\\\\server\\share",
     "out\\PART.sim"},
};
