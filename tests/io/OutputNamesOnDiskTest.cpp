// The naming rule through both front ends on the real file system: each
// input name of the table, converted by the interactive run, by batch mode,
// and by batch mode into another directory, gives its output where the
// table says and no other file anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/Escaping.h"
#include "io/PathName.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/OutputNameCases.h"
#include "support/StartedCommandLine.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

namespace fs = std::filesystem;

const std::string program = "N1 G0\r\n";

// A tree with the working directory "work" and "progs" beside it, so that
// relative names reach into and out of the working directory; the test's
// own working directory comes back at the end.
class NameTree {
public:
    NameTree() : root_(fs::canonical(directory_ / "")), before_(fs::current_path()) {
        fs::create_directories(root_ / "work" / "out");
        fs::create_directories(root_ / "progs");
        fs::current_path(root_ / "work");
    }
    ~NameTree() { fs::current_path(before_); }
    NameTree(const NameTree&) = delete;
    NameTree& operator=(const NameTree&) = delete;

    // Makes the input, in the directories its name gives.
    void makeInput(const std::string& name) const {
        fs::create_directories(fs::path(PathName::directoryOf(name)));
        std::ofstream(name, std::ios::binary) << program;
    }

    // Every file of the tree, by its name from the root.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root_).generic_string());
        }
        return names;
    }

    // The name from the root of a file named from the working directory.
    std::string fromRoot(const std::string& name) const {
        return fs::relative(fs::weakly_canonical(root_ / "work" / name), root_).generic_string();
    }

private:
    TemporaryDirectory directory_;
    fs::path root_;
    fs::path before_;
};

// The cases of this system whose names lie in the tree and name a file.
bool convertibleHere(const OutputNameCase& c) {
    const std::string input = c.input;
    return c.style == PathName::native && !input.starts_with('/') && !PathName::split(input).last.empty();
}

void expectOnlyOutput(const NameTree& tree, const std::set<std::string>& before, const std::string& output) {
    std::set<std::string> expected = before;
    expected.insert(tree.fromRoot(output));
    EXPECT_EQ(tree.files(), expected);
    EXPECT_EQ(TemporaryDirectory::read(output), program);
}

TEST(OutputNamesOnDisk, TheInteractiveRunWritesTheOutputTheTableNames) {
    for (const OutputNameCase& c : outputNameCases) {
        if (!convertibleHere(c)) continue;
        SCOPED_TRACE(c.input);
        const NameTree tree;
        tree.makeInput(c.input);
        const std::set<std::string> before = tree.files();
        BasicWholeProgram<PosixFileSystem> run;
        run.keyboard.type(std::string(c.input) + "\nn\n");
        EXPECT_EQ(run.run.execute(), 0);
        const std::string output = c.output;
        // The final message names the output exactly as the name was typed.
        EXPECT_EQ(run.row(12, 46, 45 + static_cast<int>(output.size()) + 4), output + " !!!");
        expectOnlyOutput(tree, before, output);
    }
}

TEST(OutputNamesOnDisk, BatchModeWritesTheOutputTheTableNames) {
    for (const OutputNameCase& c : outputNameCases) {
        if (!convertibleHere(c)) continue;
        for (const bool intoDirectory : {false, true}) {
            SCOPED_TRACE(std::string(c.input) + (intoDirectory ? " into out" : ""));
            const NameTree tree;
            tree.makeInput(c.input);
            const std::set<std::string> before = tree.files();
            const std::string output = intoDirectory ? c.inOut : c.output;
            const Started started = intoDirectory ? start({"-m", "-o", "out", c.input}) : start({"-m", c.input});
            EXPECT_EQ(started.status, 0) << started.error;
            // Shown names escape a backslash, so that no two names look alike.
            EXPECT_EQ(started.output, Escaping::shownName(c.input) + " -> " + Escaping::shownName(output) + "\n");
            expectOnlyOutput(tree, before, output);
        }
    }
}

}  // namespace
