#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "io/FileSystem.h"
#include "io/StandardStreams.h"
#include "platform/windows/ConsoleOutput.h"
#include "platform/windows/WindowsErrors.h"

// The file functions on Windows, through CreateFileW and its companions.
// Names are UTF-8 and go to Windows as UTF-16; the file system ignores
// letter case. Failures are Windows' error codes, mapped by WindowsErrors;
// the words of a code it does not know are kept here, and stay valid as
// long as the file system does.
// Handles are small numbers standing for Windows handles; the standard
// streams get theirs on first asking, and closing one of those leaves the
// stream itself open. Standard output or standard error in a console window
// is written as UTF-16 text (ConsoleOutput); in a file or a pipe it gets the
// bytes as they are, and the texts for people are made for it in the
// console's code page (textFor).
class WindowsFileSystem final : public FileSystem, public StandardStreams {
public:
    // The system's call that gives a file another name, with the flags
    // that say how.
    using MoveFile = std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)>;

    WindowsFileSystem() = default;
    // Renames by `moveFile`, which a test passes to see what a rename asks
    // of the system.
    explicit WindowsFileSystem(MoveFile moveFile) : moveFile_(std::move(moveFile)) {}
    ~WindowsFileSystem() override;
    WindowsFileSystem(const WindowsFileSystem&) = delete;
    WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

    Opened openForReading(const std::string& name) override;
    Opened openForWriting(const std::string& name) override;
    Opened openToReplace(const std::string& name, bool& created) override;
    Result hold(int handle) override;
    bool isTemporaryName(std::string_view entry) override;
    Opened createTemporary(const std::string& beside, std::string& name) override;
    Opened createReplacement(int old, const std::string& beside, std::string& name) override;
    Transferred read(int handle, char* into, std::size_t count) override;
    Transferred write(int handle, const char* from, std::size_t count) override;
    Result truncate(int handle, std::uint64_t size) override;
    Result cutBack(int handle, std::uint64_t bytes) override;
    Result commit(int handle) override;
    void close(int handle) override;
    Result rename(const std::string& from, const std::string& to) override;
    Result replace(int hold, const std::string& from, const std::string& to) override;
    Result commitDirectory(const std::string& name) override;
    void remove(const std::string& name) override;
    bool isReadOnly(int handle) override;
    std::optional<Status> status(int handle) override;
    std::optional<Status> status(const std::string& name) override;
    Result listDirectory(const std::string& name, std::vector<Entry>& entries) override;
    Result createDirectory(const std::string& name, const std::string& modelledOn) override;
    int standardHandle(Stream stream) override;
    bool isTerminal(Stream stream) override;
    std::size_t columns(Stream stream) override;
    FileError writeStream(Stream stream, std::string_view bytes) override;
    // In a console window as it is, since the window is written UTF-16; in
    // a file or a pipe in the console's output code page, when the program
    // has a console.
    std::string textFor(Stream stream, std::string_view text) override;
    std::string comparableName(std::string_view name) override;
    NameGlob::LetterCase letterCase() override { return &sameLetter; }
    // In the order dir shows a folder of NTFS: by the UTF-16 code units of
    // the names in upper case (CompareStringOrdinal), then, for names that
    // differ in letter case only, by the units as they are.
    bool listsBefore(std::string_view a, std::string_view b) override;
    std::string fullNameOf(const std::string& name) override;
    std::string workingFolder() override;

    // Whether a folder's entry, by the attributes and the reparse tag its
    // listing gives, is a link to another name (a symbolic link, a
    // junction), which a walk does not follow unless asked. Other reparse
    // points are the entries themselves with a service on top (OneDrive's
    // placeholders, deduplicated files): their folders are walked as any
    // folder. Wine gives no tag (0) for the Linux links it shows.
    static bool isLink(DWORD attributes, DWORD reparseTag);

    // Whether two characters are the same as the file system compares
    // names: by Windows' own upper-case table, which has letters of the
    // basic multilingual plane only.
    static bool sameLetter(char32_t inPattern, char32_t inName);

private:
    struct Slot {
        HANDLE handle = INVALID_HANDLE_VALUE;
        bool standard = false;
        bool held = false;                 // by a lock that ends before the handle closes
        ConsoleOutput* console = nullptr;  // a standard stream in a console window
    };

    // A slot for the handle, which gives its number; keepLocked with the
    // lock held already.
    int keep(HANDLE handle, bool standard);
    int keepLocked(HANDLE handle, bool standard);
    // The slot of a handle as it is now; an empty one for a handle that is
    // none. The slots may move while another thread keeps a handle, so they
    // are only ever looked at under the lock.
    Slot slotOf(int handle) const;
    HANDLE handleOf(int handle) const { return slotOf(handle).handle; }
    // The failure of the call that just failed; a refused access to a
    // directory is told apart from other refusals. The code is read before
    // anything else is called, which would overwrite it.
    FileError failure(const std::wstring* name = nullptr);
    // The failure a code read earlier stands for, told apart as failure does.
    FileError failureOf(DWORD code, const std::wstring* name = nullptr);
    std::optional<Status> statusOf(HANDLE handle);
    Opened open(const std::string& name, DWORD access, DWORD disposition, DWORD share);
    // A temporary file of the next number beside `beside`, made with this
    // security (none: what the folder hands down).
    Opened createNumbered(const std::string& beside, std::string& name, SECURITY_ATTRIBUTES* security);
    // Gives the open file `to` what the user set on the open file `from`:
    // its attributes, its access list, and its owner and group where the
    // user may set them.
    Result copyMetadata(int from, int to);

    MoveFile moveFile_ = ::MoveFileExW;
    // Files are opened, written and closed from several threads at once:
    // the slots, the standard streams' handles and their consoles are
    // guarded by the lock. A console, once made, stays until the end.
    WindowsErrors errors_;  // before the consoles, which report through it
    mutable std::mutex slotsLock_;
    std::atomic<unsigned> nextTemporary_{0};
    std::vector<Slot> slots_;
    int standard_[3] = {-2, -2, -2};  // -2 while not yet asked for
    std::array<std::unique_ptr<ConsoleOutput>, 3> consoles_;
    std::atomic<std::uint64_t> unindexed_{0};  // the identities given to devices and pipes so far
};
