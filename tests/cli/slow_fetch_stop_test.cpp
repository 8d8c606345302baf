// A stop while the server is still working on the roster: it must reach the
// server, not wait for the statement to finish on its own.

#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include "db/Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tt = talviron::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How long the roster statement works on the server before its first row.
constexpr auto ServerWork = 120s;
// A stop that reaches the server ends the export in well under this.
constexpr auto StopBound = 20s;

// STUD_CLASS is a view over a procedure that keeps the server busy for
// ServerWork before it yields its rows. The semester statement reads only
// CONTACTS and stays quick, so the export gets as far as the roster.
std::string slowSchool() {
    const long long seconds = std::chrono::seconds(ServerWork).count();
    return R"(
CREATE TABLE CONTACTS (ID_C INTEGER NOT NULL PRIMARY KEY, FAM VARCHAR(60), NAME VARCHAR(60), OTCH VARCHAR(60),
    SEX SMALLINT, ID_C_SEM INTEGER, C_LEAVE SMALLINT DEFAULT 0);
CREATE TABLE CLASS (ID_CLASS INTEGER NOT NULL PRIMARY KEY, ID_NUMBER INTEGER, NAME_VIEW VARCHAR(20));
CREATE TABLE LINKS (ID_C INTEGER, ID_CLASS INTEGER);
SET TERM ^;
CREATE PROCEDURE SLOW_LINKS RETURNS (ID_C INTEGER, ID_CLASS INTEGER) AS
  DECLARE UNTIL_AT TIMESTAMP;
  DECLARE SPIN INTEGER = 0;
BEGIN
  UNTIL_AT = DATEADD()" + std::to_string(seconds) + R"( SECOND TO CAST('NOW' AS TIMESTAMP));
  WHILE (CAST('NOW' AS TIMESTAMP) < UNTIL_AT) DO
    SPIN = SPIN + 1;
  FOR SELECT ID_C, ID_CLASS FROM LINKS INTO :ID_C, :ID_CLASS DO
    SUSPEND;
END^
SET TERM ;^
CREATE VIEW STUD_CLASS (ID_C, ID_CLASS) AS SELECT ID_C, ID_CLASS FROM SLOW_LINKS;
COMMIT;
INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CONTACTS VALUES (1, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);
INSERT INTO LINKS VALUES (1, 1);
)";
}

TEST(SlowServer, StopDuringALongRosterFetchReachesTheServer) {
    const auto school = tt::createDatabase("slow-roster", slowSchool());
    const fs::path dir = tt::scratchFolder() / "slow-roster-stop";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "11students.json";
    std::ofstream(target) << "the previous export";
    const std::string host = tt::serverHost(), database = school.string(), folder = dir.string();
    const std::string err = (dir.parent_path() / "slow-roster-stop.err").string();
    const std::string password = tt::sysdbaPassword();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::setenv("ISC_PASSWORD", password.c_str(), 1);
        ::execl(TALVIRON_EXPORT_BINARY, TALVIRON_EXPORT_BINARY, "--host", host.c_str(), "--database",
                database.c_str(), "--output-dir", folder.c_str(), nullptr);
        ::_exit(127);
    }
    // Seen from a connection of the test's own: the server is working on
    // the program's roster statement.
    talviron::db::Session observer;
    observer.open(tt::sysdbaLogin(school, host, password));
    const auto serverRunsTheRoster = [&] {
        talviron::db::ReadSnapshot snapshot(observer);
        talviron::db::Query monitor(snapshot);
        monitor.setSQL(
            "SELECT COUNT(*) AS N FROM MON$STATEMENTS s JOIN MON$ATTACHMENTS a "
            "ON a.MON$ATTACHMENT_ID = s.MON$ATTACHMENT_ID "
            "WHERE a.MON$REMOTE_PID = ? AND s.MON$STATE = 1 AND s.MON$SQL_TEXT CONTAINING 'STUD_CLASS'");
        monitor.clearParams();
        monitor.setParam(0, static_cast<std::int32_t>(pid));
        monitor.open();
        return monitor.fieldAsInteger("N") > 0;
    };
    int status = 0;
    while (!serverRunsTheRoster()) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        ASSERT_EQ(done, 0) << "ended before the roster was read: " << tt::readFile(err);
        std::this_thread::sleep_for(10ms);
    }

    const auto stoppedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - stoppedAt < StopBound)
        std::this_thread::sleep_for(10ms);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the stop did not end the export within " << StopBound.count()
               << " s: the server went on with the statement";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 143) << tt::readFile(err);
    EXPECT_EQ(tt::readFile(target), "the previous export");
}

}  // namespace
