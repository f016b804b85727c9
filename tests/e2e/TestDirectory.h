#pragma once

#include <string>

// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends.
class TestDirectory {
public:
    TestDirectory();
    ~TestDirectory();
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The full name of an entry of the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const;
    // The whole content of an entry; empty when there is none.
    std::string read(const std::string& name) const;
    bool has(const std::string& name) const;
    // The entry's size in bytes, -1 when there is none.
    long long sizeOf(const std::string& name) const;

private:
    std::string path_;
};
