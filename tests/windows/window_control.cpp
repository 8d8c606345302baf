// TALVIRON's window as a test under Wine sees it from inside Windows:
//
//   window_control ready SECONDS   waits until the window is there and its
//                                   program waits for input (what a person's
//                                   first click needs); prints where its
//                                   client area starts on the screen, "X Y",
//                                   and exits 0; 1 if not
//   window_control close SECONDS   closes it as its close box does
//                                   (WM_CLOSE) and waits for its process to
//                                   end; prints "ended N ms after the close,
//                                   exit code C", exits 0 when it ended
//                                   within SECONDS, 1 when it did not
//
// Timed here, so that no Wine start-up or shell adds to the figure. Exits 2
// when there is no such window.

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// The window and its process, looked for until the deadline.
bool find(ULONGLONG deadline, HWND& window, HANDLE& process) {
    for (;;) {
        window = FindWindowW(nullptr, L"Експорт учнів з ВЕЛІНОР");
        DWORD processId = 0;
        if (window != nullptr)
            GetWindowThreadProcessId(window, &processId);
        if (processId != 0) {
            process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId);
            if (process != nullptr)
                return true;
        }
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(50);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || (std::wcscmp(argv[1], L"ready") != 0 && std::wcscmp(argv[1], L"close") != 0)) {
        std::fprintf(stderr, "usage: window_control ready|close SECONDS\n");
        return 2;
    }
    const DWORD limit = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000;
    HWND window = nullptr;
    HANDLE process = nullptr;
    if (!find(GetTickCount64() + limit, window, process)) {
        std::fprintf(stderr, "window_control: no window of TALVIRON\n");
        return 2;
    }
    if (std::wcscmp(argv[1], L"ready") == 0) {
        const ULONGLONG deadline = GetTickCount64() + limit;
        bool ready = false;
        while (!ready && GetTickCount64() < deadline) {
            // Shown, and its thread back in the event loop with nothing to do.
            ready = IsWindowVisible(window) && WaitForInputIdle(process, 100) == 0;
            if (!ready)
                Sleep(50);
        }
        CloseHandle(process);
        POINT origin{0, 0};
        if (!ready || !ClientToScreen(window, &origin))
            return 1;
        std::printf("%ld %ld\n", origin.x, origin.y);
        return 0;
    }
    const ULONGLONG start = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(process, limit) == WAIT_OBJECT_0;
    const ULONGLONG elapsed = GetTickCount64() - start;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    if (ended)
        std::printf("ended %llu ms after the close, exit code %lu\n", elapsed, code);
    else
        std::printf("still running %llu ms after the close\n", elapsed);
    CloseHandle(process);
    return ended ? 0 : 1;
}
