// Runs a command line exactly as Windows' Task Scheduler does: the program
// and the arguments as the user typed them, joined by a blank and handed to
// CreateProcess unparsed, in the task's working folder. Wine would quote
// arguments given on its own command line anew, so the line comes from a
// UTF-8 file.
//
//   run_command_line FILE [FOLDER]   exits with the command's exit code

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: run_command_line FILE [FOLDER]\n");
        return 2;
    }
    const wchar_t* folder = argc == 3 ? argv[2] : nullptr;
    std::ifstream in(argv[1], std::ios::binary);
    std::string line(std::istreambuf_iterator<char>(in), {});
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // An empty line would fail CreateProcess with a code that hides why.
    if (line.empty()) {
        std::fprintf(stderr, "no command line in %ls\n", argv[1]);
        return 2;
    }
    std::wstring command(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                                                 nullptr, 0)),
                         L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), command.data(),
                        static_cast<int>(command.size()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                                           &startup, &process)) {
        std::fprintf(stderr, "cannot start the command: error %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
