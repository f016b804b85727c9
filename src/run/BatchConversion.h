#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileSystem.h"
#include "text/Text.h"

// The conversion of whole files without the dialogue: the same line
// reading, dispatcher and rules as the interactive run, the same output
// name and the same bytes, but the input is read once in large blocks and
// the output is buffered. The input is never changed: an output that would
// denote the input, or a file already written by this conversion, is
// refused before anything is written.
class BatchConversion {
public:
    static constexpr std::size_t blockSize = std::size_t{64} * 1024;

    struct Outcome {
        bool converted = false;
        Text outputName;      // the file written; empty for a stream
        std::string failure;  // the reason in plain words; empty when converted
    };

    // The answer to the subprogram question: "Y" or "N".
    explicit BatchConversion(std::string_view subprogramMode);

    // Converts the named file into the file the interactive run names for it.
    Outcome convertFile(const std::string& inputName);
    // Converts what `input` delivers and writes the program to `output`;
    // neither descriptor is closed.
    Outcome convertStream(int input, int output);

private:
    // Runs the conversion loop; returns the failure in plain words, or an
    // empty text when the whole input was converted.
    std::string convert(int input, std::uint64_t inputSize, int output, std::string_view outputLabel);
    std::string refusal(const FileSystem::Identity& input, const FileSystem::Identity& output,
                        const Text& outputName) const;

    Text subprogramMode_;
    struct WrittenOutput {
        FileSystem::Identity identity;
        std::string inputName;
    };
    std::vector<WrittenOutput> written_;
};
