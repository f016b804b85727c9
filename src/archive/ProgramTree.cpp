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

// What a name that is no file to convert is, in the words of `ls` and `find`.
std::string skippedKind(FileSystem::Kind kind) {
    switch (kind) {
        case FileSystem::Kind::CharacterDevice: return "a character device";
        case FileSystem::Kind::Pipe: return "a named pipe";
        case FileSystem::Kind::Socket: return "a socket";
        case FileSystem::Kind::Regular:
        case FileSystem::Kind::Directory:
        case FileSystem::Kind::Other: break;
    }
    return "not a regular file";
}

class Walk {
public:
    Walk(FileSystem& files, const ProgramTree::Options& options, ProgramTree::Expansion& expansion)
        : files_(files), options_(options), expansion_(expansion) {
        for (const std::string& pattern : options.include) {
            include_.emplace_back(pattern, NameGlob::Syntax::Shell, files.letterCase());
        }
    }

    void named(const std::string& name) {
        const std::optional<FileSystem::Status> status = files_.status(name);
        if (!status || status->kind != FileSystem::Kind::Directory) {
            expansion_.items.push_back({name, options_.outputDirectory, {}, {}, {}});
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
        walked_.push_back(status->identity);
        programs_ = 0;
        const bool readable = directory(name, mirror);
        if (readable && programs_ == 0) expansion_.items.push_back({name, std::nullopt, {}, {}, patterns()});
        ancestors_.clear();
        walked_.clear();
        folders_.clear();
        recorded_ = 0;
    }

private:
    bool isProgram(const std::string& name) const {
        if (include_.empty()) return defaultProgram_.matches(name);
        return std::any_of(include_.begin(), include_.end(), [&](const NameGlob& glob) { return glob.matches(name); });
    }

    std::vector<std::string> patterns() const {
        if (include_.empty()) return {defaultProgram_.pattern()};
        return options_.include;
    }

    // Lists the directory and takes what is in it; false when it could not
    // be listed (that is its failure then).
    bool directory(const std::string& name, const std::optional<std::string>& mirror) {
        std::vector<FileSystem::Entry> entries;
        const FileSystem::Result listed = files_.listDirectory(name, entries);
        if (listed.failed()) {
            expansion_.items.push_back({name, std::nullopt, std::string(listed.error.words), {}, {}});
            return false;
        }
        std::sort(entries.begin(), entries.end(), [this](const FileSystem::Entry& a, const FileSystem::Entry& b) {
            return files_.listsBefore(a.name, b.name);
        });
        for (const FileSystem::Entry& entry : entries) {
            const std::string inside = joined(name, entry.name);
            if (entry.failure.number != 0) {
                // What could not be looked at may be a program, and with a
                // tree, a directory holding programs.
                if (options_.recursive || isProgram(entry.name)) {
                    expansion_.items.push_back({inside, std::nullopt, std::string(entry.failure.words), {}, {}});
                }
            } else if (entry.kind == FileSystem::Kind::Directory) {
                if (options_.recursive && (!entry.symbolicLink || options_.followLinks)) {
                    subdirectory(inside, entry.identity,
                                 mirror ? std::optional(joined(*mirror, entry.name)) : std::nullopt);
                }
            } else if (isProgram(entry.name) && !files_.isTemporaryName(entry.name)) {
                // A temporary file a killed run left is never a program.
                if (entry.kind == FileSystem::Kind::Regular) {
                    program(inside, mirror);
                } else {
                    expansion_.items.push_back({inside, std::nullopt, {}, skippedKind(entry.kind) + ", skipped", {}});
                }
            }
        }
        return true;
    }

    void subdirectory(const std::string& name, const FileSystem::Identity& identity,
                      const std::optional<std::string>& mirror) {
        if (std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end()) {
            expansion_.items.push_back({name, std::nullopt, {}, "recursive directory loop", {}});
            return;
        }
        // Reached by another path through links: its programs are taken
        // where it was reached first.
        if (options_.followLinks) {
            if (std::find(walked_.begin(), walked_.end(), identity) != walked_.end()) return;
            walked_.push_back(identity);
        }
        ancestors_.push_back(identity);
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
        expansion_.items.push_back({name, mirror, {}, {}, {}});
        ++programs_;
    }

    FileSystem& files_;
    const ProgramTree::Options& options_;
    ProgramTree::Expansion& expansion_;
    const NameGlob defaultProgram_{"*.iso", NameGlob::Syntax::Shell, NameGlob::asciiCaseIgnored};
    std::vector<NameGlob> include_;
    std::vector<FileSystem::Identity> ancestors_;
    std::vector<FileSystem::Identity> walked_;  // following links: every directory walked below the FILE
    std::vector<ProgramTree::Folder> folders_;  // the mirrored folders on the way down
    std::size_t recorded_ = 0;                  // how many of them are in the expansion already
    std::size_t programs_ = 0;                  // found below the FILE
};

}  // namespace

ProgramTree::Expansion ProgramTree::expand(FileSystem& files, const std::vector<std::string>& names,
                                           const Options& options) {
    Expansion expansion;
    Walk walk(files, options, expansion);
    for (const std::string& name : names) walk.named(name);
    return expansion;
}
