/*
 * Builds test databases by composing SQL scripts and running them through isql-fb, and provides a
 * listener that never answers. Server ports and the password come from environment variables. Both
 * createDatabase and runSql go through runScript, which leaves the script and its log in the
 * scratch folder and throws with the log's text when the run fails.
 */
#include "support/TestDatabase.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talviron::testing {

namespace {

// A variable set to an empty string counts as unset.
std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string remoteName(const std::filesystem::path& db, const std::string& host = "") {
    return (host.empty() ? serverHost() : host) + ":" + db.string();
}

void runScript(const std::string& script, const std::string& tag) {
    const auto file = scratchFolder() / (tag + ".sql");
    {
        // The inner scope closes the stream, so the script is written out before isql-fb opens it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << script;
    }
    const auto log = scratchFolder() / (tag + ".log");
    // With -b isql-fb stops at the first error and exits with a non-zero status, which the check
    // below relies on. The paths stand in single quotes, so they must not contain one.
    const std::string cmd = "isql-fb -q -b -i '" + file.string() + "' > '" + log.string() + "' 2>&1";
    if (shell(cmd) != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        throw std::runtime_error("isql-fb failed for " + tag + ": " + text);
    }
}

}  // namespace

std::string serverPort() {
    return env("TALVIRON_FB_PORT", "3055");
}

std::string serverHost() {
    return "127.0.0.1/" + serverPort();
}

std::string legacyServerHost() {
    const std::string port = env("TALVIRON_FB_LEGACY_PORT", "");
    if (port.empty())
        throw std::runtime_error("TALVIRON_FB_LEGACY_PORT is not set: tools/run-tests.sh starts the legacy server");
    return "127.0.0.1/" + port;
}

std::string sysdbaPassword() {
    return env("TALVIRON_FB_PASSWORD", "talviron-test");
}

std::filesystem::path scratchFolder() {
    // Worked out once per process; the process id in the path keeps test programs that run side by
    // side apart.
    static const std::filesystem::path folder = [] {
        auto base = std::filesystem::path(env("TALVIRON_TEST_SCRATCH", "/tmp/talviron-tests"));
        auto dir = base / std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

const std::string& schoolSchema() {
    static const std::string schema = [] {
        std::ifstream in(TALVIRON_SCHOOL_SCHEMA, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream that could not open yields no text and does not throw, so this check covers a
        // missing file too.
        if (text.empty())
            throw std::runtime_error("cannot read " TALVIRON_SCHOOL_SCHEMA);
        return text;
    }();
    return schema;
}

std::filesystem::path createDatabase(const std::string& name, const std::string& sql,
                                      const std::string& defaultCharset, const std::string& host) {
    const auto path = scratchFolder() / (name + ".fdb");
    // CREATE DATABASE refuses a file that already exists, while remove accepts a missing one.
    std::filesystem::remove(path);
    // The last statement in `sql` must bring its own terminator, because COMMIT follows it
    // directly.
    std::string script = "SET NAMES UTF8;\nCREATE DATABASE '" + remoteName(path, host) + "' USER 'SYSDBA' PASSWORD '" +
                         sysdbaPassword() + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET " + defaultCharset + ";\n" +
                         sql + "\nCOMMIT;\n";
    runScript(script, name);
    return path;
}

void runSql(const std::filesystem::path& database, const std::string& sql, const std::string& host) {
    std::string script = "SET NAMES UTF8;\nCONNECT '" + remoteName(database, host) + "' USER 'SYSDBA' PASSWORD '" +
                         sysdbaPassword() + "';\n" + sql + "\nCOMMIT;\n";
    // For a.fdb this gives a-run.sql, so the a.sql from createDatabase is kept; a second run on
    // the same database overwrites a-run.sql.
    runScript(script, database.stem().string() + "-run");
}

int shell(const std::string& command) {
    int rc = std::system(command.c_str());
    if (rc == -1)
        return -1;
    // system returns a wait status, not the exit code: on Linux an exit code of 1 arrives as 256
    // and is unpacked here.
    return WEXITSTATUS(rc);
}

// The kernel completes connections into the listen queue without an accept, so a client connects
// and then waits for an answer.
SilentServer::SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        throw std::runtime_error("no socket for the silent server");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("the silent server cannot listen on the loopback");
    }
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    ::close(listener_);
}

}  // namespace talviron::testing
