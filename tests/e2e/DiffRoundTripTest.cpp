// The diff of a conversion, handed to patch -p0 or git apply in a copy of
// the input's lines, finds its file by the header's name, whatever the
// name holds, and turns the input's lines into the output's lines, also
// for the lines behind a byte 26, which the conversion never reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "e2e/ChildProcess.h"
#include "e2e/TestDirectory.h"

namespace {

// The lines an editor shows, each ended by LF: CR LF and CR end a line,
// and LFs directly after a line end are skipped, as the reader does. A
// last line without a line end keeps none. For a file whose lines end
// with CR LF this is the file with CR LF turned into LF.
std::string linesOf(const std::string& bytes) {
    std::string lines;
    bool afterLineEnd = false;
    for (const char byte : bytes) {
        if (afterLineEnd && byte == '\n') continue;
        afterLineEnd = false;
        if (byte == '\r') {
            lines += '\n';
            afterLineEnd = true;
            continue;
        }
        lines += byte;
    }
    return lines;
}

std::string crLfAsLf(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

ChildOutcome runIn(const TestDirectory& directory, const std::string& script, const std::string& name) {
    ChildRequest request;
    request.arguments = {"bash", "-c", script, CC300_PROGRAM, name};
    request.directory = directory.path();
    return ChildProcess::run(request);
}

struct RoundTrip {
    const char* label;
    std::string name;  // without ".iso"
    std::string program;
};

const std::string program = "%\r\nDFS,P1001,PART 7,\r\nN10 G0 X5 Z2 F5000\r\nN20 G1 Z-3\r\nN30 X1\r\nN40 M30\r\n";

}  // namespace

TEST(ADiff, RoundTripsThroughPatchAndGitApply) {
    const RoundTrip cases[] = {
        {"a blank", "my part", program},
        {"a tab", "t\tb", program},
        {"a double quote", "my\"part", program},
        {"a backslash", "back\\slash", program},
        {"non-ASCII bytes", "\xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c caf\xc3\xa9", program},
        {"a byte that is not UTF-8", "bad\xff", program},
        {"a control byte", "ctl\x01x", program},
        {"lines after a byte 26 at a line start", "z1", "N1 G0\r\nN2 Z5\r\n\x1aN3 G0\r\nN4 Z5\r\n"},
        {"a byte 26 inside a line", "z2", "N1 G0\r\nN2 Z5\x1a tail\r\nN3 G0\rN4\r\n\n\nN5"},
        {"a byte 26 inside a copied line", "z3", "N1 G0\r\nN2 G0\x1a tail\r\n"},
        {"only the byte 26 dropped", "z4", "N1 G0\r\n\x1a"},
        {"a byte 26 first", "z5", "\x1aN1 G0\r\nN2 Z5\r\n"},
        {"empty lines after a byte 26", "z6", "N1 Z5\r\n\x1a\r\r\nN2\r\n"},
        // The endings of a program's last line; the diff marks a last line
        // without a line end, whatever the conversion made of it.
        {"ending CR LF", "e1", "%\r\nN10 G0 X5 Z2 F5000\r\nN20 M30\r\n"},
        {"ending Ctrl-Z after CR LF", "e2", "%\r\nN10 G0 X5 Z2 F5000\r\nN20 M30\r\n\x1a"},
        {"ending Ctrl-Z right after the last block", "e3", "%\r\nN10 G0 X5 Z2 F5000\r\nN20 M30\x1a"},
        {"ending Ctrl-Z alone in the file", "e4", "\x1a"},
        {"ending without a line end", "e5", "%\r\nN10 G0 X5 Z2 F5000\r\nN20 M30"},
        {"ending without a line end, the last block copied", "e6", "%\r\nN10 G0 X5 Z2 F5000\r\nN20 G1 X1"},
        {"ending CR alone", "e7", "%\rN10 G0 X5 Z2 F5000\rN20 M30\r"},
        {"ending CR alone, the last without", "e8", "%\rN10 G0 X5 Z2 F5000\rN20 M30"},
        {"ending Ctrl-Z and a tail with text", "e9", "%\r\nN10 G0 X5 Z2 F5000\r\nN20 M30\r\n\x1aJUNK\r\nMORE"},
        {"ending Ctrl-Z and a tail with text, its line ended", "e10", "%\r\nN10 F5000\r\nN20 M30\r\n\x1aJUNK\r\n"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.label);
        TestDirectory directory;
        const std::string input = c.name + ".iso";
        const std::string output = c.name + ".sim";
        directory.write(input, c.program);
        if (crLfAsLf(c.program).find('\r') == std::string::npos) {
            ASSERT_EQ(linesOf(c.program), crLfAsLf(c.program));
        }
        const ChildOutcome converted = runIn(directory, "\"$0\" -m --diff \"$1\" > changes", input);
        ASSERT_TRUE(converted.ended);
        ASSERT_EQ(converted.status, 0) << converted.errors;
        const std::string expected = linesOf(directory.read(output));
        ASSERT_NE(directory.read("changes").find("\n@@ "), std::string::npos) << directory.read("changes");

        // patch takes the file that is there, the input; git apply the one
        // the "+++" line names.
        ASSERT_EQ(::mkdir((directory / "patch").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((directory / "git").c_str(), 0755), 0);
        directory.write("patch/" + input, linesOf(c.program));
        directory.write("git/" + output, linesOf(c.program));
        const ChildOutcome patched =
            runIn(directory, "cd patch && patch -p0 --silent --force --fuzz=0 < ../changes", input);
        ASSERT_TRUE(patched.ended);
        EXPECT_EQ(patched.status, 0) << patched.output << patched.errors;
        EXPECT_EQ(patched.output + patched.errors, "");
        EXPECT_EQ(directory.read("patch/" + input), expected);
        const ChildOutcome applied = runIn(directory, "cd git && git apply -p0 ../changes", input);
        ASSERT_TRUE(applied.ended);
        EXPECT_EQ(applied.status, 0) << applied.output << applied.errors;
        EXPECT_EQ(directory.read("git/" + output), expected);
    }
}
