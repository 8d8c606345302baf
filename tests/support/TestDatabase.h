#pragma once

// Databases for tests, made on the private Firebird server that
// tools/fbserver.sh runs (port TALVIRON_FB_PORT, SYSDBA password
// TALVIRON_FB_PASSWORD). Fixtures are SQL scripts in UTF-8, run by isql-fb.

#include "db/Login.h"

#include <filesystem>
#include <string>

namespace talviron::testing {

// Host text that reaches the private server: "127.0.0.1/<port>".
std::string serverHost();
std::string serverPort();
std::string sysdbaPassword();
// The second private server, set up as a Firebird 2.5 installation is met
// (legacy login, no wire encryption; tools/run-tests.sh starts it on
// TALVIRON_FB_LEGACY_PORT): "127.0.0.1/<port>". Throws when it is not set.
std::string legacyServerHost();

// The login every suite connects with: SYSDBA on the test server (or on the
// host given, such as a proxy in front of it).
inline db::Login sysdbaLogin(const std::filesystem::path& path, const std::string& host = serverHost(),
                             const std::string& password = sysdbaPassword()) {
    return {.host = host, .path = path.string(), .user = "SYSDBA", .password = password};
}

// A folder for this test run's databases and files.
std::filesystem::path scratchFolder();

// The three tables of the school database, without rows: tools/school-schema.sql.
const std::string& schoolSchema();

// Creates (replacing) a database named `name` in the scratch folder with the
// default character set WIN1251, runs `sql` in it and commits. Returns its path.
// `host` picks another server than the shared one.
std::filesystem::path createDatabase(const std::string& name, const std::string& sql,
                                      const std::string& defaultCharset = "WIN1251", const std::string& host = "");

// Runs `sql` on an existing database through a connection of its own and commits.
void runSql(const std::filesystem::path& database, const std::string& sql, const std::string& host = "");

// Runs a shell command; returns its exit status.
int shell(const std::string& command);

// A server that accepts connections on a loopback port and never answers:
// a socket that listens and is never read. Throws when it cannot listen.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
};

}  // namespace talviron::testing
