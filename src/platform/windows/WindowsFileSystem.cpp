#include "platform/windows/WindowsFileSystem.h"

#include <aclapi.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunError.h"
#include "io/PathName.h"
#include "platform/windows/CodePageText.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsErrors.h"

namespace {

// FILETIME counts 100 ns from 1601; the status counts nanoseconds from 1970.
constexpr std::int64_t filetimeOf1970 = 116444736000000000LL;

const FileSystem::FileError badName{ErrorNumber::BadFileName, "invalid file name"};
const FileSystem::FileError isDirectory{ErrorNumber::PathFileAccessError, "is a directory"};
const FileSystem::FileError notRegular{ErrorNumber::PathFileAccessError, "not a regular file"};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::string_view temporaryStem = "~cc300-";

// Where the lock that holds an output lies.
OVERLAPPED holdPlace() {
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFE;
    where.OffsetHigh = 0x7FFFFFFF;
    return where;
}

const FileSystem::FileError notFound{ErrorNumber::FileNotFound, "file not found"};
const FileSystem::FileError directoryMissing{ErrorNumber::PathNotFound, "directory missing"};
const FileSystem::FileError fileExists{ErrorNumber::PathFileAccessError, "file exists"};
// A name that ends with a separator asks for a directory; where a file
// stands instead, that is what is wrong, not an invalid name.
const FileSystem::FileError notADirectory{ErrorNumber::PathNotFound, "not a directory"};

// A name with a character no Windows file name holds names no file: it is
// not found, as it would not be on Linux, rather than refused as invalid.
// The long-name prefix \\?\ is no such character.
std::optional<FileSystem::FileError> impossibleName(std::string_view name) {
    constexpr std::string_view longNamePrefix = "\\\\?\\";
    if (name.starts_with(longNamePrefix)) name.remove_prefix(longNamePrefix.size());
    constexpr std::string_view impossible = "*?<>|\"";
    if (PathName::split(name).last.find_first_of(impossible) != std::string_view::npos) return notFound;
    if (name.find_first_of(impossible) != std::string_view::npos) return directoryMissing;
    return std::nullopt;
}

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The device a last part of a name is, as DOS named them: CON, PRN, AUX,
// NUL, COMn and LPTn, in either case. Windows takes such a part for its
// device in any folder and whatever follows it after a full stop (nul.iso,
// COM1.txt), with spaces or a colon after it; nothing when it is none.
std::optional<std::wstring> deviceOf(std::wstring_view last) {
    last = last.substr(0, last.find(L'.'));
    while (!last.empty() && (last.back() == L' ' || last.back() == L':')) last.remove_suffix(1);
    std::wstring word;
    for (const wchar_t c : last) word.push_back(c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c);
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (word == device) return word;
    }
    const bool numbered = word.size() == 4 && (word.starts_with(L"COM") || word.starts_with(L"LPT"));
    const wchar_t number = numbered ? word[3] : L'\0';
    // Windows counts the superscript digits ¹, ² and ³ too.
    if ((number >= L'0' && number <= L'9') || number == L'\u00B9' || number == L'\u00B2' || number == L'\u00B3') {
        return word;
    }
    return std::nullopt;
}

// The name of a file as Windows is to take it. A name whose last part
// Windows would take for a device (d\nul.iso, COM1.iso: names a share
// served by Linux, a NAS or WSL holds, which a listing finds) is given in
// full after \\?\, which Windows takes as it is, so that it names that
// file; only a device named on its own (CON, nul:) stays the device. The
// folder's full name is asked with a separator after it, which keeps its
// own last part from being taken for a device as well.
std::optional<std::wstring> windowsName(std::string_view name) {
    std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide || wide->starts_with(L"\\\\?\\") || wide->starts_with(L"\\\\.\\")) return wide;
    std::size_t cut = wide->size();
    while (cut > 0 && !isSeparator((*wide)[cut - 1]) && !(cut == 2 && (*wide)[1] == L':')) --cut;
    const std::wstring_view last = std::wstring_view(*wide).substr(cut);
    const std::optional<std::wstring> device = deviceOf(last);
    if (!device) return wide;
    const std::size_t end = last.find_last_not_of(L':');
    if (cut == 0 && end != std::wstring_view::npos && last.substr(0, end + 1).size() == device->size()) return wide;
    const std::wstring folder = cut == 0 ? std::wstring(L".") : wide->substr(0, cut);
    const DWORD size = ::GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(folder.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return wide;
    full.resize(length);
    if (!isSeparator(full.back())) full += L'\\';
    // A share's name, \\server\share\..., is \\?\UNC\server\share\... in full.
    const std::wstring prefix = full.starts_with(L"\\\\") ? L"\\\\?\\UNC" : L"\\\\?\\";
    return prefix + (full.starts_with(L"\\\\") ? full.substr(1) : full) + std::wstring(last);
}

// Whether the name is a console named on its own, which no conversion reads.
bool isConsoleName(std::string_view name) {
    const std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide || wide->find_first_of(L"\\/:.") != std::wstring::npos) return false;
    const std::optional<std::wstring> device = deviceOf(*wide);
    return device && device->size() == wide->size() && device->starts_with(L"CON");
}

bool isInUse(const std::wstring& name) {
    const HANDLE probe = ::CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool isDirectoryName(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the name is a file's name followed by separators (`a.iso/`),
// which Windows refuses as an invalid name or as no directory.
bool isFileNameWithSeparator(const std::wstring& name) {
    const std::size_t end = name.find_last_not_of(L"/\\");
    if (end == std::wstring::npos || end + 1 == name.size()) return false;
    const DWORD attributes = ::GetFileAttributesW(name.substr(0, end + 1).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The attributes a user sets on a file and a replaced output keeps. The
// archive attribute is not among them: the new output is always one a
// backup has yet to take, as any file just written is.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives `to` the access list of `from`, and its owner and group where the
// user may set them (another owner takes a privilege most users lack). A
// list that `from` inherits from its directory is inherited again, and one
// the user cut off from the directory stays cut off.
DWORD copySecurity(HANDLE from, HANDLE to) {
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    constexpr SECURITY_INFORMATION asked =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    const DWORD got = ::GetSecurityInfo(from, SE_FILE_OBJECT, asked, &owner, &group, &access, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) return got;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION list =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    DWORD set = ::SetSecurityInfo(to, SE_FILE_OBJECT, list | OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                                  owner, group, access, nullptr);
    if (set != ERROR_SUCCESS) set = ::SetSecurityInfo(to, SE_FILE_OBJECT, list, nullptr, nullptr, access, nullptr);
    ::LocalFree(descriptor);
    return set;
}

// Makes `list` an access list that lets in the user of this process alone;
// the error code when it cannot.
DWORD makeUserOnlyAccess(std::vector<BYTE>& list) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return ::GetLastError();
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool told = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    const DWORD untold = told ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(token);
    if (!told) return untold;
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const DWORD listSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    list.assign(listSize, 0);
    const auto access = reinterpret_cast<PACL>(list.data());
    if (!::InitializeAcl(access, listSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(access, ACL_REVISION, FILE_ALL_ACCESS, sid))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace

WindowsFileSystem::~WindowsFileSystem() {
    for (const Slot& slot : slots_) {
        if (slot.handle != INVALID_HANDLE_VALUE && !slot.standard) ::CloseHandle(slot.handle);
    }
}

int WindowsFileSystem::keep(HANDLE handle, bool standard) {
    const std::lock_guard lock(slotsLock_);
    return keepLocked(handle, standard);
}

int WindowsFileSystem::keepLocked(HANDLE handle, bool standard) {
    for (std::size_t index = 0; index < slots_.size(); ++index) {
        if (slots_[index].handle == INVALID_HANDLE_VALUE) {
            slots_[index] = {handle, standard};
            return static_cast<int>(index);
        }
    }
    slots_.push_back({handle, standard});
    return static_cast<int>(slots_.size() - 1);
}

WindowsFileSystem::Slot WindowsFileSystem::slotOf(int handle) const {
    const std::lock_guard lock(slotsLock_);
    if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return {};
    return slots_[static_cast<std::size_t>(handle)];
}

FileSystem::FileError WindowsFileSystem::failure(const std::wstring* name) {
    return failureOf(::GetLastError(), name);
}

FileSystem::FileError WindowsFileSystem::failureOf(DWORD code, const std::wstring* name) {
    const bool refusedName = code == ERROR_INVALID_NAME || code == ERROR_DIRECTORY || code == ERROR_PATH_NOT_FOUND;
    const FileError told = code == ERROR_ACCESS_DENIED && name != nullptr && isDirectoryName(*name) ? isDirectory
                           : refusedName && name != nullptr && isFileNameWithSeparator(*name)       ? notADirectory
                                                                                              : errors_.forCode(code);
    // The calls that told the cause apart overwrote the code; whoever reads
    // it after this finds it as it was.
    ::SetLastError(code);
    return told;
}

FileSystem::Opened WindowsFileSystem::open(const std::string& name, DWORD access, DWORD disposition, DWORD share) {
    const std::optional<std::wstring> wide = windowsName(name);
    if (!wide || wide->empty()) return {-1, badName};
    if (const std::optional<FileError> impossible = impossibleName(name)) return {-1, *impossible};
    // A directory opens only with backup semantics, which no call here asks for.
    if (isDirectoryName(*wide)) return {-1, isDirectory};
    const HANDLE handle =
        ::CreateFileW(wide->c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A sharing violation cannot tell a conversion that holds the file from
    // any other program that has it open: both are a file in use.
    if (handle == INVALID_HANDLE_VALUE) return {-1, failure(&*wide)};
    return {keep(handle, false), {}};
}

FileSystem::Opened WindowsFileSystem::openForReading(const std::string& name) {
    // The console (CON, CONIN$) is the dialogue's to read, not a program's:
    // it is refused as a device Linux cannot read is.
    if (isConsoleName(name)) return {-1, notRegular};
    Opened opened = open(name, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    DWORD mode = 0;
    const HANDLE handle = opened.failed() ? INVALID_HANDLE_VALUE : handleOf(opened.handle);
    if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode)) {
        close(opened.handle);
        return {-1, notRegular};
    }
    return opened;
}

FileSystem::Opened WindowsFileSystem::openForWriting(const std::string& name) {
    // Shared with everyone, as on Linux: what keeps two conversions from
    // writing one output is the hold, which tells them apart from any
    // other program.
    Opened opened = open(name, GENERIC_WRITE, OPEN_ALWAYS, shareAll);
    if (opened.failed()) return opened;
    // A pipe is refused: its reader could keep the program waiting.
    if (::GetFileType(handleOf(opened.handle)) == FILE_TYPE_PIPE) {
        close(opened.handle);
        return {-1, notRegular};
    }
    return opened;
}

FileSystem::Opened WindowsFileSystem::openToReplace(const std::string& name, bool& created) {
    // Opened for reading, which changes nothing, sharing all, so that the
    // rename may still replace it.
    created = true;
    Opened opened = open(name, GENERIC_READ, CREATE_NEW, shareAll);
    // Only a file that is there already is opened as it is.
    const DWORD code = opened.failed() ? ::GetLastError() : ERROR_SUCCESS;
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
        created = false;
        opened = open(name, GENERIC_READ, OPEN_EXISTING, shareAll);
    }
    if (opened.failed()) {
        created = false;
        return opened;
    }
    if (::GetFileType(handleOf(opened.handle)) != FILE_TYPE_DISK) {
        close(opened.handle);
        created = false;
        return {-1, notRegular};
    }
    return opened;
}

FileSystem::Result WindowsFileSystem::hold(int handle) {
    // A lock on one byte far beyond any program's end, which no read or
    // write of the file's content meets, taken without waiting: a second
    // conversion's lock fails, as Linux's advisory lock does. A device is
    // shared by nature; only a file is held.
    const HANDLE file = handleOf(handle);
    if (::GetFileType(file) != FILE_TYPE_DISK) return {};
    OVERLAPPED where = holdPlace();
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return {inUse};
        // A file system that keeps no locks is written without one rather
        // than not at all.
        return {};
    }
    const std::lock_guard lock(slotsLock_);
    slots_[static_cast<std::size_t>(handle)].held = true;
    return {};
}

bool WindowsFileSystem::isTemporaryName(std::string_view entry) {
    // The stem of any process's temporary files: "~cc300-PID-N.tmp".
    return entry.starts_with(temporaryStem) && entry.ends_with(".tmp");
}

FileSystem::Result WindowsFileSystem::copyMetadata(int from, int to) {
    const HANDLE old = handleOf(from);
    const HANDLE fresh = handleOf(to);
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(old, FileBasicInfo, &basic, sizeof basic)) return {failure()};
    // The access list is the file's permissions: the new file must have it,
    // or it would be open to whoever the directory lets in.
    if (const DWORD copied = copySecurity(old, fresh); copied != ERROR_SUCCESS) {
        return {errors_.forCode(copied)};
    }
    // The handle open for writing still writes once the file is read-only.
    // Times left zero stay as they are.
    FILE_BASIC_INFO kept{};
    kept.FileAttributes = (basic.FileAttributes & keptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (!::SetFileInformationByHandle(fresh, FileBasicInfo, &kept, sizeof kept)) return {failure()};
    return {};
}

FileSystem::Opened WindowsFileSystem::createTemporary(const std::string& beside, std::string& name) {
    return createNumbered(beside, name, nullptr);
}

FileSystem::Opened WindowsFileSystem::createReplacement(int old, const std::string& beside, std::string& name) {
    // Open to this user alone, and to nothing the folder hands down, until
    // it has the old file's access list: a file is open to whoever its list
    // lets in when it is opened, and stays open to them when the list
    // changes.
    std::vector<BYTE> access;
    if (const DWORD code = makeUserOnlyAccess(access); code != ERROR_SUCCESS) return {-1, errors_.forCode(code)};
    SECURITY_DESCRIPTOR descriptor{};
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(access.data()), FALSE);
    ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
    const Opened made = createNumbered(beside, name, &security);
    if (made.failed()) return made;
    const Result copied = copyMetadata(old, made.handle);
    if (!copied.failed()) return made;
    close(made.handle);
    remove(name);
    return {-1, copied.error};
}

FileSystem::Opened WindowsFileSystem::createNumbered(const std::string& beside, std::string& name,
                                                     SECURITY_ATTRIBUTES* security) {
    const std::string directory(PathName::split(beside).directory);
    const DWORD process = ::GetCurrentProcessId();
    // Each temporary takes the next number, so that many of them can wait
    // in one directory at once; a number some other file holds is skipped.
    for (unsigned attempt = 0;; ++attempt) {
        const std::string candidate = directory + std::string(temporaryStem) + std::to_string(process) + "-" +
                                      std::to_string(nextTemporary_.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        const std::optional<std::wstring> wide = windowsName(candidate);
        if (!wide) return {-1, badName};
        // The right to set its access list and owner is the creator's, so
        // that it can take those of the output it replaces.
        const HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, shareAll, security,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            name = candidate;
            return {keep(handle, false), {}};
        }
        const DWORD code = ::GetLastError();
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 1000) {
            return {-1, errors_.forCode(code)};
        }
    }
}

FileSystem::Transferred WindowsFileSystem::read(int handle, char* into, std::size_t count) {
    DWORD got = 0;
    const DWORD asked = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!::ReadFile(handleOf(handle), into, asked, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer of a pipe has gone: that is its end of data.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {0, {}};
        return {0, errors_.forCode(code)};
    }
    return {got, {}};
}

FileSystem::Transferred WindowsFileSystem::write(int handle, const char* from, std::size_t count) {
    const Slot slot = slotOf(handle);
    if (slot.console != nullptr) return slot.console->write(from, count);
    DWORD put = 0;
    const DWORD given = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!::WriteFile(slot.handle, from, given, &put, nullptr)) return {0, failure()};
    return {put, {}};
}

FileSystem::Result WindowsFileSystem::truncate(int handle, std::uint64_t size) {
    const HANDLE file = handleOf(handle);
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) return {failure()};
    return {};
}

FileSystem::Result WindowsFileSystem::cutBack(int handle, std::uint64_t bytes) {
    const HANDLE file = handleOf(handle);
    if (::GetFileType(file) != FILE_TYPE_DISK) return {};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT)) return {failure()};
    const auto at = static_cast<std::uint64_t>(here.QuadPart);
    return truncate(handle, bytes < at ? at - bytes : 0);
}

FileSystem::Result WindowsFileSystem::commit(int handle) {
    const HANDLE file = handleOf(handle);
    if (::GetFileType(file) != FILE_TYPE_DISK) return {};
    if (!::FlushFileBuffers(file)) return {failure()};
    return {};
}

void WindowsFileSystem::close(int handle) {
    const std::lock_guard lock(slotsLock_);
    if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return;
    Slot& slot = slots_[static_cast<std::size_t>(handle)];
    if (slot.handle == INVALID_HANDLE_VALUE || slot.standard) return;
    // The system ends a lock when its handle closes, yet only some time
    // after: the next conversion of the output must find it ended.
    if (slot.held) {
        OVERLAPPED where = holdPlace();
        ::UnlockFileEx(slot.handle, 0, 1, 0, &where);
    }
    ::CloseHandle(slot.handle);
    slot = {};
}

FileSystem::Result WindowsFileSystem::rename(const std::string& from, const std::string& to) {
    const std::optional<std::wstring> wideFrom = windowsName(from);
    const std::optional<std::wstring> wideTo = windowsName(to);
    if (!wideFrom || !wideTo) return {badName};
    // Write-through puts the new name on storage before the call returns:
    // the directory has no commit of its own here (commitDirectory).
    if (!moveFile_(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A file that another program holds open without letting it be
        // deleted cannot be replaced, and Windows says only "access
        // denied"; asking for the right to delete it tells the cause.
        // The code is taken first: the probe's own calls overwrite it.
        const DWORD code = ::GetLastError();
        if (code == ERROR_ACCESS_DENIED && isInUse(*wideTo)) return {errors_.forCode(ERROR_SHARING_VIOLATION)};
        return {failureOf(code, &*wideTo)};
    }
    return {};
}

FileSystem::Result WindowsFileSystem::replace(int hold, const std::string& from, const std::string& to) {
    // The new file has the old one's attributes and access list already
    // (createReplacement), committed with its data, so a rename is all that is
    // left, and MoveFileExW's write-through commits the directory entry.
    // ReplaceFileW, which would keep them itself, has no write-through it
    // honours, and it opens the old file itself, so the hold would end
    // before it all the same. A file that is open cannot be replaced here:
    // the hold ends first.
    close(hold);
    const std::optional<std::wstring> wideTo = windowsName(to);
    if (!wideTo) return {badName};
    // A read-only file takes no rename over it, yet a read-only output the
    // user asked to replace (--force) is replaced as it is on Linux, and the
    // new file is read-only in its turn; should the rename fail, the old
    // file is read-only again.
    const DWORD attributes = ::GetFileAttributesW(wideTo->c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) ::SetFileAttributesW(wideTo->c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    const Result renamed = rename(from, to);
    if (renamed.failed() && readOnly) ::SetFileAttributesW(wideTo->c_str(), attributes);
    return renamed;
}

FileSystem::Result WindowsFileSystem::commitDirectory(const std::string&) {
    // The rename was made with write-through: it is on storage already.
    return {};
}

void WindowsFileSystem::remove(const std::string& name) {
    const std::optional<std::wstring> wide = windowsName(name);
    if (!wide || ::DeleteFileW(wide->c_str()) || ::GetLastError() != ERROR_ACCESS_DENIED) return;
    // A temporary file that took a read-only output's attributes is
    // removed all the same.
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    if (::SetFileAttributesW(wide->c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        ::DeleteFileW(wide->c_str());
}

std::optional<FileSystem::Status> WindowsFileSystem::statusOf(HANDLE handle) {
    Status status;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return std::nullopt;
        status.kind = type == FILE_TYPE_CHAR   ? Kind::CharacterDevice
                      : type == FILE_TYPE_PIPE ? Kind::Pipe
                                               : Kind::Other;
        // A device or a pipe has no file index: it is the same as nothing
        // else. Its handle's value is no identity, since a handle closed
        // gives its value to the next one opened.
        status.identity = {~std::uint64_t{0}, unindexed_.fetch_add(1, std::memory_order_relaxed) + 1};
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
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        status.changed = (basic.ChangeTime.QuadPart - filetimeOf1970) * 100;
    }
    return status;
}

bool WindowsFileSystem::isReadOnly(int handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    const HANDLE file = handleOf(handle);
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::optional<FileSystem::Status> WindowsFileSystem::status(int handle) {
    const HANDLE file = handleOf(handle);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return statusOf(file);
}

std::optional<FileSystem::Status> WindowsFileSystem::status(const std::string& name) {
    const std::optional<std::wstring> wide = windowsName(name);
    if (!wide || wide->empty()) return std::nullopt;
    const HANDLE handle =
        ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<Status> found = statusOf(handle);
    ::CloseHandle(handle);
    return found;
}

int WindowsFileSystem::standardHandle(Stream stream) {
    const auto index = static_cast<std::size_t>(stream);
    const std::lock_guard lock(slotsLock_);
    if (standard_[index] != -2) return standard_[index];
    static constexpr DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const HANDLE handle = ::GetStdHandle(which[index]);
    standard_[index] = handle == nullptr || handle == INVALID_HANDLE_VALUE ? -1 : keepLocked(handle, true);
    if (stream != Stream::Input && standard_[index] >= 0 && ConsoleOutput::isConsole(handle)) {
        consoles_[index] = std::make_unique<ConsoleOutput>(handle, errors_);
        slots_[static_cast<std::size_t>(standard_[index])].console = consoles_[index].get();
    }
    return standard_[index];
}

bool WindowsFileSystem::isTerminal(Stream stream) {
    // A console window shows colours once it has taken to escape sequences.
    const Slot slot = slotOf(standardHandle(stream));
    if (slot.handle == INVALID_HANDLE_VALUE) return false;
    if (slot.console != nullptr) return slot.console->showsColour();
    // Only a console has a console mode.
    DWORD mode = 0;
    return ::GetConsoleMode(slot.handle, &mode) != 0;
}

std::size_t WindowsFileSystem::columns(Stream stream) {
    const Slot slot = slotOf(standardHandle(stream));
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (slot.handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(slot.handle, &information)) return 0;
    // The window's width, not the buffer's, which may be wider.
    return static_cast<std::size_t>(information.srWindow.Right - information.srWindow.Left + 1);
}

FileSystem::FileError WindowsFileSystem::writeStream(Stream stream, std::string_view bytes) {
    // A stream in a console window goes through its ConsoleOutput, as
    // every write to its handle does.
    return writeThrough(*this, standardHandle(stream), bytes);
}

std::string WindowsFileSystem::textFor(Stream stream, std::string_view text) {
    const Slot slot = slotOf(standardHandle(stream));
    if (slot.handle == INVALID_HANDLE_VALUE || slot.console != nullptr) return std::string(text);
    // 0 without a console: nothing there reads a code page of its own.
    return CodePageText::fromUtf8(text, ::GetConsoleOutputCP());
}

std::string WindowsFileSystem::comparableName(std::string_view name) {
    // The file system ignores letter case as the system's own upper case
    // mapping does, for every script; a name that is not UTF-8 is its bytes.
    const std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide || wide->empty()) return std::string(name);
    const int length = static_cast<int>(wide->size());
    std::wstring upper(wide->size(), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide->data(), length, upper.data(), length, nullptr,
                        nullptr, 0) != length) {
        return std::string(name);
    }
    return WideText::toUtf8(upper);
}

bool WindowsFileSystem::sameLetter(char32_t inPattern, char32_t inName) {
    if (inPattern == inName) return true;
    if (inPattern > 0xFFFF || inName > 0xFFFF) return false;
    const std::array<WCHAR, 2> units{static_cast<WCHAR>(inPattern), static_cast<WCHAR>(inName)};
    return ::CompareStringOrdinal(&units[0], 1, &units[1], 1, TRUE) == CSTR_EQUAL;
}

bool WindowsFileSystem::listsBefore(std::string_view a, std::string_view b) {
    // A name that is not UTF-8, which no listing here gives, sorts by its
    // bytes after the rest.
    const std::wstring wideA = WideText::fromUtf8(a).value_or(std::wstring());
    const std::wstring wideB = WideText::fromUtf8(b).value_or(std::wstring());
    for (const BOOL ignoringCase : {TRUE, FALSE}) {
        const int order = ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                                 static_cast<int>(wideB.size()), ignoringCase);
        if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
    }
    return a < b;
}

std::string WindowsFileSystem::fullNameOf(const std::string& name) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool letter = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    const bool driveRelative = letter && (name.size() == 2 || !separator(name[2]));
    const bool rootedWithoutDrive = !name.empty() && separator(name[0]) && (name.size() == 1 || !separator(name[1]));
    if (!driveRelative && !rootedWithoutDrive) return name;
    const std::optional<std::wstring> wide = WideText::fromUtf8(name);
    if (!wide) return name;
    const DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return name;
    full.resize(length);
    return WideText::toUtf8(full);
}

std::string WindowsFileSystem::workingFolder() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, folder.data());
    if (length == 0 || length >= size) return {};
    folder.resize(length);
    return WideText::toUtf8(folder);
}

bool WindowsFileSystem::isLink(DWORD attributes, DWORD reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag);
}

FileSystem::Result WindowsFileSystem::listDirectory(const std::string& name, std::vector<Entry>& entries) {
    entries.clear();
    const std::optional<std::wstring> wide = windowsName(name.empty() ? "." : name);
    if (!wide) return {badName};
    std::wstring pattern = *wide;
    // A drive alone ("C:") is the current folder of that drive, whose
    // entries "C:*" gives; "C:\*" would be those of the drive's root.
    if (!pattern.ends_with(L'/') && !pattern.ends_with(L'\\') && !pattern.ends_with(L':')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {failure(&*wide)};
    do {
        const std::wstring_view entryName = found.cFileName;
        if (entryName == L"." || entryName == L"..") continue;
        Entry entry;
        entry.name = WideText::toUtf8(entryName);
        entry.symbolicLink = isLink(found.dwFileAttributes, found.dwReserved0);
        entry.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory : Kind::Regular;
        // The search gives no file index: a folder, which the caller may
        // enter, is looked at for its own, so that a loop can be told.
        if (entry.kind == Kind::Directory) {
            const std::string inside =
                name.empty() || name.ends_with('/') || name.ends_with('\\') || name.ends_with(':')
                    ? name + entry.name
                    : name + "\\" + entry.name;
            if (const std::optional<Status> directory = status(inside)) {
                entry.identity = directory->identity;
            } else {
                entry.failure = errors_.forCode(::GetLastError());
                entry.kind = Kind::Other;
            }
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return {errors_.forCode(code)};
    return {};
}

FileSystem::Result WindowsFileSystem::createDirectory(const std::string& name, const std::string&) {
    // A Windows directory has no permission bits to copy.
    const std::optional<std::wstring> wide = windowsName(name);
    if (!wide || wide->empty()) return {badName};
    if (::CreateDirectoryW(wide->c_str(), nullptr) || isDirectoryName(*wide)) return {};
    // A file where the directory would go: in the words mkdir gives.
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return {fileExists};
    return {failureOf(code, &*wide)};
}
