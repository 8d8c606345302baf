// Faults from outside: a server that stops or dies, a folder that is full or
// read-only, hostile grades and hostile names. Each test shows that the file
// on disk is the previous complete export or the new complete one, that the
// error says what happened, and that the next export still runs.

#include "support/export_window.h"
#include "support/school_fixture.h"

#include "export/RosterExport.h"
#include "failure/Failure.h"
#include "support/Said.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace talviron;
using namespace talviron::exporter;
namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

using tt::filesIn;
using tt::inputs;

fs::path freshFolder(const std::string& name) {
    const auto dir = tt::scratchFolder() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A server of our own, so that stopping and killing it disturbs no other test.
class OwnServer {
public:
    OwnServer() {
        dir_ = tt::scratchFolder() / "own-server";
        port_ = std::to_string(freePort());
    }
    ~OwnServer() { stop(); }
    std::string host() const { return "127.0.0.1/" + port_; }
    const std::string& port() const { return port_; }
    void start() { ASSERT_EQ(run("start"), 0); }
    void stop() { run("stop"); }
    void kill() {
        std::ifstream pidFile(dir_ / "firebird.pid");
        pid_t pid = 0;
        pidFile >> pid;
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
        run("stop");  // tidies the pid file; the process is gone already
    }

private:
    // A port nobody listens on now, chosen by the system: a fixed offset
    // from the shared server's port met the servers of other test runs on
    // this machine.
    static int freePort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no free port");
        ::close(probe);
        return ntohs(address.sin_port);
    }

    int run(const std::string& what) {
        return tt::shell("TALVIRON_FB_DIR='" + dir_.string() + "' TALVIRON_FB_PORT=" + port_ +
                         " TALVIRON_FB_PASSWORD='" + tt::sysdbaPassword() + "' '" TALVIRON_SOURCE_DIR
                         "/tools/fbserver.sh' " + what + " > /dev/null");
    }
    fs::path dir_;
    std::string port_;
};

}  // namespace

TEST(ServerFaults, ServerStoppedBetweenConnectAndExport) {
    OwnServer server;
    server.start();
    const auto db = tt::createDatabase("own-school", std::string(tt::schoolSchema()) + tt::schoolRows(), "WIN1251",
                                       server.host());
    const auto out = freshFolder("server-stopped");
    tt::ExportWindow w(db, server.host());
    w.command.run(inputs(out));
    const auto good = tt::readFile(out / "11students.json");

    server.stop();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto e = tt::thrownAs<LostConnection>([&] { w.command.run(inputs(out)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind(), kind::InterBaseError);
        EXPECT_EQ(tt::said(*e).rfind("The connection to the server was lost; connect again.\n", 0), 0u)
            << tt::said(*e);
        EXPECT_FALSE(w.IBXdb.connected());
    }
    EXPECT_EQ(tt::readFile(out / "11students.json"), good);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"11students.json"});
}

TEST(ServerFaults, ServerKilledWhileTheRosterIsFetched) {
    OwnServer server;
    server.start();
    const auto db = tt::scratchFolder() / "own-big.fdb";
    ASSERT_EQ(tt::shell("TALVIRON_FB_PORT=" + server.port() + " '" TALVIRON_SOURCE_DIR
                        "/tools/make-big-school.sh' '" + db.string() + "' 20000 40"),
              0);
    const auto out = freshFolder("server-killed");
    {
        // Straight on the query: die after the first rows have arrived.
        tt::ExportWindow w(db, server.host());
        const auto roster = [&] {
            db::ReadSnapshot snapshot(w.IBXdb);
            StudentTable table;
            LoadRoster(snapshot, Grade::parse("11"), 42, table);
            return table;
        };
        EXPECT_EQ(roster().size(), 20000u);
        db::ReadSnapshot snapshot(w.IBXdb);
        db::Query query(snapshot);
        query.setSQL(RosterStatement);
        query.setParam(0, 42);
        query.setParam(1, std::string("11"));
        query.open();
        server.kill();
        const Error e = tt::thrown([&] {
            while (!query.eof())
                query.next();
        });
        EXPECT_EQ(e.kind(), kind::InterBaseError);
    }
    server.start();
    {
        // Through the export: the server dies after the semester is read.
        tt::ExportWindow w(db, server.host());
        w.command.run(inputs(out));
        const auto good = tt::readFile(out / "11students.json");
        const Error e = tt::thrown([&] { w.command.run(inputs(out), {[&] { server.kill(); }, {}}); });
        EXPECT_EQ(e.kind(), kind::InterBaseError) << e.what();
        EXPECT_EQ(tt::readFile(out / "11students.json"), good);
        EXPECT_EQ(filesIn(out), std::vector<std::string>{"11students.json"});
    }
}

class FolderFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        school_ = tt::createDatabase("folder-school", std::string(tt::schoolSchema()) + tt::schoolRows());
    }
    // A small tmpfs, so the folder can be filled or made read-only for real.
    bool mountSmallFolder(const fs::path& dir) {
        if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            return false;
        mounted_ = dir;
        return true;
    }
    void TearDown() override {
        if (!mounted_.empty())
            ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    static inline fs::path school_;
    fs::path mounted_;
};

TEST_F(FolderFaults, FullFolderKeepsThePreviousFile) {
    const auto out = freshFolder("full");
    if (!mountSmallFolder(out))
        GTEST_SKIP() << "needs root and tmpfs to fill a folder for real";
    tt::ExportWindow w(school_, tt::serverHost());
    w.command.run(inputs(out));
    const auto good = tt::readFile(out / "11students.json");
    {
        // Fill every last byte.
        std::ofstream filler(out / "filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            ;
    }
    fs::resize_file(out / "filler", fs::file_size(out / "filler"));
    const Error e = tt::thrown([&] { w.command.run(inputs(out, "11", "1", std::string(2000, 'S'))); });
    EXPECT_EQ(e.kind(), kind::InOutError);
    EXPECT_STREQ(e.what(), "Disk Full");
    EXPECT_EQ(tt::readFile(out / "11students.json"), good);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"11students.json", "filler"}));

    // Room again: the next export goes through.
    fs::remove(out / "filler");
    w.command.run(inputs(out, "11", "1", "S"));
    EXPECT_EQ(tt::readFile(out / "11students.json"), tt::grade11Json(1, "S"));
}

TEST_F(FolderFaults, ReadOnlyFolderIsRefusedBeforeTheRosterIsRead) {
    const auto out = freshFolder("read-only");
    if (!mountSmallFolder(out))
        GTEST_SKIP() << "needs root and tmpfs to make a folder read-only for root too";
    tt::ExportWindow w(school_, tt::serverHost());
    w.command.run(inputs(out));
    const auto good = tt::readFile(out / "11students.json");
    ASSERT_EQ(::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const Error e = tt::thrown([&] { w.command.run(inputs(out)); });
    EXPECT_EQ(e.kind(), kind::InOutError);
    EXPECT_STREQ(e.what(), "Access denied");
    EXPECT_FALSE(w.IBXdb.inTransaction()) << "the export's transaction ended with it";
    EXPECT_EQ(tt::readFile(out / "11students.json"), good);
}

TEST_F(FolderFaults, ReadOnlyTargetIsRefusedAndKept) {
    const auto out = freshFolder("read-only-target");
    tt::ExportWindow w(school_, tt::serverHost());
    w.command.run(inputs(out));
    const auto good = tt::readFile(out / "11students.json");
    fs::permissions(out / "11students.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Error e = tt::thrown([&] { w.command.run(inputs(out, "11", "7")); });
    EXPECT_EQ(std::string(e.what()).rfind("The file " + (out / "11students.json").string() + " is read-only: ", 0), 0u)
        << e.what();
    EXPECT_EQ(tt::readFile(out / "11students.json"), good);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"11students.json"});
}

TEST(HostileInput, GradesAreBoundAndTheDatabaseIsUntouched) {
    const auto db = tt::createDatabase("hostile-grades", std::string(tt::schoolSchema()) + tt::schoolRows());
    const auto out = freshFolder("hostile-grades");
    tt::ExportWindow w(db, tt::serverHost());
    auto pupils = [&] {
        db::ReadSnapshot snapshot(w.IBXdb);
        db::Query query(snapshot);
        query.setSQL("SELECT count(*) AS N FROM CONTACTS");
        query.open();
        return query.fieldAsInteger("N");
    };
    const int before = pupils();
    for (const std::string grade :
         {"11' OR '1'='1", "11; DELETE FROM CONTACTS", "11 --", "1 OR 1=1", "11); DROP TABLE CLASS; --"}) {
        // The export refuses them before anything is read.
        Error e = tt::thrown([&] { w.command.run(inputs(out, grade)); });
        EXPECT_EQ(e.kind(), kind::ConvertError) << grade;
        EXPECT_EQ(std::string(e.what()).rfind("The grade \"", 0), 0u) << e.what();
        // And were one to reach the roster statement as text, the server
        // would take it as a value, never as part of the statement.
        e = tt::thrown([&] {
            db::ReadSnapshot snapshot(w.IBXdb);
            db::Query query(snapshot);
            query.setSQL(RosterStatement);
            query.setParam(0, 42);
            query.setParam(1, grade);
            query.open();
        });
        EXPECT_EQ(e.kind(), kind::InterBaseError) << grade;
        EXPECT_NE(std::string(e.what()).find("conversion error"), std::string::npos) << e.what();
    }
    EXPECT_EQ(pupils(), before);
    // A failed grade leaves no file; a well-formed grade still exports.
    w.command.run(inputs(out, "9"));
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"9students.json"});
}

TEST(HostileInput, NamesOfEveryKindComeBackFromTheFileAsStored) {
    std::string longName;
    for (int i = 0; i < 4000; ++i)
        longName += "Ж";
    // Stored in a UTF8 database: quotes, backslashes, control characters,
    // letters Windows-1251 lacks, characters outside the Basic Multilingual
    // Plane, and a name of 4,000 letters.
    const auto db = tt::createDatabase("hostile-names", tt::schoolSchema() + R"(
ALTER TABLE CONTACTS ALTER COLUMN FAM TYPE VARCHAR(4000);
COMMIT;
INSERT INTO CLASS VALUES (1, 11, '11-"\А');
INSERT INTO CONTACTS VALUES (1, 'О"Коннор \ Бек', 'Ян' || ASCII_CHAR(9) || 'а', 'a' || ASCII_CHAR(1) || ASCII_CHAR(10) || 'b', 1, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Müller 😀', '𝔘𝔫𝔦', '', 2, 42, 0);
INSERT INTO CONTACTS VALUES (3, RPAD('Ж', 4000, 'Ж'), 'Ґ', 'Ї', 0, 42, 0);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (2, 1);
INSERT INTO STUD_CLASS VALUES (3, 1);
)",
                                       "UTF8");
    const auto out = freshFolder("hostile-names");
    tt::ExportWindow w(db, tt::serverHost());
    const std::string seriya = "В\"А\\\t";
    w.command.run(inputs(out, "11", "5", seriya));

    const auto doc = nlohmann::json::parse(tt::readFile(out / "11students.json"));
    ASSERT_EQ(doc.size(), 1u);
    const auto& cls = doc.at("11\"\\А");
    ASSERT_EQ(cls.size(), 3u);
    struct Expected {
        std::string fam, name, otch, sex, rnum;
    };
    // The roster's order: surnames by the database's collation.
    std::map<std::string, Expected> byFam;
    for (const auto& e : {Expected{"Müller 😀", "𝔘𝔫𝔦", "", "2", ""},
                          Expected{"О’Коннор \\ Бек", "Ян\tа", "a\x01\nb", "1", ""},
                          Expected{longName, "Ґ", "Ї", "2", ""}})
        byFam[e.fam] = e;
    int rnum = 5;
    for (int i = 1; i <= 3; ++i) {
        const auto& p = cls.at(std::to_string(i));
        const auto& e = byFam.at(p.at("prizv").get<std::string>());
        EXPECT_EQ(p.at("uname"), e.name);
        EXPECT_EQ(p.at("pobat"), e.otch);
        EXPECT_EQ(p.at("sex"), e.sex);
        EXPECT_EQ(p.at("rnum"), std::to_string(rnum++));
        EXPECT_EQ(p.at("seriya"), seriya);
    }
}

TEST(Load, FiftyThousandPupilsInAThousandClasses) {
    const auto db = tt::scratchFolder() / "big-school.fdb";
    ASSERT_EQ(tt::shell("'" TALVIRON_SOURCE_DIR "/tools/make-big-school.sh' '" + db.string() + "' 50000 1000"), 0);
    const auto out = freshFolder("big");
    tt::ExportWindow w(db, tt::serverHost());
    const auto result = w.command.run(inputs(out, "11", "1"));
    EXPECT_EQ(result.pupilsWritten, 50000u);
    EXPECT_EQ(result.classes.size(), 1000u);
    const auto doc = nlohmann::ordered_json::parse(tt::readFile(out / "11students.json"));
    ASSERT_EQ(doc.size(), 1000u);
    size_t pupils = 0;
    for (const auto& [key, cls] : doc.items()) {
        EXPECT_EQ(cls.size(), 50u) << key;
        pupils += cls.size();
    }
    EXPECT_EQ(pupils, 50000u);
    EXPECT_EQ(doc.back().back().at("rnum"), "50000") << "numbers run on through the whole document";

    // A roster this large is checked while the file is written; the findings
    // must be those of the check on its own: every third pupil has no sex
    // recorded, and the series is empty.
    ASSERT_EQ(result.findings.size(), 1u + 16667u);
    EXPECT_EQ(result.findings.front().kind, FindingKind::NoSeries);
    EXPECT_EQ(result.findings.back().kind, FindingKind::SexNotRecorded);
    ExportInputs checkOnly = inputs(out, "11", "1");
    checkOnly.mode = WriteMode::CheckOnly;
    const auto checked = w.command.run(checkOnly).findings;
    ASSERT_EQ(checked.size(), result.findings.size());
    for (size_t i = 0; i < checked.size(); ++i) {
        EXPECT_EQ(checked[i].text, result.findings[i].text) << i;
        EXPECT_EQ(checked[i].row, result.findings[i].row) << i;
    }
}

// --strict and --check on a roster large enough for the check to run beside
// the writing in a plain export: both must have the findings in hand before
// anything is written, and keep the previous file.
TEST(Load, StrictAndCheckOnALargeRosterKeepThePreviousFile) {
    const auto db = tt::scratchFolder() / "strict-school.fdb";
    ASSERT_EQ(tt::shell("'" TALVIRON_SOURCE_DIR "/tools/make-big-school.sh' '" + db.string() + "' 6000 10"), 0);
    const auto out = freshFolder("strict-large");
    const auto target = out / "11students.json";
    tt::ExportWindow w(db, tt::serverHost());
    for (const WriteMode mode : {WriteMode::OnlyWhenClean, WriteMode::CheckOnly}) {
        SCOPED_TRACE(mode == WriteMode::OnlyWhenClean ? "strict" : "check");
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "the previous export";
        ExportInputs in = inputs(out, "11", "1");
        in.mode = mode;
        const auto result = w.command.run(in);
        // Every third pupil has no sex recorded, and the series is empty.
        EXPECT_EQ(result.findings.size(), 1u + 2000u);
        EXPECT_TRUE(result.file.empty());
        EXPECT_TRUE(tt::readFile(target) == "the previous export") << "the previous file was replaced";
        EXPECT_EQ(filesIn(out), std::vector<std::string>{"11students.json"});
    }
    // With nothing to find the strict export writes all of them.
    ExportInputs clean = inputs(out, "11", "1", "ВА");
    clean.mode = WriteMode::OnlyWhenClean;
    tt::runSql(db, "UPDATE CONTACTS SET SEX = 1 WHERE SEX = 0;\nCOMMIT;\n");
    const auto result = w.command.run(clean);
    EXPECT_TRUE(result.findings.empty());
    EXPECT_EQ(result.file, target);
    EXPECT_EQ(result.pupilsWritten, 6000u);
}

// The same pupil twice in one class, as school databases have it: a
// STUD_CLASS row entered twice, and a pupil linked to two CLASS rows whose
// names clean to one key. Both are written twice, as the roster has them, and
// each repeat is a finding.
TEST(HostileInput, SamePupilTwiceInOneClassIsAFinding) {
    const auto db = tt::createDatabase("twice-in-a-class", tt::schoolSchema() + R"(
INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CLASS VALUES (2, 11, '11 А');
INSERT INTO CONTACTS VALUES (1, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Гнатюк', 'Іван', 'Олегович', 1, 42, 0);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (2, 1);
INSERT INTO STUD_CLASS VALUES (2, 2);
)");
    const auto out = freshFolder("twice-in-a-class");
    tt::ExportWindow w(db, tt::serverHost());
    const auto result = w.command.run(inputs(out, "11", "0", "ВА"));
    EXPECT_EQ(result.pupilsWritten, 4u);
    std::vector<std::string> repeats;
    for (const Finding& f : result.findings) {
        EXPECT_EQ(f.kind, FindingKind::ListedAgain) << f.text;
        repeats.push_back(f.text);
    }
    EXPECT_EQ(repeats, (std::vector<std::string>{
                           "Бондар Анна Петрівна, клас 11А: той самий учень (ID_C 1) уже є в списку, у класі 11А",
                           "Гнатюк Іван Олегович, клас 11А: той самий учень (ID_C 2) уже є в списку, у класі 11А"}));
}
