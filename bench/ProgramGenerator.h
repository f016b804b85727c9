#pragma once

#include <cstdint>
#include <string>

// Writes a synthetic CC-300 lathe program block by block, each block with
// its CR LF line end. The mix is what a turning program holds: the header
// block with its comment, messages, rapid and cutting moves in X and Z,
// feeds (some of them F5000), tool and spindle blocks, comments, short
// lines (empty, "%"), blocks typed in lower case, and the program end.
// The same seed always gives the same program.
//
// Only the blocks meant for a rule carry its marker: no body block holds
// DFS, MSG outside a message, F5000 outside a feed block, or M30, so every
// rule of the conversion is exercised in a known share of the blocks.
class ProgramGenerator {
public:
    explicit ProgramGenerator(std::uint64_t seed = 20240611);

    // "%" and the header block "DFS,P1001,<name>,": two blocks.
    void appendOpening(std::string& into);
    // One block of the program's body.
    void appendBodyBlock(std::string& into);
    // The program end, "N<number> M30".
    void appendClosing(std::string& into);

    static constexpr std::uint64_t openingBlocks = 2;
    static constexpr std::uint64_t closingBlocks = 1;

private:
    std::uint64_t nextRandom();
    // A whole number from 0 to bound - 1.
    std::uint32_t below(std::uint32_t bound);
    // A coordinate with three decimals, from low to high thousandths.
    void appendCoordinate(std::string& into, char axis, std::int64_t lowThousandths, std::int64_t highThousandths);
    void appendBlockNumber(std::string& into, char letter);
    static void appendLineEnd(std::string& into);

    std::uint64_t state_;
    std::uint64_t blockNumber_ = 0;
};
