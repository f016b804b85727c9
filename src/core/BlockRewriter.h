#pragma once

#include <string_view>

#include "core/LineWriter.h"
#include "core/ProgramKind.h"
#include "core/Text.h"

// The four rules that replace one block by one rewritten line: a message
// becomes a comment, the feed F5000 becomes F1000, the first Z of the run
// gets G64 in front of it, and a program end is cut after its M30 (M17 in a
// subprogram). The dispatcher calls a rule only for a block that holds the
// rule's marker; each rule writes exactly one line.
class BlockRewriter {
public:
    explicit BlockRewriter(LineWriter& output);

    // Each rule returns the line it wrote; the view holds until the next
    // rule is applied.

    // "(" + the block from its 5th character on + ")".
    std::string_view rewriteMessage(std::string_view block);
    // The first F5000 replaced by F1000.
    std::string_view rewriteFeed(std::string_view block);
    // "G64" put directly before the first Z.
    std::string_view insertG64(std::string_view block);
    // Everything before the first M30, then M30 (main program) or M17
    // (subprogram); the rest of the block is dropped.
    std::string_view rewriteProgramEnd(std::string_view block, ProgramKind kind);

private:
    std::string_view writeJoined(std::string_view first, std::string_view second, std::string_view third);

    LineWriter& output_;
    // Reused for every rewritten line so that a run of many rewritten
    // blocks does not allocate a new line each time.
    Text line_;
};
