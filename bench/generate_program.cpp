// generate_program: writes a synthetic CC-300 program for the benchmark.
//
//   generate_program [--blocks N | --bytes SIZE] [--seed S] OUTPUT
//
// --blocks N gives exactly N blocks (default 1,000,000, at least 3);
// --bytes SIZE gives the fewest blocks whose text reaches SIZE bytes.
// OUTPUT "-" is standard output. The same arguments give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramGenerator.h"

namespace {

struct Options {
    std::uint64_t blocks = 1'000'000;
    // A size above 0 takes precedence over blocks, whichever option came last.
    std::uint64_t bytes = 0;  // 0: count blocks instead
    std::uint64_t seed = 20240611;
    const char* output = nullptr;
};

[[noreturn]] void usage() {
    std::fputs("usage: generate_program [--blocks N | --bytes SIZE] [--seed S] OUTPUT\n", stderr);
    std::exit(2);
}

std::uint64_t parseCount(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Rejects text that does not start with a number and text with anything after it, such as 10k.
    if (end == text || *end != '\0') usage();
    return value;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        // An option with no value after it fails the three tests below, and with text after its
        // dash it is no output name either, so it ends in usage().
        const bool hasValue = index + 1 < argc;
        if (std::strcmp(argument, "--blocks") == 0 && hasValue) {
            options.blocks = parseCount(argv[++index]);
        } else if (std::strcmp(argument, "--bytes") == 0 && hasValue) {
            options.bytes = parseCount(argv[++index]);
        } else if (std::strcmp(argument, "--seed") == 0 && hasValue) {
            options.seed = parseCount(argv[++index]);
        } else if (options.output == nullptr && (argument[0] != '-' || argument[1] == '\0')) {
            options.output = argument;
        } else {
            usage();
        }
    }
    if (options.output == nullptr) usage();
    // The opening takes two blocks and the closing one, so 3 is the shortest program.
    if (options.bytes == 0 && options.blocks < 3) usage();
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const bool toStandardOutput = std::strcmp(options.output, "-") == 0;
    // Binary mode keeps the CR LF line ends as they are on platforms that translate text files.
    std::FILE* file = toStandardOutput ? stdout : std::fopen(options.output, "wb");
    if (file == nullptr) {
        std::perror(options.output);
        return 1;
    }

    constexpr std::size_t flushSize = 1 << 20;
    ProgramGenerator generator(options.seed);
    std::string pending;
    // The buffer can pass flushSize by part of a block before it is flushed; the extra room spares
    // a reallocation.
    pending.reserve(flushSize + 512);
    std::uint64_t written = 0;
    auto flush = [&] {
        if (std::fwrite(pending.data(), 1, pending.size(), file) != pending.size()) {
            std::perror(options.output);
            std::exit(1);
        }
        written += pending.size();
        pending.clear();
    };

    generator.appendOpening(pending);
    std::uint64_t blocks = ProgramGenerator::openingBlocks;
    // For 10 blocks this is 9: counting from the 2 opening blocks, the loop adds 7, and the
    // closing makes the tenth.
    const std::uint64_t lastBodyBlock = options.blocks - ProgramGenerator::closingBlocks;
    for (;;) {
        // Bytes still in pending count too, since written grows only at a flush.
        const bool done = options.bytes > 0 ? written + pending.size() >= options.bytes : blocks >= lastBodyBlock;
        if (done) break;
        generator.appendBodyBlock(pending);
        ++blocks;
        if (pending.size() >= flushSize) flush();
    }
    generator.appendClosing(pending);
    flush();
    // Buffered bytes may reach the file only now, so a full disk can show up here.
    if (std::fclose(file) != 0) {
        std::perror(options.output);
        return 1;
    }
    // The summary goes to standard error because standard output may be carrying the program.
    std::fprintf(stderr, "%s: %llu blocks, %llu bytes\n", options.output,
                 static_cast<unsigned long long>(blocks) + ProgramGenerator::closingBlocks,
                 static_cast<unsigned long long>(written));
    return 0;
}
