#include "settings/RecordFolder.h"

#ifdef _WIN32
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cstdlib>
#include <string_view>
#endif

namespace talviron::settings {

namespace {

// The user's own data folder, where Qt's QStandardPaths::GenericDataLocation
// put it before: %LOCALAPPDATA% (the Known Folders API), else
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path userDataFolder() {
#ifdef _WIN32
    PWSTR folder = nullptr;
    std::filesystem::path data;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder)) && folder)
        data = folder;
    CoTaskMemFree(folder);
    return data;
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return xdg;
    const char* home = std::getenv("HOME");
    const std::string_view base = home != nullptr && *home != '\0' ? home : "/";
    return (std::filesystem::path(base) / ".local/share").lexically_normal();
#endif
}

}  // namespace

std::filesystem::path recordFolder() {
    const std::filesystem::path data = userDataFolder();
    if (data.empty())
        return {};
    return (data / "TALVIRON" / "records").make_preferred();
}

}  // namespace talviron::settings
