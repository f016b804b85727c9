#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/FileSystem.h"
#include "io/NameGlob.h"

// The FILEs of a call as the programs to convert: a file named stands for
// itself, a directory for the programs inside it, and with `recursive` for
// those of the whole tree below it. Which names are programs is said by
// the include patterns. A symbolic link to a directory is followed only
// when it is named itself or when `followLinks` says so, and a directory
// is never entered again below itself; where links lead to one directory
// by two paths, it is walked by the first only, so that its programs are
// converted once. The order is stable: the FILEs as given, and the names
// within each directory in the order the system's own listings show them
// (FileSystem::listsBefore), each sub-directory's programs where its name
// stands. The include patterns are matched as the file system compares
// names: on Windows a letter in either case is the same letter.
//
// Nothing below a FILE is passed over in silence: an entry the system would
// not show (a link to nothing or in a loop, a name too long, a folder that
// may be read but not entered) is a failure where its name would be a
// program, and with `recursive` wherever it is, since it may be a
// directory; a program name that is no regular file (a named pipe, a
// device, a socket) is named as skipped; and a directory FILE that holds
// no program says so.
//
// With an output directory the tree is mirrored below it as a copy would
// place it: "progs" gives DIR/progs/..., "." gives DIR/...; the folders
// that receive outputs are listed, each beside the source directory whose
// permissions it takes, parents before children.
class ProgramTree {
public:
    struct Options {
        bool recursive = false;
        bool followLinks = false;
        std::vector<std::string> include;  // shell patterns; none: every name ending in .iso, in any letter case
        std::optional<std::string> outputDirectory;
    };

    // One entry of the expanded call, in order: a program to convert, an
    // entry that could not be read or examined (failure), one that was not
    // entered again or is no file to convert (warning), or a directory FILE
    // that held no program (the patterns none of its names matched).
    struct Item {
        std::string input;
        std::optional<std::string> outputDirectory;  // none: the output goes beside the input
        std::string failure;
        std::string warning;
        std::vector<std::string> unmatched;

        bool isProgram() const { return failure.empty() && warning.empty() && unmatched.empty(); }
    };

    struct Folder {
        std::string name;
        std::string modelledOn;
        bool operator==(const Folder&) const = default;
    };

    struct Expansion {
        std::vector<Item> items;
        std::vector<Folder> folders;  // to be made in this order
    };

    static Expansion expand(FileSystem& files, const std::vector<std::string>& names, const Options& options);
};
