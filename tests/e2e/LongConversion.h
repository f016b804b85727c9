#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

class ConverterOnTerminal;

// A program long enough that converting it takes seconds when its input is
// read slowly, as a converter started on a terminal reads it (SlowInput.h),
// so that a test can reach the converter in the middle of the work; together
// with the output of its complete conversion, made beforehand by a run with
// the keys in a pipe.
class LongConversion {
public:
    static constexpr const char* inputName = "long.iso";
    static constexpr const char* outputName = "long.sim";
    // The keys that answer the dialogue for it: the name, then main program.
    static constexpr const char* keys = "long.iso\nn\n";

    LongConversion();

    const std::string& input() const { return input_; }
    const std::string& fullOutput() const { return fullOutput_; }
    // Whether the reference run succeeded; without it nothing can be compared.
    testing::AssertionResult ready() const;

    // Puts the input into the converter's working directory, answers the
    // dialogue for it (main program) and waits until the progress line is
    // shown and the output has been written to: the conversion is under way.
    testing::AssertionResult startIn(ConverterOnTerminal& converter, std::chrono::milliseconds patience) const;

    // Whether `output` is the beginning of the full output, ending at a line
    // end (or empty), as an interrupted conversion must leave it.
    testing::AssertionResult isWholeLinePrefix(const std::string& output) const;

private:
    static std::string makeInput();
    void computeReference();

    std::string input_;
    std::string fullOutput_;
    std::string referenceProblem_;
};
