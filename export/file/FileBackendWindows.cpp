#include "export/file/FileBackend.h"

#include "failure/Failure.h"

#include <cerrno>
#include <system_error>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>

namespace talviron::exporter::backend {

namespace fs = std::filesystem;

// Windows has no unnamed files that can be named later, so the temporary
// file is named from the start. While it is written it is marked for
// deletion (a disposition that, unlike FILE_FLAG_DELETE_ON_CLOSE, can be
// cleared again), so Windows removes it when a killed export's handle
// closes; the mark is cleared only when the file is complete.
struct NativeFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    fs::path name;
};

namespace {

Error inOutError(const std::string& message) { return Error(kind::InOutError, message); }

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
        return inOutError("Access denied");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return inOutError("Disk Full");
    default:
        return inOutError(systemMessage(code));
    }
}

constexpr int CreateAttempts = 100;

bool markForDeletion(HANDLE handle, bool mark) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(mark)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Whether a failed replace was another program's open handle on the target
// (a virus scanner, a sync client, an editor) rather than a lasting refusal.
// Such a handle shares reading and writing but not deletion, so opening the
// target for deletion meets a sharing violation; a lasting refusal stays
// "access denied".
bool heldByAnother(const fs::path& target, DWORD code) {
    switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return true;
    case ERROR_ACCESS_DENIED:
        break;
    default:
        return false;
    }
    HANDLE probe = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() != ERROR_ACCESS_DENIED;
    CloseHandle(probe);
    return true;  // let go meanwhile: worth another try
}

void refuseUnusableTarget(const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;  // no file yet, or the folder is the problem: creating the temporary file will say
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw inOutError(std::generic_category().message(EISDIR));
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw inOutError(readOnlyMessage(target));
}

// Where an open handle leads, without the "\\?\" that GetFinalPathNameByHandleW puts first.
fs::path finalName(HANDLE handle) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= name.size())
        return {};
    name.resize(length);
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    return fs::path(name);
}

}  // namespace

// A junction or a symbolic link is followed by Windows itself, so what it
// leads to decides; a junction always leads to a folder, or to nothing.
Found whatIsAt(const fs::path& place, fs::path& leadsTo) {
    const DWORD attributes = GetFileAttributesW(place.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Found::Nothing;  // no file yet, or the folder is the problem: creating the temporary file will say
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        HANDLE handle = CreateFileW(place.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Found::Other : Found::Nothing;
        leadsTo = finalName(handle);
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(handle, &information);
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (!known)
            return Found::Other;
        if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Found::Folder;
        if (type == FILE_TYPE_CHAR)
            return Found::CharacterDevice;
        if (type == FILE_TYPE_PIPE)
            return Found::Pipe;
        if (type != FILE_TYPE_DISK)
            return Found::Other;
        return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? Found::ReadOnlyFile : Found::PlainFile;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Found::Folder;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? Found::ReadOnlyFile : Found::PlainFile;
}

void NativeFileCloser::operator()(NativeFile* file) const noexcept {
    if (file->handle != INVALID_HANDLE_VALUE)
        CloseHandle(file->handle);
    if (!file->name.empty())
        DeleteFileW(file->name.c_str());
    delete file;
}

// The new file gets the folder's inherited permissions, as any file saved
// there does, until replace() gives it those of the file it replaces.
NativeFilePtr createTemporary(const fs::path& target) {
    refuseUnusableTarget(target);
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        fs::path candidate = temporaryName(target);
        HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            // Without the mark (a file system that refuses it) a killed export
            // leaves the file, as any program's would.
            markForDeletion(handle, true);
            NativeFilePtr file(new NativeFile);
            file->handle = handle;
            file->name = std::move(candidate);
            return file;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            throw systemError(code);
    }
    throw inOutError("No free name for a temporary file in the export folder");
}

void writeAll(NativeFile& file, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file.handle, data, chunk, &written, nullptr))
            throw systemError(GetLastError());
        if (written == 0)
            throw inOutError("Disk Full");
        data += written;
        size -= written;
    }
}

fs::path finish(NativeFilePtr file) {
    const bool flushed = FlushFileBuffers(file->handle);
    const DWORD flushError = flushed ? 0 : GetLastError();
    if (!flushed)
        throw systemError(flushError);
    if (!markForDeletion(file->handle, false))
        throw systemError(GetLastError());
    const bool closed = CloseHandle(file->handle);
    const DWORD closeError = closed ? 0 : GetLastError();
    file->handle = INVALID_HANDLE_VALUE;
    if (!closed)
        throw systemError(closeError);
    fs::path name = std::move(file->name);
    file->name.clear();
    return name;
}

// What the school gave the previous file: its attributes (hidden, not to be
// indexed, ...) and its permissions. ReplaceFileW would carry them over, but
// Wine's leaves backup files behind when a holder blocks it and even replaces
// a folder, so the rename stays MoveFileExW and this does its part first.
void takeOverAttributes(const fs::path& temporary, const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;  // no previous file
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw inOutError(std::generic_category().message(EISDIR));
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((attributes & kept) != 0 && !SetFileAttributesW(temporary.c_str(), attributes & kept))
        throw systemError(GetLastError());
    // A DACL of inherited entries only comes back alike from the folder; one
    // the school set on the file itself is copied, protected or not as it was.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return;  // cannot read them: the folder's apply, as to any new file
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    DWORD result = ERROR_SUCCESS;
    if (dacl != nullptr && GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                              : UNPROTECTED_DACL_SECURITY_INFORMATION;
        result = SetNamedSecurityInfoW(const_cast<wchar_t*>(temporary.c_str()), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | protection, nullptr, nullptr, dacl, nullptr);
    }
    LocalFree(descriptor);
    if (result != ERROR_SUCCESS)
        throw systemError(result);
}

bool replace(const fs::path& temporary, const fs::path& target) {
    takeOverAttributes(temporary, target);
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    if (heldByAnother(target, code))
        return false;
    throw systemError(code);
}

// The finished file has no handle of ours; one opened for the wait carries
// the deletion mark, which a kill or a stop leaves set.
void waitToReplace(const fs::path& temporary, const std::function<void()>& wait) {
    HANDLE handle = CreateFileW(temporary.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE || !markForDeletion(handle, true)) {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        wait();
        return;
    }
    try {
        wait();
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
    const bool kept = markForDeletion(handle, false);
    const DWORD code = kept ? 0 : GetLastError();
    CloseHandle(handle);
    if (!kept)
        throw systemError(code);
}

void syncFolder(const fs::path&) noexcept {
    // Windows offers no flush of a folder's entries.
}

}  // namespace talviron::exporter::backend
