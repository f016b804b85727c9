/*
 * Covers the text side of the serial line, without a port: framing blocks into bytes, splitting
 * received bytes back into programs, naming the files they go to, and reading line profiles. A
 * SerialProfile ties these together, since it sets the block end, the leader and trailer, the data
 * bits and the rule for ending a reception. Wrong input is reported as words in a problem field,
 * and most tests are tables that compare those words or the resulting bytes exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/serial/BlockFraming.h"
#include "frontends/serial/ProfileFile.h"
#include "frontends/serial/ReceivedName.h"
#include "frontends/serial/ReceivedPrograms.h"

namespace {

// Sets just the fields that shape the frame; the rest keep their starting values.
SerialProfile profileWith(SerialProfile::BlockEnd end, std::size_t leader, std::size_t trailer) {
    SerialProfile profile;
    profile.blockEnd = end;
    profile.leader = leader;
    profile.trailer = trailer;
    return profile;
}

TEST(BlockFraming, PutsLeaderStartBlocksEndAndTrailerOnTheLine) {
    using End = SerialProfile::BlockEnd;
    struct Case {
        SerialProfile profile;
        std::vector<std::string> blocks;
        std::string bytes;
    };
    // A % line is put in front only when the first block does not begin with %, and one is added
    // at the end only when the last block is not already %. So the DFS program gains both, the MPF
    // one just the end, and the third neither.
    const std::vector<Case> cases = {
        {profileWith(End::Lf, 0, 0), {"% MPF 1001", "N10 G0", "M30"}, "% MPF 1001\nN10 G0\nM30\n%\n"},
        {profileWith(End::CrLf, 2, 1),
         {"DFS,P1,A,", "M30"},
         std::string(2, '\0') + "%\r\nDFS,P1,A,\r\nM30\r\n%\r\n" + std::string(1, '\0')},
        {profileWith(End::Cr, 0, 0), {"%", "DFS,P1,A,", "M30", "%"}, "%\rDFS,P1,A,\rM30\r%\r"},
    };
    for (const Case& c : cases) {
        const BlockFraming::Framed framed = BlockFraming::frame(c.blocks, c.profile);
        EXPECT_EQ(framed.problem, "");
        EXPECT_EQ(framed.bytes, c.bytes);
    }
}

TEST(BlockFraming, RefusesWhatTheLineMustNotCarryBeforeTheFirstByte) {
    struct Case {
        std::string block;
        unsigned dataBits;
        std::string problem;  // empty: sent
    };
    const std::vector<Case> cases = {
        {"N10 (\x84)", 7, "line 2, column 6: byte 0x84: a byte above 127 cannot go out in 7 data bits"},
        {"N10 (\x84)", 8, ""},
        {std::string("N1\0", 3), 8, "line 2, column 3: byte 0x00: NUL is the line's leader and trailer"},
        {"N1\x13", 8, "line 2, column 3: byte 0x13: DC1 to DC4 are the line's handshake"},
        {"N1\x03", 8, "line 2, column 3: byte 0x03: ETX would end the transmission"},
    };
    for (const Case& c : cases) {
        SerialProfile profile;
        profile.dataBits = c.dataBits;
        const BlockFraming::Framed framed = BlockFraming::frame({"% MPF 1", c.block}, profile);
        EXPECT_EQ(framed.problem, c.problem);
        // The bytes are empty exactly when there is a problem, so a refused program leaves no
        // half-built frame to send.
        EXPECT_EQ(framed.bytes.empty(), !c.problem.empty());
    }
}

TEST(ReceivedPrograms, DropsNoiseAndSplitsATransmissionIntoItsPrograms) {
    SerialProfile profile;
    ReceivedPrograms programs(profile);
    // Leader, parity bits, handshake and NULs around and inside two programs.
    const std::string line = std::string(5, '\0') + "\r\n%\n\x11" + "DFS,P1001,A,\r\nN10 G\xb0\nM30\n\x13" +
                             "DFS,P1002,B,\nM30\n%\nafter the end\n";
    EXPECT_TRUE(programs.take(line));
    const std::vector<ReceivedPrograms::Program> got = programs.finish();
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0].blocks, (std::vector<std::string>{"%", "DFS,P1001,A,", "N10 G0", "M30"}));
    EXPECT_EQ(got[1].blocks, (std::vector<std::string>{"DFS,P1002,B,", "M30"}));
    EXPECT_TRUE(got[1].ended);
}

TEST(ReceivedPrograms, TheFirstProgramsEndEndsTheReceptionWhenTheProfileSaysSo) {
    SerialProfile profile;
    profile.endsAtProgramEnd = true;
    ReceivedPrograms programs(profile);
    // False means that more is expected. The next piece holds M30 and a second header together,
    // and what follows M30 is discarded although it came in the same call.
    EXPECT_FALSE(programs.take("% MPF 1\nN10 G0\n"));
    EXPECT_TRUE(programs.take("N20 M30\n% MPF 2\n"));
    EXPECT_EQ(programs.finish().size(), 1U);
}

TEST(ReceivedName, NamesByTheHeaderAndNeverOutsideTheFolder) {
    SerialProfile profile;
    struct Case {
        std::string header;
        std::string name;
    };
    // DFS headers give .iso and % headers .sim. Slashes, ESC and the bracket become underscores,
    // while a name starting with a dot is given up for program-1.txt, whose number is the last
    // argument of the call.
    const std::vector<Case> cases = {
        {"DFS,P1001,FLANGE,", "P1001.iso"},
        {"% MPF 1001", "MPF1001.sim"},
        {"% SPF 101", "SPF101.sim"},
        {"%SPF-334", "SPF-334.sim"},
        {"DFS,../../etc/passwd,X,", "program-1.txt"},
        {"DFS,/etc/x,X,", "_etc_x.iso"},
        {"DFS,.hidden,X,", "program-1.txt"},
        {"DFS,P1\x1b[2J,X,", "P1__2J.iso"},
        {"% MPF ..", "program-1.txt"},
        {"N10 G0", "program-1.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ReceivedName::of({c.header, "M30"}, profile, 1), c.name);
    }
}

TEST(ProfileFile, ReadsNamedProfilesWithOverridesAndRefusesWrongOnes) {
    const std::string file =
        "[lathe-3]\nbaud = 4800\nend-of-block = \"cr-lf\"\nwait-for-xon = true\n"
        "[broken]\nbaud = 9600\nspeed = 3\n[slow]\nbaud = 1234\n";
    const ProfileFile::Chosen lathe = ProfileFile::choose(file, "p.toml", "lathe-3", {{"parity", "odd"}});
    EXPECT_EQ(lathe.problem, "");
    EXPECT_EQ(lathe.profile.baud, 4800U);
    EXPECT_EQ(lathe.profile.blockEnd, SerialProfile::BlockEnd::CrLf);
    EXPECT_TRUE(lathe.profile.waitForXon);
    EXPECT_EQ(lathe.profile.parity, SerialProfile::Parity::Odd);
    EXPECT_EQ(lathe.profile.dataBits, 7U);  // left out: the starting value

    EXPECT_EQ(ProfileFile::choose(file, "p.toml", "broken", {}).problem,
              "p.toml:7: profile 'broken': unknown profile field 'speed'");
    EXPECT_EQ(ProfileFile::choose(file, "p.toml", "slow", {}).problem,
              "baud 1234 is not a speed serial ports are set to");
    EXPECT_EQ(ProfileFile::choose(file, "p.toml", "none", {}).problem,
              "no profile 'none' in p.toml (and no starting profile of that name)");
    // The profile 850 is found without any file, so the complaint is about the override and not
    // about a missing profile.
    EXPECT_EQ(ProfileFile::choose(std::nullopt, "p.toml", "850", {{"data-bits", "9"}}).problem,
              "data-bits: invalid number '9'; valid values are whole numbers from 7 to 8");
    // Only the file and line prefix is checked, which leaves the wording of the syntax error free
    // to change.
    EXPECT_NE(ProfileFile::choose("[a\n", "p.toml", "a", {}).problem.find("p.toml:1: "), std::string::npos);
}

}  // namespace
