#include "db/ClientLibrary.h"

#include "failure/Failure.h"

#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <filesystem>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace talviron::db {

namespace {

const char* const kNotFound =
    "Firebird library not found in the path. Please install Firebird to use this functionality";

#ifdef _WIN32
using Handle = HMODULE;
Handle openLibrary(const std::string& name) {
    // The name is UTF-8 like every string in the program; the A function
    // would read it in the ANSI code page and miss a Cyrillic folder.
    std::wstring wide;
    if (const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                               static_cast<int>(name.size()), nullptr, 0);
        length > 0) {
        wide.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                            wide.data(), length);
    }
    if (wide.empty())
        return nullptr;
    // The loader takes only backslashes in a path.
    std::filesystem::path path(std::move(wide));
    path.make_preferred();
    // A bare name is looked for beside the program first, so that a copy of
    // fbclient.dll unpacked with TALVIRON wins over whatever Firebird version
    // another program put on the search path; then the system's search path.
    if (!path.has_parent_path() && !path.has_root_name()) {
        std::wstring self(32768, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length > 0 && length < self.size()) {
            self.resize(length);
            std::error_code ignored;
            const std::filesystem::path beside = std::filesystem::path(self).parent_path() / path;
            if (std::filesystem::is_regular_file(beside, ignored))
                path = beside;
        }
    }
    // A client library given with its folder finds the DLLs it brings along
    // (Firebird's own runtime and zlib) beside it, not only beside our
    // program. Windows defines this search only for a full path.
    const DWORD flags = path.is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // No loader message box for a broken installation: the caller reports it.
    DWORD previousMode = 0;
    const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    Handle h = LoadLibraryExW(path.c_str(), nullptr, flags);
    if (quiet)
        SetThreadErrorMode(previousMode, nullptr);
    return h;
}
void* symbol(Handle h, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(h, name));
}
void closeLibrary(Handle h) {
    FreeLibrary(h);
}
#else
using Handle = void*;
Handle openLibrary(const std::string& name) {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* symbol(Handle h, const char* name) {
    return dlsym(h, name);
}
void closeLibrary(Handle h) {
    dlclose(h);
}
#endif

template <typename Fn>
bool resolve(Handle h, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(symbol(h, name));
    return fn != nullptr;
}

}  // namespace

std::string ClientLibrary::defaultName() {
#ifdef _WIN32
    return "fbclient.dll";
#else
    return "libfbclient.so.2";
#endif
}

const ClientLibrary& ClientLibrary::load(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ClientLibrary>> loaded;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(name); it != loaded.end())
        return *it->second;

    Handle h = openLibrary(name);
    if (!h)
        throw Error(kind::ClientError, kNotFound);
    auto lib = std::make_unique<ClientLibrary>();
    bool ok = resolve(h, "isc_attach_database", lib->attach_database) &&
              resolve(h, "isc_detach_database", lib->detach_database) &&
              resolve(h, "isc_start_transaction", lib->start_transaction) &&
              resolve(h, "isc_commit_transaction", lib->commit_transaction) &&
              resolve(h, "isc_rollback_transaction", lib->rollback_transaction) &&
              resolve(h, "isc_dsql_allocate_statement", lib->dsql_allocate_statement) &&
              resolve(h, "isc_dsql_prepare", lib->dsql_prepare) &&
              resolve(h, "isc_dsql_describe", lib->dsql_describe) &&
              resolve(h, "isc_dsql_describe_bind", lib->dsql_describe_bind) &&
              resolve(h, "isc_dsql_execute", lib->dsql_execute) &&
              resolve(h, "isc_dsql_fetch", lib->dsql_fetch) &&
              resolve(h, "isc_dsql_free_statement", lib->dsql_free_statement) &&
              resolve(h, "fb_interpret", lib->interpret);
    if (ok) {
        resolve(h, "fb_cancel_operation", lib->cancel_operation);
        resolve(h, "isc_database_info", lib->database_info);
    }
    if (!ok) {
        // Some other library of that name, or a Firebird too old for us.
        closeLibrary(h);
        throw Error(kind::ClientError, kNotFound);
    }
    // The library stays loaded until the process ends: handles into it live in
    // objects whose destructors may run late.
    auto& slot = loaded[name];
    slot = std::move(lib);
    return *slot;
}

std::string ClientLibrary::statusText(const ISC_STATUS* status) const {
    std::string text;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    while (interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.empty())
            text += '\n';
        text += buffer;
    }
    if (text.empty())
        text = "Unknown Firebird error";
    return text;
}

void ClientLibrary::check(const ISC_STATUS* status) const {
    if (status[0] == 1 && status[1] != 0)
        throw Error(kind::InterBaseError, statusText(status), status[1]);
}

}  // namespace talviron::db
