// Holds a file open as virus scanners and sync clients do: sharing reading
// and writing but not deletion, which blocks replacing it.
//
//   hold_file FILE SECONDS
//
// Prints "held" once the file is open, waits until an export has written
// its temporary file beside it (".<name>.<random>"), so the export is known
// to meet the holder, then keeps the file open SECONDS longer and prints
// "released".

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_file FILE SECONDS\n");
        return 2;
    }
    const std::wstring file = argv[1];
    const DWORD seconds = std::wcstoul(argv[2], nullptr, 10);
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);

    const size_t slash = file.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : file.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
    const std::wstring pattern = folder + L"\\." + name + L".*";
    for (int waited = 0;; waited += 20) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            break;
        }
        if (waited > 300000) {
            std::fprintf(stderr, "no export came within 300 s\n");
            return 1;
        }
        Sleep(20);
    }
    Sleep(seconds * 1000);
    CloseHandle(held);
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
