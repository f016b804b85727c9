#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/BlockRule.h"
#include "core/FileError.h"
#include "core/RunError.h"

// Why a conversion stopped, in one value that each front end tells its own
// way: the dialogue by the run-time error number (53 or any other), batch
// mode in words made from the cause, the file error, the line, the block
// and the rule that failed on it.
struct ConversionFailure {
    enum class Cause {
        OpenInput,       // the input could not be opened
        OutputIsInput,   // the output is the input itself
        ReadInput,       // reading the input failed
        InputChanged,    // the input changed while it was read
        CreateOutput,    // the output could not be made, held or put in place
        ReadOnlyOutput,  // the output is read-only, and is kept
        WriteOutput,     // writing or committing the output failed
        LineTooLong,     // a block longer than 255 bytes
        Block,           // a block that the rules cannot convert
        OutOfMemory,
        Interrupted,  // a break signal
        Warnings,     // the program converted, but its warnings are taken for errors
    };

    Cause cause = Cause::Block;
    FileError file;  // for the causes that a file call gave
    // For the block causes: where the block begins in the input file (its
    // line, the LF bytes before it plus one, and its byte column on it).
    std::uint64_t line = 0;
    std::string block;  // and the block as it was read
    int number = 0;     // the run-time error number
    // A write that failed too, while the lines converted before the first
    // failure were still handed on.
    FileError laterWrite;
    // For a block that the rules cannot convert: the rule that took it.
    std::optional<BlockRule> rule;
    std::uint64_t column = 0;

    static ConversionFailure ofFile(Cause cause, const FileError& error) {
        return {cause, error, 0, {}, error.number, {}, {}};
    }
    static ConversionFailure ofBlock(std::uint64_t line, std::uint64_t column, std::string_view block, int number,
                                     BlockRule rule) {
        return {Cause::Block, {}, line, std::string(block), number, {}, rule, column};
    }
    // The output named or opened is the input itself.
    static ConversionFailure outputIsInput() {
        return {Cause::OutputIsInput, {}, 0, {}, ErrorNumber::FileAlreadyOpen, {}, {}};
    }
    // An old output that its owner may not write: kept, as the DOS
    // program's create failed on it.
    static ConversionFailure readOnlyOutput() {
        return {Cause::ReadOnlyOutput, {}, 0, {}, ErrorNumber::PathFileAccessError, {}, {}};
    }
    // A break that stopped the conversion between two blocks.
    static ConversionFailure interrupted() { return {Cause::Interrupted, {}, 0, {}, 0, {}, {}}; }
    static ConversionFailure outOfMemory() { return {Cause::OutOfMemory, {}, 0, {}, ErrorNumber::OutOfMemory, {}, {}}; }
    // What a run-time error raised while blocks were read and converted
    // means, for the block that begins at `line` and `column`: a block
    // longer than 255 bytes (63, raised by the reader, which has collected
    // it into `currentBlock` so far) or a block that could not be converted.
    static ConversionFailure ofReading(int number, std::uint64_t line, std::uint64_t column,
                                       std::string_view currentBlock) {
        const bool duringRead = number == ErrorNumber::LineTooLong;
        return {duringRead ? Cause::LineTooLong : Cause::Block,
                {},
                line,
                duringRead ? std::string(currentBlock) : std::string(),
                number,
                {},
                {},
                column};
    }
};

// A ConversionFailure on its way out of the conversion loop; a RunError
// too, so that a caller who only wants the number has it.
class ConversionFailed : public RunError {
public:
    explicit ConversionFailed(ConversionFailure failure, int locator = __builtin_LINE())
        : RunError(failure.number, locator), failure_(std::move(failure)) {}

    const ConversionFailure& failure() const { return failure_; }

private:
    ConversionFailure failure_;
};
