/*
 * Makes a uniquely named scratch directory under /tmp, writes and inspects entries in it by name,
 * and removes the whole tree at the end. The constructor fixes the path, and the other methods
 * build full names from it.
 */
#include "e2e/TestDirectory.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

TestDirectory::TestDirectory() {
    char pattern[] = "/tmp/cc300e2eXXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
}

TestDirectory::~TestDirectory() {
    if (path_.empty()) return;
    // A process that is only just ending may still create a file in it, so
    // the removal is tried again a few times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The error_code overload reports a failure instead of throwing out of the destructor;
        // twenty tries 100 ms apart give up after about two seconds.
        std::error_code failed;
        std::filesystem::remove_all(path_, failed);
        if (!failed) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void TestDirectory::write(const std::string& name, const std::string& content) const {
    std::ofstream(*this / name, std::ios::binary) << content;
}

std::string TestDirectory::read(const std::string& name) const {
    std::ifstream file(*this / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool TestDirectory::has(const std::string& name) const {
    struct stat entry {};
    // lstat does not follow links, so a dangling link counts as present here while sizeOf, which
    // follows it, gives -1.
    return ::lstat((*this / name).c_str(), &entry) == 0;
}

long long TestDirectory::sizeOf(const std::string& name) const {
    struct stat entry {};
    return ::stat((*this / name).c_str(), &entry) == 0 ? static_cast<long long>(entry.st_size) : -1;
}
