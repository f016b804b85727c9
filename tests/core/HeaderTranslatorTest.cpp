#include "core/HeaderTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RecordingLineWriter.h"
#include "core/RunError.h"
#include "core/RunStates.h"

namespace {

using Lines = std::vector<std::string>;

struct HeaderCase {
    std::string block;
    std::string mainProgramHeader;
    std::string subprogramHeader;
    std::string commentLine;  // empty: no comment line is written
};

std::ostream& operator<<(std::ostream& out, const HeaderCase& c) {
    return out << c.block;
}

Lines translate(const std::string& block, const TranslationState& state) {
    RecordingLineWriter output;
    HeaderTranslator translator(output);
    translator.translateHeader(block, state.kind);
    return output.lines;
}

Lines expectedLines(const std::string& header, const std::string& comment) {
    return comment.empty() ? Lines{header} : Lines{header, comment};
}

class HeaderTranslation : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTranslation, MainProgramKeepsTheNumberTextAsWritten) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(translate(c.block, mainProgramState()), expectedLines(c.mainProgramHeader, c.commentLine));
}

TEST_P(HeaderTranslation, SubprogramRenumbersTheNumber) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(translate(c.block, subprogramState()), expectedLines(c.subprogramHeader, c.commentLine));
}

const HeaderCase workedExamples[] = {
    {"DFS,P1001,FLANGE 40,1", "% MPF 1001", "% SPF 101", "(FLANGE 40)"},
    {"N5 DFS,P2015,TEXT,", "% MPF 2015", "% SPF 215", "(TEXT)"},
    {"DFS,1234,X,", "% MPF 1234", "% SPF 334", "(X)"},
    {"DFS,P0012,,", "% MPF 0012", "% SPF 12", ""},
    {"DFS,AP12,C,", "% MPF 12", "% SPF 12", "(C)"},
    {"DFS,P1000,C,", "% MPF 1000", "% SPF 100", "(C)"},
    {"DFS,P9999,C,", "% MPF 9999", "% SPF 1899", "(C)"},
    {"DFS,P31999,C,", "% MPF 31999", "% SPF 4099", "(C)"},
    {"DFS,P12.5,C,", "% MPF 12.5", "% SPF 12", "(C)"},
    {"DFS,P13.5,C,", "% MPF 13.5", "% SPF 14", "(C)"},
    {"DFS,P-1234,C,", "% MPF -1234", "% SPF-334", "(C)"},
    {",P7,NAME,DFS", "% MPF 7", "% SPF 7", "(NAME)"},
    {"DFS,P1,(A),", "% MPF 1", "% SPF 1", "((A))"},
};

INSTANTIATE_TEST_SUITE_P(WorkedExamples, HeaderTranslation, ::testing::ValuesIn(workedExamples));

const HeaderCase numberAndCommentEdges[] = {
    // only the first P and what stands before it go
    {"DFS,PP12,C,", "% MPF P12", "% SPF 0", "(C)"},
    {"DFS,P12P,C,", "% MPF 12P", "% SPF 12", "(C)"},
    {"DFS,P 1001,C,", "% MPF  1001", "% SPF 101", "(C)"},
    {"DFS,P1234 ,C D,E,F", "% MPF 1234 ", "% SPF 334", "(C D)"},
    // a number text that is not a number: copied, or 0 in a subprogram
    {"DFS,,C,", "% MPF ", "% SPF 0", "(C)"},
    {"DFS,p12,C,", "% MPF p12", "% SPF 0", "(C)"},
    {"DFS,PX,C,", "% MPF X", "% SPF 0", "(C)"},
    {"DFS,P,,", "% MPF ", "% SPF 0", ""},
    // the range limits of a 16-bit program number
    {"DFS,P32767,C,", "% MPF 32767", "% SPF 3967", "(C)"},
    {"DFS,P-32768,C,", "% MPF -32768", "% SPF-3968", "(C)"},
    // the value is held in single precision before it is rounded:
    // 13.4999999 is stored as 13.5, which rounds to the even 14
    {"DFS,P13.4999999,C,", "% MPF 13.4999999", "% SPF 14", "(C)"},
    // the comment is copied byte for byte; fields after the third comma are ignored
    {"DFS,P1, A  B ,X,Y", "% MPF 1", "% SPF 1", "( A  B )"},
    {"DFS,P1,\xA0\xE0\xAE,", "% MPF 1", "% SPF 1", "(\xA0\xE0\xAE)"},
    {"DFS,P1001,,FLANGE", "% MPF 1001", "% SPF 101", ""},
};

INSTANTIATE_TEST_SUITE_P(Edges, HeaderTranslation, ::testing::ValuesIn(numberAndCommentEdges));

// A number that would overflow a subprogram's number is only copied in a
// main program, and raises nothing.
TEST(HeaderTranslator, MainProgramCopiesOutOfRangeNumbers) {
    EXPECT_EQ(translate("DFS,P32768,C,", mainProgramState()), (Lines{"% MPF 32768", "(C)"}));
    EXPECT_EQ(translate("DFS,P99999,,", mainProgramState()), Lines{"% MPF 99999"});
}

struct FailureCase {
    std::string block;
    bool subprogram;
    int errorNumber;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.block << (c.subprogram ? " (subprogram)" : " (main program)");
}

class HeaderFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HeaderFailures, RaiseBeforeWritingAnyLine) {
    const FailureCase& c = GetParam();
    RecordingLineWriter output;
    HeaderTranslator translator(output);
    try {
        translator.translateHeader(c.block, c.subprogram ? ProgramKind::Subprogram : ProgramKind::Main);
        FAIL() << "expected RunError " << c.errorNumber;
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), c.errorNumber);
    }
    EXPECT_TRUE(output.lines.empty());
}

const FailureCase failureCases[] = {
    // fewer than three commas, in both modes
    {"DFS", false, ErrorNumber::IllegalArgument},
    {"DFS", true, ErrorNumber::IllegalArgument},
    {"DFS,P1001", false, ErrorNumber::IllegalArgument},
    {"DFS,P1001", true, ErrorNumber::IllegalArgument},
    {"DFS,P1001,", false, ErrorNumber::IllegalArgument},
    {"DFS,P1001,", true, ErrorNumber::IllegalArgument},
    {"DFS,P1001,FLANGE", false, ErrorNumber::IllegalArgument},
    // a subprogram number outside -32768..32767
    {"DFS,P32768,C,", true, ErrorNumber::Overflow},
    {"DFS,P99999,C,", true, ErrorNumber::Overflow},
    {"DFS,P-32769,C,", true, ErrorNumber::Overflow},
    {"DFS,P32767.5,C,", true, ErrorNumber::Overflow},
    // 32767.499999 is stored as 32767.5, which rounds to 32768
    {"DFS,P32767.499999,C,", true, ErrorNumber::Overflow},
    // too large to be stored in single precision at all
    {"DFS,P1E39,C,", true, ErrorNumber::Overflow},
};

INSTANTIATE_TEST_SUITE_P(Table, HeaderFailures, ::testing::ValuesIn(failureCases));

}  // namespace
