#include "export/file/FileBackend.h"

#include "failure/Failure.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talviron::exporter::backend {

namespace fs = std::filesystem;

struct NativeFile {
    int fd = -1;
    fs::path target;
    fs::path name;        // empty while the file has none (O_TMPFILE)
    off_t written = 0;    // bytes so far
    off_t handedOver = 0; // bytes whose way to the disk has begun
};

namespace {

Error inOutError(const std::string& message) { return Error(kind::InOutError, message); }

Error systemError(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
        return inOutError("Access denied");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return inOutError("Disk Full");
    default:
        return inOutError(std::generic_category().message(code));
    }
}

constexpr int CreateAttempts = 100;

// The previous file, if any, whose permissions the new one takes over.
std::optional<struct stat> refuseUnusableTarget(const fs::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return std::nullopt;  // no file yet, or no folder: creating the temporary file will say
        throw systemError(errno);
    }
    if (S_ISDIR(status.st_mode))
        throw inOutError(std::generic_category().message(EISDIR));
    // The mode bits, not access(): the rename would replace a read-only file
    // without asking, and root passes every access() check, but a file the
    // school marked read-only must stay as it is.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw inOutError(readOnlyMessage(target));
    return status;
}

}  // namespace

Found whatIsAt(const fs::path& place, fs::path&) {
    struct stat status {};
    if (::stat(place.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return Found::Nothing;
        throw systemError(errno);
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFREG: return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? Found::ReadOnlyFile : Found::PlainFile;
    case S_IFDIR: return Found::Folder;
    case S_IFCHR: return Found::CharacterDevice;
    case S_IFBLK: return Found::BlockDevice;
    case S_IFIFO: return Found::Pipe;
    case S_IFSOCK: return Found::Socket;
    default: return Found::Other;
    }
}

namespace {

fs::path folderOf(const fs::path& target) {
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the folder (Linux 3.11 on, where the file system
// supports it), or -1. Naming it later goes through /proc, so without /proc
// the named way is taken from the start.
int createUnnamed(const fs::path& target) {
#ifdef O_TMPFILE
    const int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;  // not supported here, or the folder is the problem: the named way will say which
    if (::access(procPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)target;
    return -1;
#endif
}

int createNamed(const fs::path& target, fs::path& name) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        fs::path candidate = temporaryName(target);
        // Mode 0666 through open() rather than mkstemp's 0600: the kernel then
        // applies the umask (and a default ACL) as for any file the user
        // saves, and the importer running as another user can read it.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST && errno != EINTR)
            throw systemError(errno);
    }
    throw inOutError("No free name for a temporary file in the export folder");
}

// The pupils' names must not become readable by more people than before:
// the new file gets the previous one's mode, and its group where we may
// (as a member of it), as an editor that saves safely does.
void takeOverPermissions(int fd, const struct stat& previous) {
    struct stat own {};
    if (::fstat(fd, &own) == 0 && own.st_gid != previous.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), previous.st_gid) != 0) {
        // not a member of that group: the file keeps ours
    }
    if (::fchmod(fd, previous.st_mode & 07777) != 0)
        throw systemError(errno);
}

}  // namespace

void NativeFileCloser::operator()(NativeFile* file) const noexcept {
    if (file->fd >= 0)
        ::close(file->fd);
    if (!file->name.empty())
        ::unlink(file->name.c_str());
    delete file;
}

NativeFilePtr createTemporary(const fs::path& target) {
    const std::optional<struct stat> previous = refuseUnusableTarget(target);
    NativeFilePtr file(new NativeFile);
    file->target = target;
    file->fd = createUnnamed(target);
    if (file->fd < 0)
        file->fd = createNamed(target, file->name);
    if (previous)
        takeOverPermissions(file->fd, *previous);
    return file;
}

void writeAll(NativeFile& file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(file.fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno);
        }
        // A write that stores nothing without a reason is a full disk as well.
        if (written == 0)
            throw inOutError("Disk Full");
        data += written;
        size -= static_cast<std::size_t>(written);
        file.written += written;
    }
#ifdef __linux__
    // A large file starts on its way to the disk while the rest is written,
    // so the fsync before the rename has little left to wait for. Only a
    // hint: what it fails at, the fsync does.
    constexpr off_t Step = 4 * 1024 * 1024;
    if (file.written - file.handedOver >= Step) {
        ::sync_file_range(file.fd, file.handedOver, file.written - file.handedOver, SYNC_FILE_RANGE_WRITE);
        file.handedOver = file.written;
    }
#endif
}

fs::path finish(NativeFilePtr file) {
    // Without fsync a power cut after the rename can leave an empty file
    // where the previous export used to be.
    if (::fsync(file->fd) != 0)
        throw systemError(errno);
    if (file->name.empty()) {
        const std::string source = procPath(file->fd);
        for (int attempt = 0; file->name.empty(); ++attempt) {
            if (attempt == CreateAttempts)
                throw inOutError("No free name for a temporary file in the export folder");
            fs::path candidate = temporaryName(file->target);
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                file->name = std::move(candidate);
            else if (errno != EEXIST)
                throw systemError(errno);
        }
    }
    // A descriptor that fails to close may have lost bytes (NFS reports
    // write errors only here); the file is then not the document.
    const int fd = file->fd;
    file->fd = -1;
    if (::close(fd) != 0)
        throw systemError(errno);
    fs::path name = std::move(file->name);
    file->name.clear();
    return name;
}

// An open file never blocks a rename here.
bool replace(const fs::path& temporary, const fs::path& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw systemError(errno);
    return true;
}

void waitToReplace(const fs::path&, const std::function<void()>& wait) { wait(); }

void syncFolder(const fs::path& folder) noexcept {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace talviron::exporter::backend
