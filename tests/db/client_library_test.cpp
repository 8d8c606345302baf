#include "db/ClientLibrary.h"
#include "db/Session.h"
#include "db/Errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace talviron;
using namespace talviron::db;
namespace fs = std::filesystem;

namespace {

const char* const NotFound =
    "Firebird library not found in the path. Please install Firebird to use this functionality";

fs::path executableFolder() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer).parent_path();
#else
    return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

// Where the build puts the stand-in client library and the DLL it needs,
// away from the test program so that the loader cannot find them there.
fs::path fakeClientFolder() { return executableFolder() / TALVIRON_FAKE_CLIENT_DIR; }

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Opens a connection through that client library, which must fail; returns
// the error.
Error connectError(const std::string& library, const std::string& host, const std::string& path) {
    Session db(library);
    try {
        db.open({.host = host, .path = path, .user = "SYSDBA", .password = "masterkey"});
    } catch (const Error& e) {
        EXPECT_FALSE(db.connected());
        return e;
    }
    ADD_FAILURE() << "connected through \"" << library << "\"";
    return Error(kind::ClientError, "nothing was thrown");
}

}  // namespace

TEST(ClientLibrary, DefaultNameIsThePlatformsClientLibrary) {
#ifdef _WIN32
    EXPECT_EQ(ClientLibrary::defaultName(), "fbclient.dll");
#else
    EXPECT_EQ(ClientLibrary::defaultName(), "libfbclient.so.2");
#endif
}

struct UnusableLibrary {
    const char* what;
    std::function<std::string()> name;
};

void PrintTo(const UnusableLibrary& c, std::ostream* os) { *os << c.what; }

class UnusableClientLibrary : public ::testing::TestWithParam<UnusableLibrary> {};

TEST_P(UnusableClientLibrary, GivesTheInstallMessageWithoutAServer) {
    const Error e = connectError(GetParam().name(), "127.0.0.1", "/nowhere.fdb");
    EXPECT_EQ(e.kind(), kind::ClientError);
    EXPECT_STREQ(e.what(), NotFound);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnusableClientLibrary,
    ::testing::Values(
        UnusableLibrary{"no library of that name", [] { return std::string("no-such-fbclient.dll"); }},
        UnusableLibrary{"an empty name", [] { return std::string(); }},
        UnusableLibrary{"a full path to nothing",
                        [] { return utf8(fs::temp_directory_path() / u8"Немає Firebird" / "fbclient.dll"); }},
        UnusableLibrary{"a library without Firebird's functions",
                        [] { return utf8(fakeClientFolder() / TALVIRON_FAKE_HELPER); }}));

// A client library installed in a folder with a Cyrillic name, with the DLL
// it needs beside it and nowhere else: loading, resolving and calling it must
// all work, and the database name must reach it unchanged. Settings files
// often spell Windows paths with forward slashes. One test for both
// spellings, each in a folder of its own: a Windows process keeps the DLLs
// loaded, so the same folder cannot serve twice.
TEST(ClientLibrary, LoadsFromACyrillicFolderWithItsOwnDlls) {
    const std::string stem = "talviron-Клієнт Firebird-";
    std::error_code ignored;
#ifdef _WIN32
    // Earlier runs could not remove the copies they still had loaded.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored))
        if (utf8(entry.path().filename()).starts_with(stem))
            fs::remove_all(entry.path(), ignored);
#endif
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

    for (const bool forwardSlashes : {false, true}) {
        SCOPED_TRACE(forwardSlashes ? "forward slashes" : "native separators");
        fs::path folder;
        do
            folder = fs::temp_directory_path() / pathFromUtf8(stem + std::to_string(random()));
        while (!fs::create_directory(folder));
        for (const char* file : {TALVIRON_FAKE_CLIENT, TALVIRON_FAKE_HELPER})
            fs::copy_file(fakeClientFolder() / file, folder / file);

        const fs::path library = folder / TALVIRON_FAKE_CLIENT;
        const std::u8string spelt = forwardSlashes ? library.generic_u8string() : library.u8string();
        const std::string database = "сервер:/шкільні бази/школа.fdb";
        const Error e = connectError(std::string(spelt.begin(), spelt.end()), "сервер", "/шкільні бази/школа.fdb");
        EXPECT_EQ(e.kind(), kind::InterBaseError);
        // The name arrives as the program's UTF-8, declared as such.
        EXPECT_EQ(std::string(e.what()), "Fake Firebird client: no database (UTF-8 name) \"" + database + "\"");

        fs::remove_all(folder, ignored);
    }
}
