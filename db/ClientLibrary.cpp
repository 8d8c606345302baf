#include "ClientLibrary.h"

#include "Errors.h"

#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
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
    return LoadLibraryA(name.c_str());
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
        throw Error(kind::InterBaseError, statusText(status));
}

}  // namespace talviron::db
