#pragma once

#include <span>
#include <string>
#include <vector>

#include "frontends/cli/CommandLineOptions.h"

// The arguments of a call read as getopt_long reads them when it lets
// options and files come in any order, with its messages: "--" ends the
// options and "-" is a file; a long option may be shortened while it stays
// unambiguous and takes its argument after "=" or as the next word; letters
// may share one dash, and one that takes an argument takes the rest of the
// word or the next one. A word that begins as a word option does (-W) is
// read as one, as compilers read their warning options.
class GnuOptionReader {
public:
    // Reads `arguments` into `choices`, the files into its request, until
    // an option acts where it stands (--help); returns what is wrong with
    // the first argument that is, if one is met before.
    static std::string read(std::span<const CommandLineOptions::Option> options,
                            const std::vector<std::string>& arguments, CommandLineOptions::Choices& choices);
};
