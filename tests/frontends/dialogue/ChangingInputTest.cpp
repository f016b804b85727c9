#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/CodePage866.h"
#include "support/ChangeAfterCounting.h"
#include "support/WholeProgram.h"

namespace {

std::string lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "N" + std::to_string(i) + " G0\r\n";
    return text;
}

TEST(ChangingInput, AnInputChangedBetweenThePassesReachesTheHandlerAndLosesNoWholeLine) {
    const struct {
        const char* what;
        std::string counted;    // the input when it is counted
        std::string converted;  // the input when it is converted ("" with removed: none)
        bool removed;
        std::string message;  // on row 15 from column 20
        std::string output;   // the .sim file afterwards
    } cases[] = {
        {"grown", lines(2), lines(50), false, " Unknown error...", lines(2)},
        {"counted empty, then grown", "", lines(3), false, " Unknown error...", ""},
        {"truncated", lines(40), lines(3), false, " Unknown error...", lines(3)},
        {"emptied", lines(5), "", false, " Unknown error...", ""},
        {"grown by less than the next redraw", lines(40), lines(41), false, " Unknown error...", lines(41)},
        // As many lines, but another file than the one counted.
        {"replaced by as many lines", lines(4), "A1\r\nB2\r\nC3\r\nD4\r\n", false, " Unknown error...",
         "A1\r\nB2\r\nC3\r\nD4\r\n"},
        {"removed", lines(5), "", true, std::string(" Файл не найден..."_cp866), ""},
    };
    for (const auto& c : cases) {
        WholeProgram h;
        ChangeAfterCounting changing(h.progress, [&] {
            if (c.removed) {
                h.disk.removeFile("p.iso");
            } else {
                h.disk.addFile("p.iso", c.converted);
            }
        });
        h.run.connect(changing);
        h.disk.addFile("p.iso", c.counted);
        h.keyboard.type("p.iso\nn\n");
        const int status = h.run.execute();
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << c.what;  // the final message
            EXPECT_EQ(h.row(12, 21, 45), std::string("  Файл транслирован в -> "_cp866)) << c.what;
        } else {
            EXPECT_EQ(status, 1) << c.what;  // the dialogue again, until the keys run out
            EXPECT_EQ(h.row(15, 20, 19 + static_cast<int>(c.message.size())), c.message) << c.what;
        }
        EXPECT_EQ(h.disk.content("p.sim"), c.output) << c.what;
        EXPECT_EQ(h.disk.openHandles(), 0) << c.what;
    }
}

// Only the count of lines tells this change: the file, its size and its
// times are all as they were when it was counted.
TEST(ChangingInput, AnInputRewrittenWithinOneClockTickWithFewerLinesFails) {
    const std::string counted = "N1 G0\r\nN2 G0\r\nN3 M30\r\n";
    const std::string rewritten = "N1 G0  N2 G0  N3 M30\r\n";
    ASSERT_EQ(counted.size(), rewritten.size());
    WholeProgram h;
    h.disk.addFile("p.iso", counted);
    const std::optional<FileSystem::Status> before = h.disk.status("p.iso");
    ChangeAfterCounting changing(h.progress, [&] { h.disk.rewriteWithinOneTick("p.iso", rewritten); });
    h.run.connect(changing);
    h.keyboard.type("p.iso\nn\n");
    EXPECT_EQ(h.run.execute(), 1);
    EXPECT_EQ(h.row(15, 20, 36), " Unknown error...");
    EXPECT_EQ(h.disk.status("p.iso"), before);
    EXPECT_EQ(h.disk.content("p.iso"), rewritten);
    EXPECT_EQ(h.disk.content("p.sim"), rewritten);
}

}  // namespace
