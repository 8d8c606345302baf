// What an export asks of the school's server and leaves on it: one
// read-only snapshot that ends with the export, a login that may only read
// three tables, a server set up as Firebird 2.5 ones are, and the wire
// encryption a school may require.

#include "support/export_window.h"
#include "support/school_fixture.h"

#include "db/Session.h"
#include "export/RosterExport.h"
#include "failure/Failure.h"
#include "support/Said.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stop_token>

#include <unistd.h>

using namespace talviron;
using namespace talviron::exporter;
namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const std::string& name) {
    const auto folder = tt::scratchFolder() / ("footprint-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A connection of the test's own that looks at the server from outside:
// every question in a fresh transaction, so the monitoring tables are new.
class Observer {
public:
    explicit Observer(const fs::path& database, const std::string& host = tt::serverHost()) {
        db_.open(tt::sysdbaLogin(database, host));
    }
    std::optional<std::int64_t> number(const std::string& sql, std::int32_t param = 0) {
        std::optional<std::int64_t> value;
        ask(sql, param, [&](db::Query& q) {
            if (!q.eof() && !q.isNull("N"))
                value = q.fieldAsInt64(q.field("N"));
        });
        return value;
    }
    std::string text(const std::string& sql) {
        std::string value;
        ask(sql, 0, [&](db::Query& q) { value = q.fieldAsString("T"); });
        return value;
    }

private:
    void ask(const std::string& sql, std::int32_t param, const std::function<void(db::Query&)>& read) {
        db::ReadSnapshot snapshot(db_);
        db::Query q(snapshot);
        q.setSQL(sql);
        if (sql.find('?') != std::string::npos)
            q.setParam(0, param);
        q.open();
        read(q);
    }

    db::Session db_;
};

// Transactions of the other attachments of this process on the database.
const char* const OurTransactions =
    "SELECT COUNT(*) AS N FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
    "WHERE a.MON$REMOTE_PID = ? AND a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION";
// The same, as read-only (1) and isolation (1: concurrency, a snapshot) in one number: 11.
const char* const OurTransactionKind =
    "SELECT MAX(t.MON$READ_ONLY * 10 + t.MON$ISOLATION_MODE) AS N FROM MON$TRANSACTIONS t "
    "JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
    "WHERE a.MON$REMOTE_PID = ? AND a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION";
const char* const OurTransactionId =
    "SELECT MAX(t.MON$TRANSACTION_ID) AS N FROM MON$TRANSACTIONS t "
    "JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
    "WHERE a.MON$REMOTE_PID = ? AND a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION";

std::int64_t ours(Observer& server) {
    return server.number(OurTransactions, static_cast<std::int32_t>(::getpid())).value_or(-1);
}

class ServerFootprint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        school_ = tt::createDatabase("footprint", std::string(tt::schoolSchema()) + tt::schoolRows());
    }
    static inline fs::path school_;
};

struct LifeCase {
    const char* name;
    // Runs while the export has read the semester; may stop it.
    std::function<void(std::stop_source&)> meanwhile;
    bool fileWritten;
};

}  // namespace

TEST_F(ServerFootprint, AnExportHoldsOneReadOnlySnapshotAndEndsItHoweverItEnds) {
    const LifeCase cases[] = {
        {"success", [](std::stop_source&) {}, true},
        {"failure: the folder is gone", [](std::stop_source&) {}, false},
        {"stop", [](std::stop_source& s) { s.request_stop(); }, false},
    };
    for (const LifeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = freshFolder("life");
        Observer server(school_);
        tt::ExportWindow w(school_);
        EXPECT_EQ(ours(server), 0) << "the connect starts no transaction";

        std::optional<std::int64_t> during, kind, exportTransaction;
        std::stop_source stop;
        ExportHooks hooks;
        hooks.stop = stop.get_token();
        hooks.semesterRead = [&] {
            during = ours(server);
            kind = server.number(OurTransactionKind, static_cast<std::int32_t>(::getpid()));
            exportTransaction = server.number(OurTransactionId, static_cast<std::int32_t>(::getpid()));
            c.meanwhile(stop);
        };
        auto in = tt::inputs(c.fileWritten ? out : out / "gone", "11", "1", "S");
        if (c.fileWritten) {
            w.command.run(in, hooks);
            EXPECT_EQ(tt::readFile(out / "11students.json"), tt::grade11Json(1, "S"));
        } else {
            EXPECT_ANY_THROW(w.command.run(in, hooks));
            EXPECT_FALSE(fs::exists(out / "11students.json"));
        }
        EXPECT_EQ(during, 1) << "one transaction while the export reads";
        EXPECT_EQ(kind, 11) << "read-only, snapshot";
        EXPECT_EQ(ours(server), 0) << "none once the export has ended";
        EXPECT_FALSE(w.IBXdb.inTransaction());
        ASSERT_TRUE(exportTransaction);
        // Nothing of ours holds the oldest active transaction back.
        EXPECT_GT(server.number("SELECT MON$OLDEST_ACTIVE AS N FROM MON$DATABASE").value_or(0), *exportTransaction);
    }
}

TEST_F(ServerFootprint, EachExportSeesTheDatabaseAsItIsThen) {
    const auto db = tt::createDatabase("footprint_semester", std::string(tt::schoolSchema()) + tt::schoolRows());
    const auto out = freshFolder("semester");
    tt::ExportWindow w(db);
    EXPECT_EQ(w.command.run(tt::inputs(out, "11", "0")).semester, 42);
    // A new semester begins while the session stays connected.
    tt::runSql(db, "INSERT INTO CONTACTS VALUES (100, 'Нова', 'Учениця', 'Семестрівна', 2, 43, 0);\n"
                   "INSERT INTO STUD_CLASS VALUES (100, 1);\n");
    const auto second = w.command.run(tt::inputs(out, "11", "0"));
    EXPECT_EQ(second.semester, 43) << "the semester statement reads the database of now";
    EXPECT_EQ(second.pupilsWritten, 1u);
}

namespace {

// The shipped reader.sql as a school's IT person runs it: their password and
// database put in, run by isql as SYSDBA. The login gets a name of this run
// of its own, so that runs never meet in the server's users.
class ReaderLogin {
public:
    ReaderLogin(const fs::path& database, const std::string& host, const std::string& password)
        : host_(host), name_("TALVIRON_READER_" + std::to_string(::getpid())) {
        std::ifstream in(TALVIRON_READER_SQL, std::ios::binary);
        std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (script.empty())
            throw std::runtime_error("cannot read " TALVIRON_READER_SQL);
        replaceAll(script, "TALVIRON_READER", name_);
        replaceAll(script, "CHANGE_ME", password);
        // The host, the port and the path, as the script's comment says.
        replaceAll(script, "localhost/3050:C:\\VELINOR\\DATA\\SCHOOL.FDB", host + ":" + database.string());
        const auto file = tt::scratchFolder() / (name_ + ".sql");
        std::ofstream(file, std::ios::binary) << script;
        const auto log = tt::scratchFolder() / (name_ + ".log");
        if (tt::shell("isql-fb -q -b -user SYSDBA -password '" + tt::sysdbaPassword() + "' -i '" + file.string() +
                      "' > '" + log.string() + "' 2>&1") != 0) {
            std::ifstream l(log);
            throw std::runtime_error("reader.sql failed: " +
                                     std::string((std::istreambuf_iterator<char>(l)), std::istreambuf_iterator<char>()));
        }
    }
    ~ReaderLogin() {
        const auto file = tt::scratchFolder() / (name_ + "-drop.sql");
        std::ofstream(file, std::ios::binary)
            << "CONNECT '" << host_ << ":security.db';\nDROP USER " << name_ << ";\nCOMMIT;\n";
        tt::shell("isql-fb -q -user SYSDBA -password '" + tt::sysdbaPassword() + "' -i '" + file.string() +
                  "' > /dev/null 2>&1");
    }
    const std::string& name() const { return name_; }

private:
    static void replaceAll(std::string& s, const std::string& from, const std::string& to) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    std::string host_;
    std::string name_;
};

// One whole export on a session of the given login; its file's bytes and
// its findings' texts.
std::pair<std::string, std::vector<std::string>> exportAs(const db::Login& login, const std::string& grade,
                                                          const fs::path& out) {
    db::Session session;
    session.open(login);
    RosterExport command(session);
    auto in = tt::inputs(out, grade, "1", "");
    in.mode = WriteMode::UnlessEmpty;
    const ExportResult result = command.run(in);
    std::vector<std::string> findings;
    for (const Finding& f : result.findings)
        findings.push_back(f.text);
    const auto file = out / (grade + "students.json");
    return {fs::exists(file) ? tt::readFile(file) : std::string(), findings};
}

}  // namespace

struct ServerStyle {
    const char* name;
    std::function<std::string()> host;
    friend void PrintTo(const ServerStyle& s, std::ostream* os) { *os << s.name; }
};

class ReaderTest : public ::testing::TestWithParam<ServerStyle> {};

// Every statement the export runs (the semester, the roster, the look for
// why a grade has no pupils) works with SELECT on the three tables alone,
// on a Firebird 3 server and on one set up as Firebird 2.5 ones are.
TEST_P(ReaderTest, AReaderLoginExportsWhatSysdbaExportsAndAMissingGrantIsNamed) {
    const std::string host = GetParam().host();
    const auto db = tt::createDatabase(std::string("reader_") + GetParam().name,
                                       std::string(tt::schoolSchema()) + tt::schoolRows(), "WIN1251", host);
    // Letters of the school's own language, typed into the UTF-8 file; a
    // legacy login counts only their first 8 bytes.
    const std::string password = "Читач-42ї";
    const ReaderLogin reader(db, host, password);
    db::Login readerLogin{.host = host, .path = db.string(), .user = reader.name(), .password = password};

    for (const std::string grade : {"11", "9", "5"}) {
        SCOPED_TRACE("grade " + grade);
        const auto asSysdba = exportAs(tt::sysdbaLogin(db, host), grade, freshFolder("sysdba-" + grade));
        const auto asReader = exportAs(readerLogin, grade, freshFolder("reader-" + grade));
        EXPECT_EQ(asReader.first, asSysdba.first);
        EXPECT_EQ(asReader.second, asSysdba.second);
        if (grade == "5")
            EXPECT_FALSE(asReader.second.empty()) << "the explanation of a grade without pupils";
        else
            EXPECT_FALSE(asReader.first.empty());
    }

    // Which database it is, as the record of a written file keeps it: the
    // reader may ask as SYSDBA may, and hears the same.
    {
        db::Session asReader, asSysdba;
        asReader.open(readerLogin);
        asSysdba.open(tt::sysdbaLogin(db, host));
        EXPECT_FALSE(asReader.databaseIdentity().empty());
        EXPECT_EQ(asReader.databaseIdentity(), asSysdba.databaseIdentity());
    }

    tt::runSql(db, "REVOKE SELECT ON CLASS FROM " + reader.name() + ";\n", host);
    const auto e = tt::thrownAs<MissingGrant>([&] { exportAs(readerLogin, "11", freshFolder("revoked")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->iscCode(), isc_no_priv);
    const std::string message = tt::said(*e);
    EXPECT_NE(message.find("may not read the table CLASS"), std::string::npos) << message;
    EXPECT_NE(message.find("GRANT SELECT ON CLASS TO " + reader.name()), std::string::npos) << message;

    // The same right through a role, as reader.sql's comment shows it: the
    // login names the role, and without the role's grant the message
    // names the role.
    const std::string role = reader.name() + "_ROLE";
    tt::runSql(db, "CREATE ROLE " + role + ";\nCOMMIT;\nGRANT " + role + " TO " + reader.name() + ";\n", host);
    readerLogin.role = role;
    const auto viaRole = tt::thrownAs<MissingGrant>([&] { exportAs(readerLogin, "11", freshFolder("role-revoked")); });
    ASSERT_TRUE(viaRole);
    const std::string roleMessage = tt::said(*viaRole);
    EXPECT_NE(roleMessage.find("with the role " + role + " may not read the table CLASS"), std::string::npos)
        << roleMessage;
    EXPECT_NE(roleMessage.find("GRANT SELECT ON CLASS TO " + role), std::string::npos) << roleMessage;
    tt::runSql(db, "GRANT SELECT ON CLASS TO " + role + ";\n", host);
    EXPECT_EQ(exportAs(readerLogin, "11", freshFolder("role")).first,
              exportAs(tt::sysdbaLogin(db, host), "11", freshFolder("role-sysdba")).first);
}

INSTANTIATE_TEST_SUITE_P(Servers, ReaderTest,
                         ::testing::Values(ServerStyle{"firebird3", tt::serverHost},
                                           ServerStyle{"legacy", tt::legacyServerHost}),
                         [](const auto& info) { return std::string(info.param.name); });

// A login whose name is no plain identifier (Cyrillic letters, as a school
// may name it): the grant the message suggests is one isql takes as it
// stands, and after it the export reads.
TEST(MissingGrant, TheSuggestedGrantRunsAsWritten) {
    const auto db = tt::createDatabase("grant_quoted", std::string(tt::schoolSchema()) + tt::schoolRows());
    const std::string name = "Читач " + std::to_string(::getpid());
    tt::runSql(db, "CREATE OR ALTER USER \"" + name + "\" PASSWORD 'q-pw';\n"
                   "GRANT SELECT ON CONTACTS TO \"" + name + "\";\nGRANT SELECT ON STUD_CLASS TO \"" + name + "\";\n");
    const db::Login login{.host = tt::serverHost(), .path = db.string(), .user = name, .password = "q-pw"};
    const auto e = tt::thrownAs<MissingGrant>([&] { exportAs(login, "11", freshFolder("quoted-missing")); });
    ASSERT_TRUE(e);
    const std::string message = tt::said(*e);
    const auto start = message.find("GRANT SELECT ON CLASS TO ");
    ASSERT_NE(start, std::string::npos) << message;
    const std::string grant = message.substr(start, message.find(".\n", start) - start);
    EXPECT_EQ(grant, "GRANT SELECT ON CLASS TO \"" + name + "\"");
    tt::runSql(db, grant + ";\n");
    EXPECT_EQ(exportAs(login, "11", freshFolder("quoted")).first, tt::grade11Json(1, ""));
    tt::runSql(db, "DROP USER \"" + name + "\";\n");
}

// A server with only the legacy login and no wire encryption, as Firebird
// 2.5 ones are: the same file, and a wrong password is still a refused login.
TEST(LegacyServer, ExportsTheSameFileAndRefusesAWrongPassword) {
    const auto rows = std::string(tt::schoolSchema()) + tt::schoolRows();
    const auto legacy = tt::createDatabase("legacy_school", rows, "WIN1251", tt::legacyServerHost());
    const auto current = tt::createDatabase("current_school", rows);
    const auto out = freshFolder("legacy");
    const auto fromLegacy = exportAs(tt::sysdbaLogin(legacy, tt::legacyServerHost()), "11", out);
    EXPECT_EQ(fromLegacy.first, exportAs(tt::sysdbaLogin(current), "11", freshFolder("current")).first);
    EXPECT_EQ(fromLegacy.first, tt::grade11Json(1, ""));

    Observer server(legacy, tt::legacyServerHost());
    EXPECT_EQ(server.text("SELECT MON$AUTH_METHOD AS T FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              "Legacy_Auth");

    db::Session session;
    const auto e =
        tt::thrownAs<RefusedLogin>([&] { session.open(tt::sysdbaLogin(legacy, tt::legacyServerHost(), "wrong-pw")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->iscCode(), isc_login);
    EXPECT_FALSE(session.connected());
}

struct WireCase {
    const char* name;
    db::WireCrypt setting;
    bool legacyServer;
    std::optional<std::string> encrypted;  // RDB$GET_CONTEXT's answer; none: refused
    friend void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }
};

class WireCryptTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireCryptTest, TheSettingDecidesAndRequiredRefusesAServerWithoutEncryption) {
    const WireCase& c = GetParam();
    const std::string host = c.legacyServer ? tt::legacyServerHost() : tt::serverHost();
    static const auto current = tt::createDatabase("wire_current", tt::schoolSchema());
    static const auto legacy = tt::createDatabase("wire_legacy", tt::schoolSchema(), "WIN1251", tt::legacyServerHost());
    db::Login login = tt::sysdbaLogin(c.legacyServer ? legacy : current, host);
    login.wireCrypt = c.setting;
    db::Session session;
    if (!c.encrypted) {
        const auto e = tt::thrownAs<EncryptionRefused>([&] { session.open(login); });
        ASSERT_TRUE(e);
        EXPECT_NE(tt::said(*e).find("does not encrypt"), std::string::npos) << tt::said(*e);
        EXPECT_FALSE(session.connected());
        return;
    }
    session.open(login);
    {
        db::ReadSnapshot snapshot(session);
        db::Query query(snapshot);
        query.setSQL("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') AS T FROM RDB$DATABASE");
        query.open();
        EXPECT_EQ(query.fieldAsString("T"), *c.encrypted);
    }
    session.close();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WireCryptTest,
    ::testing::Values(WireCase{"EnabledOnFirebird3", db::WireCrypt::Enabled, false, "TRUE"},
                      WireCase{"RequiredOnFirebird3", db::WireCrypt::Required, false, "TRUE"},
                      WireCase{"DisabledOnFirebird3", db::WireCrypt::Disabled, false, "FALSE"},
                      WireCase{"EnabledOnLegacy", db::WireCrypt::Enabled, true, "FALSE"},
                      WireCase{"RequiredOnLegacy", db::WireCrypt::Required, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
