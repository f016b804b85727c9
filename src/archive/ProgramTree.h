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
// is never entered again below itself. The order is stable: the FILEs as
// given, and the names within each directory in byte order, each
// sub-directory's programs where its name stands.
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
        std::vector<NameGlob> include;  // none: every name ending in .iso, in any letter case
        std::optional<std::string> outputDirectory;
    };

    // One entry of the expanded call, in order: a program to convert, or a
    // directory that could not be read (failure) or was not entered again
    // (warning).
    struct Item {
        std::string input;
        std::optional<std::string> outputDirectory;  // none: the output goes beside the input
        std::string failure;
        std::string warning;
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
