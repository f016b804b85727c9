#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh directory under /tmp for the real files of one test, removed with
// everything in it at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        char pattern[] = "/tmp/cc300batchXXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // The full name of an entry of the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& content) const {
        const std::string full = *this / name;
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

    static std::string read(const std::string& fullName) {
        std::ifstream file(fullName, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    static bool exists(const std::string& fullName) { return ::access(fullName.c_str(), F_OK) == 0; }

    // The names of every entry, hidden ones included, in order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};
