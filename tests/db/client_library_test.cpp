#include "db/ClientLibrary.h"
#include "db/Session.h"
#include "failure/Failure.h"
#include "text/PathText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
                        [] { return pathtext::toUtf8(fs::temp_directory_path() / u8"Немає Firebird" / "fbclient.dll"); }},
        UnusableLibrary{"a library without Firebird's functions",
                        [] { return pathtext::toUtf8(fakeClientFolder() / TALVIRON_FAKE_HELPER); }}));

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
        if (pathtext::toUtf8(entry.path().filename()).starts_with(stem))
            fs::remove_all(entry.path(), ignored);
#endif
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

    for (const bool forwardSlashes : {false, true}) {
        SCOPED_TRACE(forwardSlashes ? "forward slashes" : "native separators");
        fs::path folder;
        do
            folder = fs::temp_directory_path() / pathtext::fromUtf8(stem + std::to_string(random()));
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

// How a session takes the status of a failed call, through the stand-in
// client library, which attaches to "fail-with-CODES" and then fails the
// transaction's start with those codes. The codes by which the client
// library says the connection itself is gone (the network failed, the
// server or the database was shut down) close the session, and the next
// open attaches afresh; any other error leaves the connection as it was.
struct StatusCase {
    const char* what;
    std::vector<ISC_STATUS> codes;
    bool lost;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }

class FailedCallStatus : public ::testing::TestWithParam<StatusCase> {};

// The error of the transaction's start and the attach it names ("on attach
// 3"), or 0 when it names none.
std::pair<Error, int> startFails(Session& session) {
    try {
        const ReadSnapshot snapshot(session);
    } catch (const Error& e) {
        const std::string text = e.what();
        const size_t at = text.find(" on attach ");
        return {e, at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(" on attach "))};
    }
    ADD_FAILURE() << "the transaction started";
    return {Error(kind::ClientError, "nothing was thrown"), 0};
}

TEST_P(FailedCallStatus, ALostConnectionIsOpenedAfreshAnythingElseKeepsIt) {
    const StatusCase& c = GetParam();
    std::string path = "fail-with-";
    for (size_t i = 0; i < c.codes.size(); ++i)
        path += (i > 0 ? "," : "") + std::to_string(c.codes[i]);
    const Login login{.host = "fake", .path = path, .user = "SYSDBA", .password = "masterkey"};
    Session session(pathtext::toUtf8(fakeClientFolder() / TALVIRON_FAKE_CLIENT));
    session.open(login);
    ASSERT_TRUE(session.connected());

    const auto [error, attach] = startFails(session);
    EXPECT_EQ(error.kind(), kind::InterBaseError);
    EXPECT_EQ(error.iscCode(), c.codes.front());
    ASSERT_GT(attach, 0) << error.what();
    if (!c.lost) {
        EXPECT_TRUE(session.connected()) << error.what();
        try {
            session.open(login);
            ADD_FAILURE() << "opened again while connected";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), kind::ClientError);
        }
        EXPECT_EQ(startFails(session).second, attach) << "the same connection serves on";
        return;
    }
    EXPECT_FALSE(session.connected()) << error.what();
    session.open(login);
    EXPECT_TRUE(session.connected());
    EXPECT_EQ(startFails(session).second, attach + 1) << "a fresh attach";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FailedCallStatus,
    ::testing::Values(StatusCase{"network error", {isc_network_error}, true},
                      StatusCase{"read error", {isc_net_read_err}, true},
                      StatusCase{"write error", {isc_net_write_err}, true},
                      StatusCase{"connection lost to the database", {isc_lost_db_connection}, true},
                      StatusCase{"connection lost", {isc_conn_lost}, true},
                      StatusCase{"database shut down", {isc_shutdown}, true},
                      StatusCase{"attachment shut down", {isc_att_shutdown}, true},
                      StatusCase{"a lost connection behind another error", {isc_dsql_error, isc_net_read_err}, true},
                      StatusCase{"a statement error", {isc_dsql_error}, false},
                      StatusCase{"a lock conflict", {isc_deadlock}, false}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// What the attach asks the client library for, read back from the stand-in,
// which shows the parameter block it was given in its error text. WireCrypt
// goes as the client's own setting only for a value other than the default:
// a Firebird 2.5 client library refuses a block that holds it.
struct WireCryptCase {
    WireCrypt setting;
    std::vector<std::string> config;  // every isc_dpb_config item, in order
};

void PrintTo(const WireCryptCase& c, std::ostream* os) { *os << c.config.size() << " config item(s)"; }

class AttachParameters : public ::testing::TestWithParam<WireCryptCase> {};

TEST_P(AttachParameters, HoldWireCryptOnlyWhenNotTheDefault) {
    const Login login{.host = "fake", .path = "show-parameters", .user = "REPORTS", .password = "secret",
                      .wireCrypt = GetParam().setting};
    Session session(pathtext::toUtf8(fakeClientFolder() / TALVIRON_FAKE_CLIENT));
    std::string text;
    try {
        session.open(login);
        FAIL() << "attached";
    } catch (const Error& e) {
        text = e.what();
    }
    const std::string marker = "parameters ";
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    std::string block;
    for (size_t i = at + marker.size(); i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]));
         i += 2)
        block += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));

    ASSERT_FALSE(block.empty()) << text;
    EXPECT_EQ(static_cast<unsigned char>(block[0]), isc_dpb_version1);
    std::vector<std::string> config;
    std::string user;
    for (size_t i = 1; i < block.size();) {
        ASSERT_LT(i + 1, block.size()) << "an item cut short";
        const auto tag = static_cast<unsigned char>(block[i]);
        const auto length = static_cast<unsigned char>(block[i + 1]);
        ASSERT_LE(i + 2 + length, block.size()) << "an item cut short";
        const std::string value = block.substr(i + 2, length);
        if (tag == isc_dpb_config)
            config.push_back(value);
        if (tag == isc_dpb_user_name)
            user = value;
        i += 2 + length;
    }
    EXPECT_EQ(user, "REPORTS") << "the block was read item by item";
    EXPECT_EQ(config, GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AttachParameters,
    ::testing::Values(WireCryptCase{WireCrypt::Enabled, {}},
                      WireCryptCase{WireCrypt::Required, {"WireCrypt = Required"}},
                      WireCryptCase{WireCrypt::Disabled, {"WireCrypt = Disabled"}}),
    [](const auto& info) {
        switch (info.param.setting) {
        case WireCrypt::Enabled: return std::string("Enabled");
        case WireCrypt::Required: return std::string("Required");
        case WireCrypt::Disabled: return std::string("Disabled");
        }
        return std::string("Unknown");
    });
