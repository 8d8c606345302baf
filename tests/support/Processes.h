#pragma once

// Another process as Linux shows it in /proc: what it holds open. The
// process may end at any moment; what it no longer holds is simply missing.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace talviron::testing {

struct OpenFile {
    std::filesystem::path descriptor;  // /proc/<pid>/fd/<n>, which opens what it names
    std::string target;                // "/path/of/file", "socket:[123]", "pipe:[45]"
};

inline std::vector<OpenFile> openFiles(pid_t pid) {
    std::vector<OpenFile> files;
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        std::error_code gone;
        const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), gone);
        if (!gone)
            files.push_back({fd.path(), target.string()});
    }
    return files;
}

inline bool holdsASocket(pid_t pid) {
    for (const OpenFile& file : openFiles(pid))
        if (file.target.starts_with("socket:"))
            return true;
    return false;
}

// The files it holds open in `folder`, or below it.
inline std::vector<OpenFile> openFilesIn(pid_t pid, const std::filesystem::path& folder) {
    std::vector<OpenFile> inside;
    const std::string prefix = folder.string() + "/";
    for (OpenFile& file : openFiles(pid))
        if (file.target.starts_with(prefix))
            inside.push_back(std::move(file));
    return inside;
}

}  // namespace talviron::testing
