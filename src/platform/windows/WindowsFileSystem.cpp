#include "platform/windows/WindowsFileSystem.h"

#include <string>

#include "errors/RunError.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsErrors.h"

namespace {

// FILETIME counts 100 ns from 1601; the status counts nanoseconds from 1970.
constexpr std::int64_t filetimeOf1970 = 116444736000000000LL;

const FileSystem::FileError badName{ErrorNumber::BadFileName, "invalid file name"};
const FileSystem::FileError isDirectory{ErrorNumber::PathFileAccessError, "is a directory"};
const FileSystem::FileError notRegular{ErrorNumber::PathFileAccessError, "not a regular file"};

bool isDirectoryName(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string directoryPartOf(const std::string& name) {
    const auto separator = name.find_last_of("/\\:");
    if (separator == std::string::npos) return {};
    return name.substr(0, separator + 1);
}

}  // namespace

WindowsFileSystem::~WindowsFileSystem() {
    for (const Slot& slot : slots_) {
        if (slot.handle != INVALID_HANDLE_VALUE && !slot.standard) ::CloseHandle(slot.handle);
    }
}

int WindowsFileSystem::keep(HANDLE handle, bool standard) {
    const std::lock_guard lock(slotsLock_);
    for (std::size_t index = 0; index < slots_.size(); ++index) {
        if (slots_[index].handle == INVALID_HANDLE_VALUE) {
            slots_[index] = {handle, standard};
            return static_cast<int>(index);
        }
    }
    slots_.push_back({handle, standard});
    return static_cast<int>(slots_.size() - 1);
}

HANDLE WindowsFileSystem::handleOf(int handle) const {
    const std::lock_guard lock(slotsLock_);
    if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return INVALID_HANDLE_VALUE;
    return slots_[static_cast<std::size_t>(handle)].handle;
}

FileSystem::Result WindowsFileSystem::failure(const std::wstring* name) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && name != nullptr && isDirectoryName(*name)) return {0, isDirectory};
    return {0, WindowsErrors::forCode(code)};
}

FileSystem::Result WindowsFileSystem::open(const std::string& name, DWORD access, DWORD disposition) {
    const std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide || wide->empty()) return {0, badName};
    // A directory opens only with backup semantics, which no call here asks for.
    if (isDirectoryName(*wide)) return {0, isDirectory};
    const HANDLE handle = ::CreateFileW(wide->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure(&*wide);
    return {keep(handle, false), {}};
}

FileSystem::Result WindowsFileSystem::openForReading(const std::string& name) {
    return open(name, GENERIC_READ, OPEN_EXISTING);
}

FileSystem::Result WindowsFileSystem::openForWriting(const std::string& name) {
    Result opened = open(name, GENERIC_WRITE, OPEN_ALWAYS);
    if (opened.failed()) return opened;
    // A pipe is refused: its reader could keep the program waiting.
    if (::GetFileType(handleOf(static_cast<int>(opened.value))) == FILE_TYPE_PIPE) {
        close(static_cast<int>(opened.value));
        return {0, notRegular};
    }
    return opened;
}

FileSystem::Result WindowsFileSystem::createTemporary(const std::string& beside, std::string& name) {
    const std::string directory = directoryPartOf(beside);
    const DWORD process = ::GetCurrentProcessId();
    // Each temporary takes the next number, so that many of them can wait
    // in one directory at once; a number some other file holds is skipped.
    for (unsigned attempt = 0;; ++attempt) {
        const std::string candidate = directory + "~cc300-" + std::to_string(process) + "-" +
                                      std::to_string(nextTemporary_.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        const std::optional<std::wstring> wide = WideText::fromUtf8(candidate);
        if (!wide) return {0, badName};
        const HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            name = candidate;
            return {keep(handle, false), {}};
        }
        const DWORD code = ::GetLastError();
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 1000) {
            return {0, WindowsErrors::forCode(code)};
        }
    }
}

FileSystem::Result WindowsFileSystem::read(int handle, char* into, std::size_t count) {
    DWORD got = 0;
    const DWORD asked = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!::ReadFile(handleOf(handle), into, asked, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer of a pipe has gone: that is its end of data.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {0, {}};
        return {0, WindowsErrors::forCode(code)};
    }
    return {static_cast<long long>(got), {}};
}

FileSystem::Result WindowsFileSystem::write(int handle, const char* from, std::size_t count) {
    DWORD put = 0;
    const DWORD given = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!::WriteFile(handleOf(handle), from, given, &put, nullptr)) return failure();
    return {static_cast<long long>(put), {}};
}

FileSystem::Result WindowsFileSystem::truncate(int handle, std::uint64_t size) {
    const HANDLE file = handleOf(handle);
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) return failure();
    return {0, {}};
}

FileSystem::Result WindowsFileSystem::cutBack(int handle, std::uint64_t bytes) {
    const HANDLE file = handleOf(handle);
    if (::GetFileType(file) != FILE_TYPE_DISK) return {0, {}};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT)) return failure();
    const auto at = static_cast<std::uint64_t>(here.QuadPart);
    return truncate(handle, bytes < at ? at - bytes : 0);
}

FileSystem::Result WindowsFileSystem::commit(int handle) {
    const HANDLE file = handleOf(handle);
    if (::GetFileType(file) != FILE_TYPE_DISK) return {0, {}};
    if (!::FlushFileBuffers(file)) return failure();
    return {0, {}};
}

void WindowsFileSystem::close(int handle) {
    if (handleOf(handle) == INVALID_HANDLE_VALUE) return;
    const std::lock_guard lock(slotsLock_);
    Slot& slot = slots_[static_cast<std::size_t>(handle)];
    if (slot.standard) return;
    ::CloseHandle(slot.handle);
    slot = {};
}

FileSystem::Result WindowsFileSystem::rename(const std::string& from, const std::string& to) {
    const std::optional<std::wstring> wideFrom = WideText::fromUtf8(from);
    const std::optional<std::wstring> wideTo = WideText::fromUtf8(to);
    if (!wideFrom || !wideTo) return {0, badName};
    if (!::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failure(&*wideTo);
    }
    return {0, {}};
}

void WindowsFileSystem::remove(const std::string& name) {
    if (const std::optional<std::wstring> wide = WideText::fromUtf8(name)) ::DeleteFileW(wide->c_str());
}

std::optional<FileSystem::Status> WindowsFileSystem::statusOf(HANDLE handle) const {
    Status status;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return std::nullopt;
        status.kind = type == FILE_TYPE_CHAR   ? Kind::CharacterDevice
                      : type == FILE_TYPE_PIPE ? Kind::Pipe
                                               : Kind::Other;
        // A device or a pipe has no file index: it is the same as nothing else.
        status.identity = {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(handle)};
        return status;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
    status.identity = {information.dwVolumeSerialNumber,
                       (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    status.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory : Kind::Regular;
    status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    const std::int64_t written = static_cast<std::int64_t>(
        (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) | information.ftLastWriteTime.dwLowDateTime);
    status.modified = (written - filetimeOf1970) * 100;
    return status;
}

std::optional<FileSystem::Status> WindowsFileSystem::status(int handle) {
    const HANDLE file = handleOf(handle);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return statusOf(file);
}

std::optional<FileSystem::Status> WindowsFileSystem::status(const std::string& name) {
    const std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide || wide->empty()) return std::nullopt;
    const HANDLE handle =
        ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<Status> found = statusOf(handle);
    ::CloseHandle(handle);
    return found;
}

int WindowsFileSystem::standardHandle(StandardStream stream) {
    const auto index = static_cast<std::size_t>(stream);
    if (standard_[index] != -2) return standard_[index];
    static constexpr DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const HANDLE handle = ::GetStdHandle(which[index]);
    standard_[index] = handle == nullptr || handle == INVALID_HANDLE_VALUE ? -1 : keep(handle, true);
    return standard_[index];
}

bool WindowsFileSystem::isTerminal(int handle) {
    // Only a console has a console mode.
    DWORD mode = 0;
    const HANDLE file = handleOf(handle);
    return file != INVALID_HANDLE_VALUE && ::GetConsoleMode(file, &mode) != 0;
}

FileSystem::Result WindowsFileSystem::listDirectory(const std::string& name, std::vector<Entry>& entries) {
    entries.clear();
    const std::optional<std::wstring> wide = WideText::fromUtf8(name.empty() ? "." : name);
    if (!wide) return {0, badName};
    std::wstring pattern = *wide;
    if (!pattern.ends_with(L'/') && !pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return failure(&*wide);
    do {
        const std::wstring_view entryName = found.cFileName;
        if (entryName == L"." || entryName == L"..") continue;
        Entry entry;
        entry.name = WideText::toUtf8(entryName);
        entry.symbolicLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory : Kind::Regular;
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return {0, WindowsErrors::forCode(code)};
    return {0, {}};
}

FileSystem::Result WindowsFileSystem::createDirectory(const std::string& name, const std::string&) {
    // A Windows directory has no permission bits to copy.
    const std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide || wide->empty()) return {0, badName};
    if (::CreateDirectoryW(wide->c_str(), nullptr) || isDirectoryName(*wide)) return {0, {}};
    return failure(&*wide);
}

FileSystem::Result WindowsFileSystem::commitDirectory(const std::string&) {
    // Each rename is written through (MOVEFILE_WRITE_THROUGH): the
    // directory holds nothing that is not on storage already.
    return {0, {}};
}
