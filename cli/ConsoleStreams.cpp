#include "cli/ConsoleStreams.h"

#ifdef _WIN32

#include "text/Utf8.h"

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <windows.h>

namespace talviron::cli {

namespace {

// Collects UTF-8 bytes and hands whole characters to WriteConsoleW, which
// takes UTF-16 and ignores the console's code page.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ~ConsoleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        pending_ += traits_type::to_char_type(c);
        if (c == '\n' || pending_.size() >= 4096)
            flushComplete();
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096)
            flushComplete();
        return n;
    }

    int sync() override {
        flushComplete();
        return 0;
    }

private:
    // Writes everything but an unfinished UTF-8 sequence at the end, which
    // waits for the rest of its bytes.
    void flushComplete() {
        const size_t end = pending_.size() - utf8::unfinishedTail(pending_);
        if (end == 0)
            return;
        // Damaged bytes in a message show as they would in the file.
        const std::string text = utf8::replaceInvalid(std::string_view(pending_).substr(0, end));
        const int size = static_cast<int>(text.size());
        const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
        if (length > 0) {
            std::wstring wide(static_cast<size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
            DWORD written = 0;
            WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        }
        pending_.erase(0, end);
    }

    HANDLE console_;
    std::string pending_;
};

void attach(std::ostream& stream, DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes: those keep the C runtime's
    // byte stream.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return;
    stream.flush();
    // Lives until the process ends, after every other use of the stream.
    static ConsoleBuffer* buffers[2] = {};
    ConsoleBuffer*& slot = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
    if (!slot)
        slot = new ConsoleBuffer(handle);
    stream.rdbuf(slot);
}

}  // namespace

void showUtf8InConsole() {
    attach(std::cout, STD_OUTPUT_HANDLE);
    attach(std::cerr, STD_ERROR_HANDLE);
}

// Windows has no SIGPIPE: a write to a pipe whose reader has gone only fails.
void outliveClosedOutput() {}

}  // namespace talviron::cli

#else

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace talviron::cli {

void showUtf8InConsole() {}

void outliveClosedOutput() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0)
            continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // The lowest free number: fd itself, as the ones below it are open.
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

}  // namespace talviron::cli

#endif
