#include "db/Query.h"
#include "db/Session.h"
#include "failure/Failure.h"
#include "failure/Stop.h"
#include "support/StallProxy.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

using namespace talviron;
using namespace talviron::db;
using talviron::testing::thrown;
using talviron::testing::thrownAs;
namespace tt = talviron::testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

class ConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path_ = tt::createDatabase("connection", std::string(tt::schoolSchema()) +
                                                     "CREATE TABLE MARKS (N INTEGER);\n");
    }
    static inline std::filesystem::path path_;
};

// One integer from a statement, in a snapshot of its own.
int integer(Session& s, const std::string& sql) {
    ReadSnapshot snapshot(s);
    Query query(snapshot);
    query.setSQL(sql);
    query.open();
    return query.fieldAsInteger("N");
}

// Enough rows that the client library has to come back to the server many
// times while it reads them.
const char* const ManyRows =
    "WITH RECURSIVE D (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM D WHERE I < 999) "
    "SELECT a.I * 1000 + b.I AS N, CAST('padding of a row, so that the rows fill the network' AS VARCHAR(100)) AS T "
    "FROM D a CROSS JOIN D b";

// What reading until a failure of kind K met: the failure, how long the
// reading took after it was armed, and whether the snapshot was still
// running after it.
template <class K>
struct ReadFailure {
    std::optional<K> failure;
    Clock::duration waited;
    bool stillInTransaction;
};

// Opens ManyRows and reads until the failure of kind K comes.
template <class K>
ReadFailure<K> readUntilFailure(Session& s, const std::function<void()>& armed) {
    ReadSnapshot snapshot(s);
    Query query(snapshot);
    query.setSQL(ManyRows);
    query.open();
    armed();
    const auto start = Clock::now();
    auto e = thrownAs<K>([&] {
        while (!query.eof())
            query.next();
    });
    return {e, Clock::now() - start, snapshot.active()};
}

}  // namespace

TEST_F(ConnectionTest, RightPasswordConnectsAndCloseDetaches) {
    Session db;
    EXPECT_FALSE(db.connected());
    db.open(tt::sysdbaLogin(path_));
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(db.login().databaseName(), tt::serverHost() + ":" + path_.string());
    EXPECT_EQ(db.charsetId(), charset::None) << "text comes as stored";
    EXPECT_EQ(integer(db, "SELECT 1 AS N FROM RDB$DATABASE"), 1);
    db.close();
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(db.inTransaction());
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
    Session db;
    const Error e = thrown([&] {
        db.open(tt::sysdbaLogin(c.path(), c.host(), c.password.empty() ? tt::sysdbaPassword() : c.password));
    });
    EXPECT_EQ(e.kind(), kind::InterBaseError);
    EXPECT_NE(std::string(e.what()).find(c.firebirdText), std::string::npos) << e.what();
    EXPECT_EQ(e.iscCode(), c.code);
    EXPECT_FALSE(db.connected());
    // A failed attempt leaves nothing that refuses the next one.
    db.open(tt::sysdbaLogin(path_));
    EXPECT_TRUE(db.connected());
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

TEST_F(ConnectionTest, ASecondOpenIsRefusedWhileConnected) {
    Session db;
    db.open(tt::sysdbaLogin(path_));
    const Error e = thrown([&] { db.open(tt::sysdbaLogin("/elsewhere.fdb", "elsewhere")); });
    EXPECT_EQ(e.kind(), kind::ClientError);
    EXPECT_STREQ(e.what(), "Cannot perform operation -- DB is currently open");
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(db.login().path, path_.string()) << "the live connection's login stays";
    EXPECT_EQ(integer(db, "SELECT 1 AS N FROM RDB$DATABASE"), 1);
}

// A transaction that writes, which the program itself never starts: the
// server's default parameters.
struct Writing : Transaction {
    explicit Writing(Session& session) : Transaction(session, {}) {}
};

TEST_F(ConnectionTest, ATransactionEndsWhenItGoesUnlessCommittedOrClosed) {
    // A selectable block that writes: the only way a read-only layer can
    // leave something behind for the commit to keep.
    const char* insert =
        "EXECUTE BLOCK RETURNS (DONE INTEGER) AS BEGIN INSERT INTO MARKS VALUES (7); DONE = 1; SUSPEND; END";
    const auto countMarks = [&] {
        Session db;
        db.open(tt::sysdbaLogin(path_));
        return integer(db, "SELECT count(*) AS N FROM MARKS");
    };
    const int before = countMarks();
    enum class End { Commit, Close, Going };
    for (const End end : {End::Commit, End::Close, End::Going}) {
        SCOPED_TRACE(static_cast<int>(end));
        const int was = countMarks();
        Session db;
        db.open(tt::sysdbaLogin(path_));
        {
            Writing writing(db);
            EXPECT_TRUE(db.inTransaction());
            Query query(writing);
            query.setSQL(insert);
            query.open();
            query.close();
            EXPECT_TRUE(writing.active()) << "the transaction outlives the statement";
            if (end == End::Commit)
                writing.commit();
            if (end == End::Close)
                db.close();  // commits what runs, then detaches
            EXPECT_EQ(writing.active(), end == End::Going);
            if (end != End::Going) {
                // A statement of an ended transaction does not run.
                query.setSQL("SELECT 1 AS N FROM RDB$DATABASE");
                EXPECT_THROW(query.open(), Error);
            }
        }
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(countMarks(), was + (end == End::Going ? 0 : 1));
    }
    EXPECT_EQ(countMarks(), before + 2);
}

TEST_F(ConnectionTest, ASessionRunsOneTransactionAtATime) {
    Session db;
    EXPECT_THROW(ReadSnapshot{db}, Error) << "not connected";
    db.open(tt::sysdbaLogin(path_));
    {
        ReadSnapshot snapshot(db);
        EXPECT_THROW(ReadSnapshot{db}, Error);
        EXPECT_TRUE(snapshot.active()) << "the refused one ended nothing";
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(integer(db, "SELECT 4 AS N FROM RDB$DATABASE"), 4) << "the next one starts";
}

// A server that accepts the connection and never answers: the client
// library gives up after the connect timeout, with a text that reads as a
// refusal; the message says what happened and which setting decides it.
TEST(ConnectTimeout, SilentServerIsGivenUpAfterTheTimeoutAndTheFailureSaysSo) {
    const tt::SilentServer silent;
    std::stop_source stop;
    Session db(stop.get_token());
    Login login = tt::sysdbaLogin("/silent.fdb", "127.0.0.1/" + std::to_string(silent.port()), "x");
    login.connectTimeout = 1;
    login.readTimeout = 60;
    const auto start = Clock::now();
    const auto e = thrownAs<NoAnswerAtConnect>([&] { db.open(login); });
    const auto waited = Clock::now() - start;

    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), kind::InterBaseError);
    EXPECT_EQ(e->seconds, 1);
    EXPECT_NE(e->text().find("connection rejected by remote interface"), std::string::npos) << e->text();
    EXPECT_FALSE(db.connected());
    EXPECT_LT(waited, 30s) << "far below the read timeout and the client's own three minutes";
}

// 0 leaves the wait to the client library; sent as it is, it would make the
// client give the server no time at all.
TEST_F(ConnectionTest, ConnectTimeoutZeroStillConnects) {
    Session db;
    Login login = tt::sysdbaLogin(path_);
    login.connectTimeout = 0;
    db.open(login);
    EXPECT_TRUE(db.connected());
}

// With the client library's own three minutes for the first answer, the
// read timeout still ends an attach to a server that never answers.
TEST(ConnectTimeout, ReadTimeoutEndsAnAttachTheClientLibraryWouldWaitOnFor) {
    const tt::SilentServer silent;
    std::stop_source stop;
    Session db(stop.get_token());
    Login login = tt::sysdbaLogin("/silent.fdb", "127.0.0.1/" + std::to_string(silent.port()), "x");
    login.connectTimeout = 0;
    login.readTimeout = 1;
    const auto start = Clock::now();
    const auto e = thrownAs<SilentServer>([&] { db.open(login); });
    const auto waited = Clock::now() - start;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), kind::ClientError);
    EXPECT_EQ(e->seconds, 1);
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 20s);
    EXPECT_FALSE(db.connected());
}

TEST(Stop, AnAttachUnderWayIsAbandonedAtOnce) {
    const tt::SilentServer silent;
    std::stop_source stop;
    Session db(stop.get_token());
    Login login = tt::sysdbaLogin("/silent.fdb", "127.0.0.1/" + std::to_string(silent.port()), "x");
    login.connectTimeout = 120;
    auto opening = std::async(std::launch::async, [&] {
        return thrownAs<Stopped>([&] { db.open(login); });
    });
    EXPECT_EQ(opening.wait_for(300ms), std::future_status::timeout) << "the attach waits for the server";
    const auto start = Clock::now();
    stop.request_stop();
    ASSERT_EQ(opening.wait_for(2s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(opening.get());
    EXPECT_FALSE(db.connected());
}

TEST_F(ConnectionTest, AServerThatFallsSilentMidStatementIsGivenUpAfterTheReadTimeout) {
    tt::StallProxy proxy(std::stoi(tt::serverPort()));
    Session db;
    Login login = tt::sysdbaLogin(path_, proxy.host());
    login.readTimeout = 2;
    db.open(login);
    const auto [e, waited, inTransaction] = readUntilFailure<SilentServer>(db, [&] { proxy.silenceAfter(64 * 1024); });
    EXPECT_TRUE(proxy.struck());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), kind::ClientError);
    EXPECT_EQ(e->seconds, 2);
    EXPECT_GE(waited, 2s);
    EXPECT_LT(waited, 10s);
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(inTransaction) << "the lost connection took the transaction with it";
    // Closing what is already let go of asks nothing.
    db.close();
    // The same session attaches afresh, straight to the server.
    db.open(tt::sysdbaLogin(path_));
    EXPECT_EQ(integer(db, "SELECT 2 AS N FROM RDB$DATABASE"), 2);
}

TEST_F(ConnectionTest, AStopEndsAStalledStatementWithinTwoSeconds) {
    tt::StallProxy proxy(std::stoi(tt::serverPort()));
    std::stop_source stop;
    Session db(stop.get_token());
    Login login = tt::sysdbaLogin(path_, proxy.host());
    login.readTimeout = 600;
    db.open(login);
    Clock::time_point stopped;
    std::thread stopper;
    const auto [e, waited, inTransaction] = readUntilFailure<Stopped>(db, [&] {
        proxy.silenceAfter(64 * 1024);
        stopper = std::thread([&] {
            // Once the reader waits on the silent network.
            while (!proxy.struck())
                std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(200ms);
            stopped = Clock::now();
            stop.request_stop();
        });
    });
    const auto ended = Clock::now();
    stopper.join();
    EXPECT_TRUE(e);
    EXPECT_LT(ended - stopped, 2s);
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(inTransaction);
    EXPECT_TRUE(db.stopped());
    // A stopped session takes no more work, and closes quietly.
    EXPECT_THROW(ReadSnapshot{db}, Error);
    db.close();
}

// A server that answers is asked to end the statement, so it stops working
// for nothing, and the connection stays up to be closed properly.
TEST_F(ConnectionTest, AStopReachesAServerThatAnswers) {
    std::stop_source stop;
    Session db(stop.get_token());
    Login login = tt::sysdbaLogin(path_);
    login.readTimeout = 600;
    db.open(login);
    std::optional<ReadSnapshot> snapshot(std::in_place, db);
    std::optional<Query> query(std::in_place, *snapshot);
    // Minutes of work on the server before the first row.
    query->setSQL("EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE I INTEGER = 0; BEGIN "
                  "WHILE (I < 2000000000) DO I = I + 1; N = I; SUSPEND; END");
    auto running = std::async(std::launch::async, [&] { return thrownAs<Stopped>([&] { query->open(); }); });
    EXPECT_EQ(running.wait_for(500ms), std::future_status::timeout) << "the statement runs on the server";
    const auto start = Clock::now();
    stop.request_stop();
    ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(running.get());
    EXPECT_TRUE(db.connected()) << "the server ended the statement itself";
    query.reset();
    snapshot.reset();
    EXPECT_FALSE(db.inTransaction());
    db.close();
    EXPECT_FALSE(db.connected());
}

TEST_F(ConnectionTest, ALostConnectionCountsAsClosedAndTheNextOpenAttachesAfresh) {
    tt::StallProxy proxy(std::stoi(tt::serverPort()));
    Session db;
    db.open(tt::sysdbaLogin(path_, proxy.host()));
    const auto [e, waited, inTransaction] = readUntilFailure<LostConnection>(db, [&] { proxy.dropAfter(64 * 1024); });
    EXPECT_TRUE(proxy.struck());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), kind::InterBaseError);
    EXPECT_FALSE(e->text().empty()) << "Firebird's own words of the loss";
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(inTransaction);
    // Through the same proxy, which passes new connections on again.
    db.open(tt::sysdbaLogin(path_, proxy.host()));
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(integer(db, "SELECT 3 AS N FROM RDB$DATABASE"), 3);
    db.close();
}

TEST(ClientLibraryTest, MissingLibraryGivesTheInstallMessage) {
    Session db("libfbclient-does-not-exist.so.9");
    const Error e = thrown([&] { db.open(tt::sysdbaLogin("/nowhere.fdb")); });
    EXPECT_EQ(e.kind(), kind::ClientError);
    EXPECT_STREQ(e.what(),
                 "Firebird library not found in the path. Please install Firebird to use this functionality");
    EXPECT_FALSE(db.connected());
}

// What goes away with a transaction and its session (the rollback and the
// detach) waits no longer than the read timeout on a silent server, and a
// stop ends it at once.
TEST_F(ConnectionTest, GoingAwayWaitsNoLongerThanTheReadTimeoutAndAStopEndsIt) {
    struct Case {
        const char* name;
        int readTimeout;
        bool stop;
    };
    for (const Case c : {Case{"silent", 2, false}, Case{"stopped", 600, true}}) {
        SCOPED_TRACE(c.name);
        tt::StallProxy proxy(std::stoi(tt::serverPort()));
        std::stop_source stop;
        auto db = std::make_unique<Session>(stop.get_token());
        Login login = tt::sysdbaLogin(path_, proxy.host());
        login.readTimeout = c.readTimeout;
        db->open(login);
        auto snapshot = std::make_unique<ReadSnapshot>(*db);
        proxy.silenceAfter(0);
        const auto start = Clock::now();
        auto goingAway = std::async(std::launch::async, [&] {
            snapshot.reset();
            db.reset();
        });
        if (c.stop) {
            // Until the rollback waits on the silent server; the session is
            // still whole while its destructor waits.
            EXPECT_EQ(goingAway.wait_for(300ms), std::future_status::timeout);
            stop.request_stop();
        }
        ASSERT_EQ(goingAway.wait_for(30s), std::future_status::ready) << "still waiting on a silent server";
        const auto took = Clock::now() - start;
        if (c.stop) {
            EXPECT_LT(took, 2s);
        } else {
            EXPECT_GE(took, 2s);
            EXPECT_LT(took, 15s);
        }
    }
}
