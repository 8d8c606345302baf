#include "ExportFile.h"

#include <Errors.h>
#include <TextCodec.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace {

constexpr const char* AccessDenied = "Access denied";
constexpr const char* DiskFull = "Disk Full";

Error inOutError(const std::string& message) { return Error(kind::InOutError, message); }

// Names are UTF-8 everywhere in the program; a plain std::string would be
// taken as the ANSI code page on Windows and mangle Cyrillic names.
fs::path pathFromUtf8(std::string_view text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens the device instead of a file for these names, whatever
// extension follows and with any spaces before the dot.
bool isWindowsDeviceName(std::string_view fileName) {
    std::string_view base = fileName.substr(0, fileName.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper;
    for (char c : base)
        upper += asciiUpper(c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9')
        return true;
    // Windows also takes the superscript digits ¹ ² ³ for port numbers.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The message ends up in a C string and a UTF-8 window: a NUL would cut it
// short and a stray byte would garble it, so such bytes are shown as \xNN.
std::string printable(const std::string& text) {
    const bool validUtf8 = db::isValidUtf8(text);
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !validUtf8)) {
            static constexpr char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

bool makesPlainFileName(const std::string& grade, const std::string& fileName) {
    if (!db::isValidUtf8(grade) || grade.find("..") != std::string::npos)
        return false;
    for (unsigned char c : grade) {
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case '/':
        case '\\':
        case ':':
        case '<':
        case '>':
        case '"':
        case '|':
        case '?':
        case '*':
            return false;
        default:
            break;
        }
    }
    return !isWindowsDeviceName(fileName);
}

std::string randomSuffix() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Some C++ runtimes give a fixed random_device sequence; the clock keeps
    // two runs from trying the same names. Collisions are retried anyway.
    thread_local std::mt19937_64 generator(
        std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

// The temporary file sits in the target's folder so that the final rename
// stays on one file system and is atomic; the leading dot hides it from
// listings, and the random tail keeps it from passing for an export file.
fs::path temporaryName(const fs::path& folder, const std::string& fileName) {
    return folder / pathFromUtf8("." + fileName + "." + randomSuffix());
}

constexpr int CreateAttempts = 100;

#ifdef _WIN32

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0)
        length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0)
        return "System error " + std::to_string(code);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ' ||
                          buffer[length - 1] == L'.'))
        --length;
    std::string text;
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    }
    LocalFree(buffer);
    return text.empty() ? "System error " + std::to_string(code) : text;
}

Error systemError(DWORD code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return inOutError(AccessDenied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return inOutError(DiskFull);
    default:
        return inOutError(systemMessage(code));
    }
}

void refuseUnusableTarget(const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;  // no file yet, or the folder is the problem: creating the temporary file will say
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw inOutError(std::generic_category().message(EISDIR));
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw inOutError(AccessDenied);
}

void* createTemporary(const fs::path& folder, const std::string& fileName, fs::path& created) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        fs::path candidate = temporaryName(folder, fileName);
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            created = std::move(candidate);
            return file;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            throw systemError(code);
    }
    throw inOutError("No free name for a temporary file in the export folder");
}

void closeHandle(void* handle) noexcept { CloseHandle(static_cast<HANDLE>(handle)); }

void writeAll(void* handle, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle), data, chunk, &written, nullptr))
            throw systemError(GetLastError());
        if (written == 0)
            throw inOutError(DiskFull);
        data += written;
        left -= written;
    }
}

// The handle is closed in every case; it is never used again.
void syncAndClose(void* handle) {
    const bool flushed = FlushFileBuffers(static_cast<HANDLE>(handle));
    const DWORD flushError = flushed ? 0 : GetLastError();
    const bool closed = CloseHandle(static_cast<HANDLE>(handle));
    const DWORD closeError = closed ? 0 : GetLastError();
    if (!flushed)
        throw systemError(flushError);
    if (!closed)
        throw systemError(closeError);
}

void replaceTarget(const fs::path& temp, const fs::path& target) {
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw systemError(GetLastError());
}

void syncFolder(const fs::path&) noexcept {
    // MOVEFILE_WRITE_THROUGH already waits until the rename is on disk.
}

#else

Error systemError(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
        return inOutError(AccessDenied);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return inOutError(DiskFull);
    default:
        return inOutError(std::generic_category().message(code));
    }
}

void refuseUnusableTarget(const fs::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return;  // no file yet, or no folder: creating the temporary file will say
        throw systemError(errno);
    }
    if (S_ISDIR(status.st_mode))
        throw inOutError(std::generic_category().message(EISDIR));
    // The mode bits, not access(): the rename would replace a read-only file
    // without asking, and root passes every access() check, but a file the
    // school marked read-only must stay as it is.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw inOutError(AccessDenied);
}

void* createTemporary(const fs::path& folder, const std::string& fileName, fs::path& created) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        fs::path candidate = temporaryName(folder, fileName);
        // Mode 0666 through open() rather than mkstemp's 0600: the kernel then
        // applies the umask (and a default ACL) as for any file the user
        // saves, and the importer running as another user can read it.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (file == nullptr) {
                const int code = errno;
                ::close(fd);
                ::unlink(candidate.c_str());
                throw systemError(code);
            }
            created = std::move(candidate);
            return file;
        }
        if (errno != EEXIST && errno != EINTR)
            throw systemError(errno);
    }
    throw inOutError("No free name for a temporary file in the export folder");
}

void closeHandle(void* handle) noexcept { std::fclose(static_cast<std::FILE*>(handle)); }

void writeAll(void* handle, const std::string& bytes) {
    auto* file = static_cast<std::FILE*>(handle);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        const int code = errno;
        // A short write without a reason is a full disk as well.
        throw code == 0 ? inOutError(DiskFull) : systemError(code);
    }
}

// The handle is closed in every case; it is never used again.
void syncAndClose(void* handle) {
    auto* file = static_cast<std::FILE*>(handle);
    int failure = 0;
    if (std::fflush(file) != 0)
        failure = errno;
    // Without fsync a power cut after the rename can leave an empty file
    // where the previous export used to be.
    if (failure == 0 && ::fsync(::fileno(file)) != 0)
        failure = errno;
    if (std::fclose(file) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        throw systemError(failure);
}

void replaceTarget(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0)
        throw systemError(errno);
}

// Best effort: the file is already complete, only the name might not
// survive a power cut yet.
void syncFolder(const fs::path& folder) noexcept {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

#endif

}  // namespace

std::string ExportFileName(const std::string& gradeText) {
    std::string fileName = gradeText + "students.json";
    if (!makesPlainFileName(gradeText, fileName))
        throw inOutError("The grade \"" + printable(gradeText) + "\" cannot be part of a file name");
    return fileName;
}

ExportFile::~ExportFile() { discard(); }

void ExportFile::create(const fs::path& folder, const std::string& gradeText) {
    discard();
    const std::string fileName = ExportFileName(gradeText);
    target_ = folder / pathFromUtf8(fileName);
    refuseUnusableTarget(target_);
    handle_ = createTemporary(folder, fileName, temp_);
}

void ExportFile::write(const std::string& document) {
    if (handle_ == nullptr)
        throw inOutError("The export file was not created");
    try {
        writeAll(handle_, document);
        void* handle = handle_;
        handle_ = nullptr;
        syncAndClose(handle);
        replaceTarget(temp_, target_);
    } catch (...) {
        discard();
        throw;
    }
    temp_.clear();
    syncFolder(target_.parent_path());
}

void ExportFile::discard() noexcept {
    if (handle_ != nullptr) {
        closeHandle(handle_);
        handle_ = nullptr;
    }
    if (!temp_.empty()) {
        std::error_code ignored;
        fs::remove(temp_, ignored);
        temp_.clear();
    }
}

}  // namespace talviron::exporter
