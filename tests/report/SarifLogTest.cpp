#include "report/SarifLog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Column 8 and length 3 mark "M05" in the default block. The line can be changed without the
// block, so two calls with different lines give equal warnings at different places, which the
// fingerprint test needs.
ProgramWarning cut(std::uint64_t line, std::string block = "N9 M30 M05") {
    return {Warning::M30Cut, line, 8, "the text after M30 is dropped", 3, std::move(block)};
}

// Returns a copy, since the parsed document is a temporary that ends with this statement. at()
// throws where a key is missing, so a log of the wrong shape fails the test instead of yielding an
// empty value.
Json run(const SarifLog& log) {
    return Json::parse(log.text()).at("runs").at(0);
}

// Serves results and notifications alike: both hold their place under "locations" in the same
// shape.
Json artifactOf(const Json& result) {
    return result.at("locations").at(0).at("physicalLocation").at("artifactLocation");
}

std::string fingerprintOf(const Json& result) {
    return result.at("partialFingerprints").at("cc300to850/v1").get<std::string>();
}

// A file named relative to the working folder is a plain relative URI under
// %SRCROOT%, however the name was written; a full name is a file URI, and
// standard input "-", both without a base.
TEST(SarifLog, NamesEachFileRelativeToTheWorkingFolderOrByItsFullName) {
    // A name of nullopt stands for standard input. The colon in "A:PART.ISO" must come out as %3A,
    // as a URI that starts with "A:" would be read as one with the scheme "A".
    const struct {
        std::optional<std::string> name;
        const char* uri;
        bool underSourceRoot;
    } cases[] = {
        {"part.iso", "part.iso", true},
        {"./progs//part.iso", "progs/part.iso", true},
        {"progs/./odd name.iso", "progs/odd%20name.iso", true},
        {"../part.iso", "../part.iso", true},
        {"/nc/part.iso", "file:///nc/part.iso", false},
        {std::nullopt, "-", false},
#ifndef _WIN32
        {"A:PART.ISO", "A%3APART.ISO", true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        SarifLog log("/work/nc");
        log.add(c.name, {cut(2)}, WarningOptions{});
        const Json artifact = artifactOf(run(log).at("results").at(0));
        EXPECT_EQ(artifact.at("uri"), c.uri);
        // A missing uriBaseId reads as "" here, so one comparison covers names with and without a
        // base.
        EXPECT_EQ(artifact.value("uriBaseId", ""), c.underSourceRoot ? "%SRCROOT%" : "");
    }
}

TEST(SarifLog, GivesTheWorkingFolderAsTheSourceRoot) {
    // The URI of a folder needs its slash at the end: a relative URI is resolved against what
    // stands up to the last slash, so without it "part.iso" would land in /work instead of
    // /work/nc. The root is a slash already and gets no second one.
    const struct {
        const char* folder;
        std::optional<std::string> uri;
    } cases[] = {
        {"/work/nc", "file:///work/nc/"},
        {"/work/odd name", "file:///work/odd%20name/"},
        {"/", "file:///"},
        // Not known: the relative names keep their base without its address.
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const Json bases = run(SarifLog(c.folder)).value("originalUriBaseIds", Json::object());
        if (c.uri) {
            // The parentheses around the JSON keep the macro from taking commas inside the braces
            // as commas between its arguments.
            EXPECT_EQ(bases, (Json{{"%SRCROOT%", {{"uri", *c.uri}}}}));
        } else {
            EXPECT_TRUE(bases.empty()) << bases;
        }
    }
}

TEST(SarifLog, ARegionEndsOnePastTheLastFlaggedByte) {
    SarifLog log;
    log.add("part.iso", {cut(4)}, WarningOptions{});
    log.addFailure("bad.iso", 5, 2, "a header block that cannot be translated");
    const Json results = run(log).at("results");
    // The end column is the start plus the length: 8 + 3 = 11. The failure below has no length and
    // counts as one byte, so 2 gives 3.
    EXPECT_EQ(results.at(0).at("locations").at(0).at("physicalLocation").at("region"),
              (Json{{"startLine", 4}, {"startColumn", 8}, {"endLine", 4}, {"endColumn", 11}}));
    EXPECT_EQ(results.at(1).at("locations").at(0).at("physicalLocation").at("region"),
              (Json{{"startLine", 5}, {"startColumn", 2}, {"endLine", 5}, {"endColumn", 3}}));
}

// The fingerprint follows the warning's rule, file and block, not its
// line: it is the same in another log and after blocks are put in above;
// equal warnings of one file are told apart by their order.
TEST(SarifLog, FingerprintsFollowTheBlockNotTheLine) {
    // Each call fills a new log, so equal fingerprints from two calls cannot come from state left
    // in a shared one.
    auto fingerprints = [](const std::vector<ProgramWarning>& warnings, std::string_view name = "part.iso") {
        SarifLog log;
        log.add(name, warnings, WarningOptions{});
        std::vector<std::string> found;
        const Json results = run(log).at("results");
        for (const Json& result : results) found.push_back(fingerprintOf(result));
        return found;
    };
    // The first and third warnings have the same rule, file and block and differ in their line
    // alone; the second has another block.
    const std::vector<std::string> first = fingerprints({cut(3), cut(5, "N7 M30 M05"), cut(9)});
    EXPECT_EQ(fingerprints({cut(3), cut(5, "N7 M30 M05"), cut(9)}), first);
    // The same three warnings ten lines further down, as if ten blocks had been put in above them.
    EXPECT_EQ(fingerprints({cut(13), cut(15, "N7 M30 M05"), cut(19)}), first);
    EXPECT_NE(first.at(0), first.at(1));
    EXPECT_NE(first.at(0), first.at(2));
    // What stands before the colon is the same for equal warnings, and the rest tells them apart.
    // Were there no colon, find() would give npos and the whole strings would be compared, which
    // the check above has just found unequal.
    EXPECT_EQ(first.at(0).substr(0, first.at(0).find(':')), first.at(2).substr(0, first.at(2).find(':')));
    EXPECT_NE(fingerprints({cut(3)}, "other.iso"), fingerprints({cut(3)}));
    // The name is brought to its plain form before it goes into the fingerprint, so two spellings
    // of one file agree.
    EXPECT_EQ(fingerprints({cut(3)}, "./part.iso"), fingerprints({cut(3)}));
    // Line, block and file stay as they were, so that the rule alone can make the difference.
    ProgramWarning other = cut(3);
    other.warning = Warning::M30InNumber;
    EXPECT_NE(fingerprints({other}), fingerprints({cut(3)}));
}

TEST(SarifLog, AFailureWithoutAPlaceIsANotificationOfAnInvocationThatFailed) {
    SarifLog log("/work");
    log.addFailure("gone.iso", 0, 0, "file not found");
    const Json logged = run(log);
    EXPECT_TRUE(logged.at("results").empty());
    const Json invocation = logged.at("invocations").at(0);
    EXPECT_EQ(invocation.at("executionSuccessful"), false);
    const Json note = invocation.at("toolExecutionNotifications").at(0);
    EXPECT_EQ(note.at("message").at("text"), "file not found");
    EXPECT_EQ(artifactOf(note), (Json{{"uri", "gone.iso"}, {"uriBaseId", "%SRCROOT%"}}));
    EXPECT_FALSE(note.contains("partialFingerprints"));

    // A log to which nothing was added still has its invocation, marked as successful.
    EXPECT_EQ(run(SarifLog("/work")).at("invocations").at(0).at("executionSuccessful"), true);
}

TEST(SarifLog, DescribesEveryRuleAndSaysHowItCountsColumns) {
    const Json logged = run(SarifLog());
    const Json rules = logged.at("tool").at("driver").at("rules");
    // Stops the test on a wrong count, before the loop looks rules up by number.
    ASSERT_EQ(rules.size(), Warnings::count);
    for (const WarningInfo& info : Warnings::all()) {
        // A rule's index in the array is the value of its enumerator, so the array must keep the
        // order of the enumeration.
        const Json& rule = rules.at(static_cast<std::size_t>(info.warning));
        EXPECT_EQ(rule.at("id"), info.name);
        EXPECT_EQ(rule.at("shortDescription").at("text"), info.help);
        // Being longer than the name rules out a description that is empty or merely repeats the
        // name.
        EXPECT_GT(rule.at("fullDescription").at("text").get<std::string>().size(), info.name.size()) << info.name;
    }
    // A byte of a program is one character of code page 866, one code point.
    EXPECT_EQ(logged.at("columnKind"), "unicodeCodePoints");
    EXPECT_EQ(logged.at("defaultEncoding"), "IBM866");
}

// The earlier file of the same header is a related location of its own, with
// its place and the note's text; a warning without a note has none.
TEST(SarifLog, GivesTheEarlierFileOfASameHeaderAsARelatedLocation) {
    ProgramWarning same{Warning::SameProgramNumber, 2, 1, "the header is also that of an earlier file", 3, {}};
    same.note = WarningNote{"a.iso", 4, 2, "the earlier file with the header '% SPF 101'", 3};
    SarifLog log("/work/nc");
    // The second warning has no note and serves as the counter-example for the last check.
    log.add("b.iso", {same, cut(7)}, WarningOptions{});
    const Json results = run(log).at("results");
    const Json related = results.at(0).at("relatedLocations").at(0);
    EXPECT_EQ(related.at("message").at("text"), "the earlier file with the header '% SPF 101'");
    EXPECT_EQ(related.at("physicalLocation").at("artifactLocation"),
              (Json{{"uri", "a.iso"}, {"uriBaseId", "%SRCROOT%"}}));
    // The region is that of the note, not of the warning: column 2 and length 3 end at 5.
    EXPECT_EQ(related.at("physicalLocation").at("region"),
              (Json{{"startLine", 4}, {"startColumn", 2}, {"endLine", 4}, {"endColumn", 5}}));
    EXPECT_FALSE(results.at(1).contains("relatedLocations"));
}

}  // namespace
