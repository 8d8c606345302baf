#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace talviron;
using namespace talviron::db;
using talviron::testing::thrown;
namespace tt = talviron::testing;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path_ = tt::createDatabase("connection", std::string(tt::schoolSchema()) +
                                                     "CREATE TABLE MARKS (N INTEGER);\n");
    }
    static inline std::filesystem::path path_;
};

}  // namespace

TEST_F(ConnectionTest, RightPasswordConnects) {
    Connection db;
    tt::setConnection(db, tt::serverHost(), path_.string(), tt::sysdbaPassword());
    db.open();
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(db.params(), (std::vector<std::string>{"user_name=SYSDBA", "password=" + tt::sysdbaPassword(),
                                                     "lc_ctype=utf8"}));
    EXPECT_EQ(db.databaseName(), tt::serverHost() + ":" + path_.string());
    EXPECT_EQ(db.charsetId(), 4);
    db.close();
    EXPECT_FALSE(db.connected());
}

struct FailedAttach {
    const char* name;
    std::function<std::string()> host;
    std::function<std::string()> path;
    std::string password;
    const char* firebirdText;
    ISC_STATUS code;  // the first of the status vector, kept in the error
    friend void PrintTo(const FailedAttach& c, std::ostream* os) { *os << c.name; }
};

class FailedAttachTest : public ConnectionTest, public ::testing::WithParamInterface<FailedAttach> {};

TEST_P(FailedAttachTest, ReportsFirebirdsTextAndStaysDisconnected) {
    const auto& c = GetParam();
    Connection db;
    tt::setConnection(db, c.host(), c.path(), c.password.empty() ? tt::sysdbaPassword() : c.password);
    const Error e = thrown([&] { db.open(); });
    EXPECT_EQ(e.kind(), kind::InterBaseError);
    EXPECT_NE(std::string(e.what()).find(c.firebirdText), std::string::npos) << e.what();
    EXPECT_EQ(e.iscCode(), c.code);
    EXPECT_FALSE(db.connected());
    // A failed attempt does not lock the settings.
    EXPECT_NO_THROW(db.clearParams());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedAttachTest,
    ::testing::Values(
        FailedAttach{"WrongPassword", tt::serverHost, [] { return (tt::scratchFolder() / "connection.fdb").string(); },
                     "not-the-password", "Your user name and password are not defined", isc_login},
        FailedAttach{"MissingFile", tt::serverHost, [] { return (tt::scratchFolder() / "nowhere.fdb").string(); },
                     "", "I/O error", isc_io_error},
        FailedAttach{"EmptyPath", tt::serverHost, [] { return std::string(); }, "",
                     "Error while trying to open file", isc_io_error},
        FailedAttach{"NothingListening", [] { return std::string("127.0.0.1/1"); },
                     [] { return (tt::scratchFolder() / "connection.fdb").string(); }, "",
                     "Unable to complete network request", isc_network_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, EveryChangeIsRefusedWhileConnected) {
    Connection db;
    tt::setConnection(db, tt::serverHost(), path_.string(), tt::sysdbaPassword());
    db.open();
    const auto params = db.params();
    const auto name = db.databaseName();
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { db.clearParams(); }, [&] { db.addParam("user_name=OTHER"); },
             [&] { db.setDatabaseName("elsewhere:/x.fdb"); }, [&] { db.setClientLibrary("other.so"); }}) {
        const Error e = thrown(change);
        EXPECT_EQ(e.kind(), kind::ClientError);
        EXPECT_STREQ(e.what(), "Cannot perform operation -- DB is currently open");
    }
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(db.params(), params);
    EXPECT_EQ(db.databaseName(), name);
    // The first connection still answers.
    Transaction t;
    t.setDefaultDatabase(&db);
    Query q;
    q.setDatabase(&db);
    t.start();
    q.setSQL("SELECT 1 AS ONE FROM RDB$DATABASE");
    q.open();
    EXPECT_EQ(q.fieldAsInteger("ONE"), 1);
}

TEST_F(ConnectionTest, CloseCommitsTheOpenTransaction) {
    // A selectable block that writes: the only way a read-only layer can
    // leave something behind for the commit to keep.
    const char* insert =
        "EXECUTE BLOCK RETURNS (DONE INTEGER) AS BEGIN INSERT INTO MARKS VALUES (7); DONE = 1; SUSPEND; END";
    auto countMarks = [&] {
        Connection db;
        tt::setConnection(db, tt::serverHost(), path_.string(), tt::sysdbaPassword());
        db.open();
        Transaction t;
        t.setDefaultDatabase(&db);
        Query q;
        q.setDatabase(&db);
        t.start();
        q.setSQL("SELECT count(*) AS N FROM MARKS");
        q.open();
        return q.fieldAsInteger("N");
    };
    const int before = countMarks();
    {
        Connection db;
        Transaction t;
        t.setDefaultDatabase(&db);
        Query q;
        q.setDatabase(&db);
        tt::setConnection(db, tt::serverHost(), path_.string(), tt::sysdbaPassword());
        db.open();
        t.start();
        q.setSQL(insert);
        q.open();
        q.close();
        EXPECT_TRUE(t.active());
        db.close();
        EXPECT_FALSE(t.active());
    }
    EXPECT_EQ(countMarks(), before + 1);
    {
        // Without close, the connection goes away without committing.
        Connection db;
        Transaction t;
        t.setDefaultDatabase(&db);
        Query q;
        q.setDatabase(&db);
        tt::setConnection(db, tt::serverHost(), path_.string(), tt::sysdbaPassword());
        db.open();
        t.start();
        q.setSQL(insert);
        q.open();
    }
    EXPECT_EQ(countMarks(), before + 1);
}

// A server that accepts the connection and never answers. Without a
// connect timeout the attach waits for minutes; the bound below is far above
// the second asked for and far below the client's own three minutes.
TEST(ConnectTimeout, SilentServerIsGivenUpAfterTheTimeout) {
    const tt::SilentServer silent;

    Connection db;
    tt::setConnection(db, "127.0.0.1/" + std::to_string(silent.port()), "/silent.fdb", "x");
    db.addParam("connect_timeout=1");
    const auto start = std::chrono::steady_clock::now();
    const Error e = thrown([&] { db.open(); });
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(e.kind(), kind::InterBaseError);
    EXPECT_FALSE(db.connected());
    EXPECT_LT(waited, std::chrono::seconds(60));
}

TEST(ConnectTimeout, OnlyWholeSecondsAreSent) {
    for (const std::string value : {"", "1.5", "-1", "15s", "9999999"}) {
        Connection db;
        tt::setConnection(db, "127.0.0.1/1", "/x.fdb", "x");
        db.addParam("connect_timeout=" + value);
        const Error e = thrown([&] { db.open(); });
        EXPECT_EQ(e.kind(), kind::ClientError) << value;
        EXPECT_STREQ(e.what(), ("Invalid connect_timeout: \"" + value + "\" is not a number of seconds").c_str());
    }
}

TEST(ClientLibraryTest, MissingLibraryGivesTheInstallMessage) {
    Connection db("libfbclient-does-not-exist.so.9");
    tt::setConnection(db, tt::serverHost(), "/nowhere.fdb", "x");
    const Error e = thrown([&] { db.open(); });
    EXPECT_EQ(e.kind(), kind::ClientError);
    EXPECT_STREQ(e.what(),
                 "Firebird library not found in the path. Please install Firebird to use this functionality");
    EXPECT_FALSE(db.connected());
}
