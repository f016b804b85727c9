// Holds a file open the way an editor or a viewer may, sharing it with no
// one, until a second file appears (at most a minute):
//   hold_file FILE RELEASE
// It says "holding" on standard output once the file is open, so that the
// caller knows when to try the file.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const HANDLE held =
        ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::printf("cannot open: %lu\n", ::GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 1200 && ::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++waited) {
        ::Sleep(50);
    }
    ::CloseHandle(held);
    return 0;
}
