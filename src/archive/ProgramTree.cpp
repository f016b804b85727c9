#include "archive/ProgramTree.h"

#include <algorithm>

#include "io/PathName.h"

namespace {

// Whether the name ends with a separator; a drive's ":" (on Windows) ends
// a drive, not a directory, and "C:" is that drive's current folder.
bool endsWithSeparator(const std::string& name) {
    return !name.empty() && PathName::split(name).last.empty() && name.back() != ':';
}

std::string joined(const std::string& directory, const std::string& name) {
    return PathName::join(directory, name);
}

// The name a copy of the directory takes inside the output directory, or
// nothing when its contents go into the output directory itself (".", a
// drive's current folder "C:" and the roots have no name to take).
std::optional<std::string> copiedName(std::string directory) {
    while (directory.size() > 1 && endsWithSeparator(directory)) directory.pop_back();
    const std::string base(PathName::split(directory).last);
    if (base.empty() || base == "." || base == ".." || endsWithSeparator(base)) return std::nullopt;
    return base;
}

class Walk {
public:
    Walk(FileSystem& files, const ProgramTree::Options& options, ProgramTree::Expansion& expansion)
        : files_(files), options_(options), expansion_(expansion) {}

    void named(const std::string& name) {
        const std::optional<FileSystem::Status> status = files_.status(name);
        if (!status || status->kind != FileSystem::Kind::Directory) {
            expansion_.items.push_back({name, options_.outputDirectory, {}, {}});
            return;
        }
        std::optional<std::string> mirror;
        if (options_.outputDirectory) {
            mirror = *options_.outputDirectory;
            if (const std::optional<std::string> copied = copiedName(name)) {
                mirror = joined(*mirror, *copied);
                folders_.push_back({*mirror, name});
            }
        }
        ancestors_.push_back(status->identity);
        directory(name, mirror);
        ancestors_.clear();
        folders_.clear();
        recorded_ = 0;
    }

private:
    bool isProgram(const std::string& name) const {
        if (options_.include.empty()) return defaultProgram_.matches(name);
        return std::any_of(options_.include.begin(), options_.include.end(),
                           [&](const NameGlob& glob) { return glob.matches(name); });
    }

    void directory(const std::string& name, const std::optional<std::string>& mirror) {
        std::vector<FileSystem::Entry> entries;
        const FileSystem::Result listed = files_.listDirectory(name, entries);
        if (listed.failed()) {
            expansion_.items.push_back({name, std::nullopt, std::string(listed.error.words), {}});
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const FileSystem::Entry& a, const FileSystem::Entry& b) { return a.name < b.name; });
        for (const FileSystem::Entry& entry : entries) {
            const std::string inside = joined(name, entry.name);
            if (entry.kind == FileSystem::Kind::Regular) {
                if (isProgram(entry.name)) program(inside, mirror);
            } else if (entry.kind == FileSystem::Kind::Directory && options_.recursive &&
                       (!entry.symbolicLink || options_.followLinks)) {
                subdirectory(inside, mirror ? std::optional(joined(*mirror, entry.name)) : std::nullopt);
            }
        }
    }

    void subdirectory(const std::string& name, const std::optional<std::string>& mirror) {
        const std::optional<FileSystem::Status> status = files_.status(name);
        if (!status) return;  // gone since it was listed
        if (std::find(ancestors_.begin(), ancestors_.end(), status->identity) != ancestors_.end()) {
            expansion_.items.push_back({name, std::nullopt, {}, "recursive directory loop"});
            return;
        }
        ancestors_.push_back(status->identity);
        if (mirror) folders_.push_back({*mirror, name});
        directory(name, mirror);
        if (mirror) {
            folders_.pop_back();
            recorded_ = std::min(recorded_, folders_.size());
        }
        ancestors_.pop_back();
    }

    void program(const std::string& name, const std::optional<std::string>& mirror) {
        // The folders on the way to this one are needed now, once each.
        for (; recorded_ < folders_.size(); ++recorded_) expansion_.folders.push_back(folders_[recorded_]);
        expansion_.items.push_back({name, mirror, {}, {}});
    }

    FileSystem& files_;
    const ProgramTree::Options& options_;
    ProgramTree::Expansion& expansion_;
    const NameGlob defaultProgram_{"*.iso", NameGlob::Syntax::Shell, NameGlob::asciiCaseIgnored};
    std::vector<FileSystem::Identity> ancestors_;
    std::vector<ProgramTree::Folder> folders_;  // the mirrored folders on the way down
    std::size_t recorded_ = 0;                  // how many of them are in the expansion already
};

}  // namespace

ProgramTree::Expansion ProgramTree::expand(FileSystem& files, const std::vector<std::string>& names,
                                           const Options& options) {
    Expansion expansion;
    Walk walk(files, options, expansion);
    for (const std::string& name : names) walk.named(name);
    return expansion;
}
