#include "support/school_fixture.h"

#include "support/SampleSchool.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome {
    int exit;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        school_ = tt::createDatabase("cli-school", std::string(tt::schoolSchema()) + tt::schoolRows());
    }
    void SetUp() override {
        dir_ = tt::scratchFolder() / (std::string("cli-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs the tool in dir_; `password` empty means ISC_PASSWORD is unset.
    Outcome run(const std::string& args, const std::string& password, const std::string& binary = TALVIRON_EXPORT_BINARY) {
        return runIn(password.empty() ? "env -u ISC_PASSWORD " : "env ISC_PASSWORD=" + quote(password) + " ", args,
                     password, binary);
    }
    Outcome runIn(const std::string& env, const std::string& args, const std::string& password,
                  const std::string& binary) {
        const auto out = dir_ / "stdout.txt";
        const auto err = dir_ / "stderr.txt";
        // The suite's environment may name a login of its own (fbserver.sh
        // env sets ISC_USER): a test gives what it means.
        const std::string cmd = "cd " + quote(dir_.string()) + " && env -u ISC_USER -u ISC_ROLE " + env +
                                quote(binary) + " " + args + " > " +
                                quote(out.string()) + " 2> " + quote(err.string());
        Outcome r{tt::shell(cmd), tt::readFile(out), tt::readFile(err)};
        fs::remove(out);
        fs::remove(err);
        // Whatever happened, the password shows up nowhere: not counting
        // the folder's full name, which the default scratch folder makes
        // hold the default test password.
        if (!password.empty()) {
            const auto withoutFolder = [&](std::string text) {
                for (size_t at; (at = text.find(tt::scratchFolder().string())) != std::string::npos;)
                    text.erase(at, tt::scratchFolder().string().size());
                return text;
            };
            EXPECT_EQ(withoutFolder(r.out).find(password), std::string::npos);
            EXPECT_EQ(withoutFolder(r.err).find(password), std::string::npos);
        }
        return r;
    }
    std::string target() const {
        return "--host " + quote(tt::serverHost()) + " --database " + quote(school_.string());
    }

    static inline fs::path school_;
    fs::path dir_;
};

}  // namespace

TEST_F(CliTest, ExportsTheGradeAndReportsEveryClassAndTheLeftOut) {
    const Outcome r = run(target() + " --grade 11 --series AB --first-number 120", tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "Ємець Тарас Андрійович, клас без назви: учня не включено до файлу\n"
                     "Андрієнко Олег Ігорович, клас 11Б: стать не вказано, у файлі буде 2\n"
                     "Вовк Марія Кар’ївна, клас 11Б: стать не вказано, у файлі буде 2\n"
                     "Литвин Богдан Васильович, клас 11А: той самий учень (ID_C 9) уже є в списку, у класі 11Б\n"
                     "Разом: Учень у списку двічі — 1\n"
                     "Разом: Учні без назви класу, не включені до файлу — 1\n"
                     "Разом: Стать не вказано — 2\n");
    EXPECT_EQ(r.out.rfind("Semester: 42\nClass 11Б: 3 pupils\nClass 11А: 3 pupils\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Left out: 1 pupil without a class name"), std::string::npos) << r.out;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(120, "AB"));
}

TEST_F(CliTest, DefaultsAreGrade11WithoutNumbersIntoTheCurrentFolder) {
    const Outcome r = run(target() + " --output-dir out", tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 1) << "a missing output folder is an error";
    EXPECT_EQ(r.err, "Cannot write \"" + (dir_ / "out" / "11students.json").string() + "\": No such file or directory\n")
        << "the folder in full";
    fs::create_directories(dir_ / "out");
    const Outcome ok = run(target() + " --output-dir out", tt::sysdbaPassword());
    EXPECT_EQ(ok.exit, 0) << ok.err;
    EXPECT_EQ(tt::readFile(dir_ / "out" / "11students.json"), tt::grade11Json(0, ""));
}

// A database in a Cyrillic folder, as schools name theirs: the path reaches
// the client library whole in a UTF-8 locale.
TEST_F(CliTest, ACyrillicDatabasePathReachesTheServer) {
    const fs::path folder = dir_ / "Школа №1";
    fs::create_directories(folder);
    const fs::path copy = folder / "база даних.fdb";
    fs::copy_file(school_, copy);
    const Outcome r = runIn("env LC_ALL=C.UTF-8 ISC_PASSWORD=" + quote(tt::sysdbaPassword()) + " ",
                            "--host " + quote(tt::serverHost()) + " --database " + quote(copy.string()),
                            tt::sysdbaPassword(), TALVIRON_EXPORT_BINARY);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
}

// The server's port given apart from the host, as scripts have it.
TEST_F(CliTest, PortOptionReachesTheServer) {
    const std::string host = tt::serverHost().substr(0, tt::serverHost().find('/'));
    const Outcome r = run("--host " + quote(host) + " --port " + tt::serverPort() + " --database " +
                              quote(school_.string()),
                          tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
}

TEST_F(CliTest, PasswordComesFromTheSettingsBesideTheProgramWhenTheEnvironmentHasNone) {
    // A copy of the program with settings of its own.
    const auto bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(TALVIRON_EXPORT_BINARY, bin / "talviron-export");
    {
        std::ofstream ini(bin / "talviron.ini");
        ini << "[connection]\ndefault_password=" << tt::sysdbaPassword() << "\n";
    }
    const Outcome r = run(target(), "", (bin / "talviron-export").string());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "11students.json"));

    // Set but empty counts as not set, as in most tools that read it.
    const Outcome empty = runIn("env ISC_PASSWORD= ", target(), "", (bin / "talviron-export").string());
    EXPECT_EQ(empty.exit, 0) << empty.err;

    // The shipped settings hold a password this server does not know; the
    // message says where it came from, and never shows it.
    const Outcome shipped = run(target(), "");
    EXPECT_EQ(shipped.exit, 1);
    EXPECT_EQ(shipped.err.rfind("EIBInterBaseError: Your user name and password are not defined", 0), 0u)
        << shipped.err;
    EXPECT_NE(shipped.err.find("\nThe password came from the default_password of talviron.ini at " +
                               (fs::path(TALVIRON_EXPORT_BINARY).parent_path() / "talviron.ini").string() + ".\n"),
              std::string::npos)
        << shipped.err;
}

// talviron.ini's [connection] settings for a copy of the program; returns it.
std::string programWithSettings(const fs::path& dir, const std::string& connection) {
    const auto bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(TALVIRON_EXPORT_BINARY, bin / "talviron-export", fs::copy_options::overwrite_existing);
    std::ofstream(bin / "talviron.ini") << "[connection]\n" << connection;
    return (bin / "talviron-export").string();
}

// The login is talviron.ini's unless --user names another; a server set up
// as Firebird 2.5 ones are exports the same file; wire_crypt=required
// refuses that server with the setting named.
TEST_F(CliTest, TheSettingsNameTheLoginAndTheWireEncryption) {
    const std::string legacyTarget =
        "--host " + quote(tt::legacyServerHost()) + " --database " +
        quote(tt::createDatabase("cli-legacy-school", std::string(tt::schoolSchema()) + tt::schoolRows(), "WIN1251",
                                 tt::legacyServerHost())
                  .string());
    struct Case {
        const char* name;
        std::string settings;
        std::string args;
        int exit;
        std::string errStart;  // with exit 1
    };
    const Case cases[] = {
        {"a login nobody has", "user=NOBODY_AT_ALL\n", target(), 1,
         "EIBInterBaseError: Your user name and password are not defined"},
        {"--user wins over the settings", "user=NOBODY_AT_ALL\n", target() + " --user SYSDBA", 0, ""},
        {"the settings' login", "user=SYSDBA\n", target(), 0, ""},
        {"legacy server", "", legacyTarget, 0, ""},
        {"legacy server, encryption required", "wire_crypt=required\n", legacyTarget, 1,
         "EIBInterBaseError: The server does not encrypt the connection, and wire_crypt=required in talviron.ini "
         "asks for an encrypted one"},
        {"Firebird 3, encryption required", "wire_crypt=required\n", target(), 0, ""},
        {"a setting that is none", "wire_crypt=yes\n", target(), 1,
         "EIBClientError: wire_crypt=yes in talviron.ini is not a setting: it must be enabled, required or "
         "disabled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "11students.json");
        const Outcome r = run(c.args, tt::sysdbaPassword(), programWithSettings(dir_, c.settings));
        EXPECT_EQ(r.exit, c.exit) << r.err;
        if (c.exit == 0)
            EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
        else
            EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    }
}

// The login comes from --user, else ISC_USER, else talviron.ini, else
// SYSDBA; a refused one is named (never its password) with the way to a
// login of TALVIRON's own. Logins nobody has, so the server refuses each.
TEST_F(CliTest, TheLoginComesFromTheOptionTheEnvironmentTheSettingsOrSysdba) {
    struct Case {
        const char* name;
        std::string env;       // before the program
        std::string settings;  // [connection] lines
        std::string args;
        std::string tried;  // the login named; empty: SYSDBA, which connects
    };
    const Case cases[] = {
        {"--user first", "ISC_USER=ENV_NOBODY ", "user=INI_NOBODY\n", " --user OPTION_NOBODY", "OPTION_NOBODY"},
        {"then ISC_USER", "ISC_USER=ENV_NOBODY ", "user=INI_NOBODY\n", "", "ENV_NOBODY"},
        {"an empty ISC_USER is none", "ISC_USER= ", "user=INI_NOBODY\n", "", "INI_NOBODY"},
        {"then talviron.ini", "", "user=INI_NOBODY\n", "", "INI_NOBODY"},
        {"with a role", "", "user=INI_NOBODY\nrole=SOME_ROLE\n", "", "INI_NOBODY, with the role SOME_ROLE"},
        {"else SYSDBA", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "11students.json");
        const Outcome r = runIn("env ISC_PASSWORD=" + quote(tt::sysdbaPassword()) + " " + c.env, target() + c.args,
                                tt::sysdbaPassword(), programWithSettings(dir_, c.settings));
        if (c.tried.empty()) {
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
            continue;
        }
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, "EIBInterBaseError: Your user name and password are not defined. Ask your database "
                         "administrator to set up a Firebird login.\n"
                         "The login tried was " + c.tried + ".\n"
                         "The password came from ISC_PASSWORD.\n" +
                             (tt::sysdbaPassword().size() > 8
                                  ? "A Firebird 2.5 server counts only the first 8 characters of a password: the "
                                    "login must have been made with the same first 8.\n"
                                  : "") +
                             "A login for TALVIRON that may only read the pupils: section 8 of the guide (ПРОЧИТАЙ.txt) "
                         "and reader.sql beside the program.\n");
    }
}

// Rights given through a role, as a DBA usually gives an application its
// rights: the role from --role, ISC_ROLE or talviron.ini (in any letter
// case, as the server reads a role) exports the same file as SYSDBA; without
// it, or with a role the login lacks, the grant to the role is named.
TEST_F(CliTest, ARoleGivesTheRights) {
    tt::runSql(school_, "CREATE OR ALTER USER TALVIRON_ROLED PASSWORD 'role-pw';\n"
                        "CREATE ROLE TALVIRON_READING;\nCREATE ROLE TALVIRON_OTHER;\nCOMMIT;\n"
                        "GRANT SELECT ON CONTACTS TO TALVIRON_READING;\n"
                        "GRANT SELECT ON CLASS TO TALVIRON_READING;\n"
                        "GRANT SELECT ON STUD_CLASS TO TALVIRON_READING;\n"
                        "GRANT TALVIRON_READING TO TALVIRON_ROLED;\n");
    struct Case {
        const char* name;
        std::string env;
        std::string settings;
        std::string args;
        std::string missing;  // the start of the message; empty: exported
    };
    const std::string lacks = "The login TALVIRON_ROLED ";
    const Case cases[] = {
        {"no role", "", "", "",
         lacks + "may not read the table CONTACTS: the server lacks the grant GRANT SELECT ON CONTACTS TO "
                 "TALVIRON_ROLED.\n"},
        {"--role", "", "", " --role TALVIRON_READING", ""},
        {"ISC_ROLE", "ISC_ROLE=TALVIRON_READING ", "", "", ""},
        {"talviron.ini, in lower case", "", "role=talviron_reading\n", "", ""},
        {"--role over talviron.ini", "", "role=TALVIRON_READING\n", " --role TALVIRON_OTHER",
         lacks + "with the role TALVIRON_OTHER may not read the table CONTACTS: the server lacks the grant GRANT "
                 "SELECT ON CONTACTS TO TALVIRON_OTHER, or the role is not granted to the login (GRANT "
                 "TALVIRON_OTHER TO TALVIRON_ROLED).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "11students.json");
        const Outcome r = runIn("env ISC_PASSWORD=role-pw " + c.env, target() + " --user TALVIRON_ROLED" + c.args,
                                "role-pw", programWithSettings(dir_, c.settings));
        if (c.missing.empty()) {
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
        } else {
            EXPECT_EQ(r.exit, 1);
            EXPECT_NE(r.err.find(c.missing), std::string::npos) << r.err;
        }
    }
}

// Mistakes in talviron.ini are named on stderr before anything else, with
// the file's full path; a password the file does not show as it is read is
// never sent. Nothing of a password shows ("Zq" stands in each).
struct SettingsMistake {
    std::string name;
    std::string ini;  // "<missing>", "<folder>", or the file's text
    bool environmentPassword;
    int exit;
    std::vector<std::string> errLines;  // the first lines of stderr, <ini> for the file's path
    std::string errHas;                  // a later line of stderr
    friend void PrintTo(const SettingsMistake& m, std::ostream* os) { *os << m.name; }
};

class CliSettingsTest : public CliTest, public ::testing::WithParamInterface<SettingsMistake> {};

TEST_P(CliSettingsTest, NamesTheMistake) {
    const auto& c = GetParam();
    const auto bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(TALVIRON_EXPORT_BINARY, bin / "talviron-export");
    const std::string ini = (bin / "talviron.ini").string();
    if (c.ini == "<folder>")
        fs::create_directories(bin / "talviron.ini");
    else if (c.ini != "<missing>")
        std::ofstream(bin / "talviron.ini") << c.ini;
    const auto withPath = [&](std::string line) {
        for (size_t at; (at = line.find("<ini>")) != std::string::npos;)
            line.replace(at, 5, ini);
        return line;
    };
    // A password the file refuses is not sent: here the server would not
    // even be reached.
    const std::string server = c.exit == 1 && c.errHas.empty() ? "--host 127.0.0.1/1 --database /x.fdb" : target();
    const Outcome r = run(server, c.environmentPassword ? tt::sysdbaPassword() : "", (bin / "talviron-export").string());
    EXPECT_EQ(r.exit, c.exit) << r.err;
    std::string expected;
    for (const auto& line : c.errLines)
        expected += withPath(line) + "\n";
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    if (!c.errHas.empty())
        EXPECT_NE(r.err.find(withPath(c.errHas)), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.err.find("Zq"), std::string::npos) << r.err;
}

const std::string goesOn = ": the program goes on without a default password and with the usual timeouts.";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSettingsTest,
    ::testing::Values(
        SettingsMistake{"Missing", "<missing>", false, 1, {"No talviron.ini at <ini>" + goesOn},
                        "\nNo password was given: ISC_PASSWORD is not set, and there is no talviron.ini at <ini>.\n"},
        SettingsMistake{"MissingWithThePasswordInTheEnvironment", "<missing>", true, 0,
                        {"No talviron.ini at <ini>" + goesOn}, "Разом: "},
        SettingsMistake{"Empty", "", false, 1, {"talviron.ini at <ini> is empty" + goesOn},
                        "\nNo password was given: ISC_PASSWORD is not set, and talviron.ini at <ini> gives no "
                        "default_password.\n"},
        SettingsMistake{"AFolderInItsPlace", "<folder>", false, 1, {}, "talviron.ini at <ini> cannot be read ("},
        SettingsMistake{"UnquotedDoubleQuote", "[connection]\ndefault_password=quill\"Zqbank\nread_timeout=5\n", false,
                        1,
                        {"talviron.ini: default_password is not used, because a double quote stands inside the value: "
                         "put the whole value in double quotes and write each \" in it as \\\".",
                         "Not connected: ISC_PASSWORD is not set, and the default_password of talviron.ini at <ini> "
                         "cannot be used (above)."},
                        ""},
        SettingsMistake{"ControlCharacterWithThePasswordInTheEnvironment",
                        "[connection]\ndefault_password=\"quill\\bZq\"\n", true, 0,
                        {"talviron.ini: default_password is not used, because a backslash stands before another "
                         "character than \\ or \": the settings format would read \\b, \\t, \\n and the like as "
                         "control characters and drop other such pairs; inside double quotes write each \\ as \\\\."},
                        "Разом: "},
        SettingsMistake{"NumbersNotNumbers", "[connection]\nconnect_timeout=-5\nread_timeout=abc\n", true, 0,
                        {"talviron.ini: connect_timeout=-5 is out of range (0 to 86400 seconds); 15 is used.",
                         "talviron.ini: read_timeout=abc is not a whole number of seconds; 60 is used."},
                        "Разом: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(CliTest, ARefusedPasswordFromTheEnvironmentSaysSo) {
    const Outcome r = run(target(), "not-the-password");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("EIBInterBaseError: Your user name and password are not defined", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nThe password came from ISC_PASSWORD.\n"), std::string::npos) << r.err;
}

// 0 leaves the wait to the client library; sent to it as it is, it would
// make every connect fail at once.
TEST_F(CliTest, ConnectTimeoutZeroConnects) {
    const auto bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(TALVIRON_EXPORT_BINARY, bin / "talviron-export");
    std::ofstream(bin / "talviron.ini") << "[connection]\nconnect_timeout=0\n";
    const Outcome r = run(target(), tt::sysdbaPassword(), (bin / "talviron-export").string());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
}

// A server that accepts and never answers: the timeout in talviron.ini
// beside the program (1 s) ends the wait, not the default (15 s), let alone
// the client's own three minutes.
TEST_F(CliTest, SilentServerIsGivenUpAfterTheConnectTimeoutOfTheSettings) {
    const tt::SilentServer silent;

    const auto bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(TALVIRON_EXPORT_BINARY, bin / "talviron-export");
    std::ofstream(bin / "talviron.ini") << "[connection]\nconnect_timeout=1\n";
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = run("--host 127.0.0.1 --port " + std::to_string(silent.port()) + " --database /x.fdb",
                          tt::sysdbaPassword(), (bin / "talviron-export").string());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("EIBInterBaseError: The server did not answer within 1 second (connect_timeout in "
                          "talviron.ini).\nconnection rejected by remote interface",
                          0),
              0u)
        << r.err;
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// ID_C of other integer types than the usual INTEGER, with values past 32
// bits and below zero: pupils are told apart by the whole value (1 and
// 2^32 + 1 are two pupils), and none of it fails the export.
TEST_F(CliTest, PupilIdsOfAnyIntegerTypeAndValueExport) {
    struct Case {
        std::string type;
        std::string twice, first, low, high;  // ids; `twice` is in both classes
    };
    bool first = true;
    for (const Case& c : {Case{"BIGINT", "-5000000000", "5000000000", "1", "4294967297"},
                          Case{"SMALLINT", "-32768", "32767", "1", "257"},
                          Case{"INTEGER", "-2147483648", "2147483647", "1", "65537"}}) {
        const auto db = tt::createDatabase(
            "ids-" + c.type,
            "CREATE TABLE CONTACTS (ID_C " + c.type +
                " NOT NULL PRIMARY KEY, FAM VARCHAR(60), NAME VARCHAR(60), OTCH VARCHAR(60), SEX SMALLINT, "
                "ID_C_SEM INTEGER, C_LEAVE SMALLINT DEFAULT 0);\n"
                "CREATE TABLE CLASS (ID_CLASS INTEGER NOT NULL PRIMARY KEY, ID_NUMBER INTEGER, NAME_VIEW VARCHAR(20));\n"
                "CREATE TABLE STUD_CLASS (ID_C " + c.type + ", ID_CLASS INTEGER);\nCOMMIT;\n"
                "INSERT INTO CLASS VALUES (1, 11, '11-А');\nINSERT INTO CLASS VALUES (2, 11, '11-Б');\n"
                "INSERT INTO CONTACTS VALUES (" + c.first + ", 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);\n"
                "INSERT INTO CONTACTS VALUES (" + c.twice + ", 'Гнатюк', 'Іван', 'Олегович', 1, 42, 0);\n"
                "INSERT INTO CONTACTS VALUES (" + c.low + ", 'Коваль', 'Ірина', 'Ярославівна', 2, 42, 0);\n"
                "INSERT INTO CONTACTS VALUES (" + c.high + ", 'Мельник', 'Андрій', 'Сергійович', 1, 42, 0);\n"
                "INSERT INTO STUD_CLASS VALUES (" + c.first + ", 1);\nINSERT INTO STUD_CLASS VALUES (" + c.twice +
                ", 1);\nINSERT INTO STUD_CLASS VALUES (" + c.twice + ", 2);\nINSERT INTO STUD_CLASS VALUES (" +
                c.low + ", 2);\nINSERT INTO STUD_CLASS VALUES (" + c.high + ", 2);\n");
        const Outcome r = run("--host " + quote(tt::serverHost()) + " --database " + quote(db.string()) +
                                  " --series AB",
                              tt::sysdbaPassword());
        EXPECT_EQ(r.exit, 0) << c.type << ": " << r.err;
        EXPECT_EQ(r.out.rfind("Semester: 42\nClass 11А: 2 pupils\nClass 11Б: 3 pupils\nWritten: ", 0), 0u)
            << c.type << ": " << r.out;
        // The same pupils each time, whatever their ids: the file before
        // this one, of the type before, has the same pupils.
        EXPECT_EQ(r.err, "Гнатюк Іван Олегович, клас 11Б: той самий учень (ID_C " + c.twice +
                             ") уже є в списку, у класі 11А\nРазом: Учень у списку двічі — 1\n" +
                             (first ? "" : "Порівняно з попереднім файлом: учні ті самі\n"))
            << c.type;
        first = false;
    }
}

TEST_F(CliTest, PasswordWithAnUnquotedCommaReachesTheServerWhole) {
    // The settings format reads "pa,ss" as a list; the window has always
    // joined it again, and so must the command line. A login of its own,
    // since the server's SYSDBA password holds no comma.
    tt::runSql(school_, "CREATE OR ALTER USER TALVIRON_COMMA PASSWORD 'pa,ss';\n"
                        "GRANT SELECT ON CONTACTS TO TALVIRON_COMMA;\n"
                        "GRANT SELECT ON CLASS TO TALVIRON_COMMA;\n"
                        "GRANT SELECT ON STUD_CLASS TO TALVIRON_COMMA;");
    const auto bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(TALVIRON_EXPORT_BINARY, bin / "talviron-export");
    {
        std::ofstream ini(bin / "talviron.ini");
        ini << "[connection]\ndefault_password=pa,ss\n";
    }
    const Outcome r = run(target() + " --user TALVIRON_COMMA", "", (bin / "talviron-export").string());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
}

// One stray row of a later semester makes it the current one: the grade has
// no pupils there, so a plain export keeps the good file of the day before
// and says why.
TEST_F(CliTest, NoPupilsKeepsThePreviousFileAndNamesTheSemesterThatHasThem) {
    const fs::path stray = tt::createDatabase(
        "cli-stray-semester", std::string(tt::schoolSchema()) + tt::schoolRows() +
                                  "INSERT INTO CONTACTS VALUES (99, 'Випадковий', 'Запис', '', 1, 43, 0);\n");
    {
        std::ofstream previous(dir_ / "11students.json", std::ios::binary);
        previous << "previous";
    }
    const Outcome r = run("--host " + quote(tt::serverHost()) + " --database " + quote(stray.string()) + " --series AB",
                          tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 3);
    EXPECT_EQ(r.err, "У файлі немає жодного учня: паралель 11, семестр 43 (найбільший ID_C_SEM у CONTACTS; записів "
                     "учнів із ним: 1); учні паралелі 11 є в ранішому семестрі 42 (записів: 7)\n"
                     "Разом: Немає жодного учня — 1\n");
    EXPECT_EQ(r.out, "Semester: 43\nNot written: no pupils; the previous file is as it was\n");
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), "previous");
    EXPECT_EQ(tt::filesIn(dir_), std::vector<std::string>{"11students.json"}) << "no temporary file left behind";
}

// The last line of a text, without its line end.
std::string lastLine(const std::string& text) {
    const size_t end = text.size() - (text.empty() || text.back() != '\n' ? 0 : 1);
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// A secretary's week: the school system changes between two exports, and
// the second one says what changed, after the findings, without altering
// its exit status; a check compares without writing.
TEST_F(CliTest, SaysWhatChangedSinceThePreviousFile) {
    const fs::path school = tt::createDatabase("cli-changes", std::string(tt::schoolSchema()) + tt::schoolRows());
    const std::string args = "--host " + quote(tt::serverHost()) + " --database " + quote(school.string()) +
                             " --series AB --first-number 120";
    const Outcome first = run(args, tt::sysdbaPassword());
    EXPECT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(first.err.find("попереднім файлом"), std::string::npos) << "no previous file: " << first.err;

    // Дорош comes back, Вовк leaves, Бондар goes to the other class,
    // Гнатюк's sex is set right.
    tt::runSql(school, "UPDATE CONTACTS SET C_LEAVE = 0 WHERE ID_C = 5;\n"
                       "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 4;\n"
                       "UPDATE STUD_CLASS SET ID_CLASS = 2 WHERE ID_C = 1;\n"
                       "UPDATE CONTACTS SET SEX = 2 WHERE ID_C = 2;");
    const Outcome every = run(args + " --changes", tt::sysdbaPassword());
    EXPECT_EQ(every.exit, 0) << every.err;
    // In the findings' language, the window's own lines, the summary last.
    const std::string changes = "Учнів було 6, тепер 6.\n"
                                "\nДодано (1):\nДорош Петро Іванович, клас 11А\n"
                                "\nВилучено (1):\nВовк Марія Кар’ївна, клас 11Б\n"
                                "\nПерейшли до іншого класу (1):\nБондар Анна Петрівна: клас 11А → 11Б\n"
                                "\nЗмінено (1):\nГнатюк Іван Олегович, клас 11А: стать: чоловіча → жіноча\n"
                                "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
                                "123 → 121: Бондар Анна Петрівна, клас 11Б\n124 → 123: Гнатюк Іван Олегович, клас 11А\n"
                                "\nПорівняно з попереднім файлом: +1, −1, перейшли до іншого класу: 1, змінено: 1\n";
    ASSERT_GE(every.err.size(), changes.size());
    EXPECT_EQ(every.err.substr(every.err.size() - changes.size()), changes) << every.err;
    // After the findings: the last of them is their count by kind.
    EXPECT_NE(every.err.find("Разом: Стать не вказано — 1\n" + changes), std::string::npos) << every.err;
    const std::string written = tt::readFile(dir_ / "11students.json");

    // Without --changes the summary alone; the same export again: nothing.
    tt::runSql(school, "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 9;");
    const Outcome check = run(args + " --check", tt::sysdbaPassword());
    EXPECT_EQ(check.exit, 3) << "the findings decide, as without a previous file";
    EXPECT_EQ(lastLine(check.err), "Порівняно з попереднім файлом: −2") << check.err;
    EXPECT_EQ(check.err.find("Вилучено"), std::string::npos) << check.err;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), written) << "a check writes nothing";

    const Outcome twice[] = {run(args, tt::sysdbaPassword()), run(args, tt::sysdbaPassword())};
    EXPECT_EQ(lastLine(twice[0].err), "Порівняно з попереднім файлом: −2");
    EXPECT_EQ(lastLine(twice[1].err), "Порівняно з попереднім файлом: учні ті самі");
    EXPECT_EQ(twice[1].exit, 0);
}

// The record of who a written file's pupils are goes into the user's data
// folder (XDG_DATA_HOME), never the cache. One that cannot be written is
// said by the export that wrote the file, and the next export says why it
// knows the pupils by names only.
TEST_F(CliTest, TheRecordGoesIntoTheDataFolderAndOneNotWrittenIsSaid) {
    const fs::path data = dir_ / "data", cache = dir_ / "cache", temporary = dir_ / "tmp", blocked = dir_ / "blocked";
    fs::create_directories(temporary);
    std::ofstream(blocked) << "a file where the data folder would be";
    const auto runWith = [&](const fs::path& dataHome, const std::string& args) {
        return runIn("env ISC_PASSWORD=" + quote(tt::sysdbaPassword()) + " HOME=" + quote(dir_.string()) +
                         " XDG_CACHE_HOME=" + quote(cache.string()) + " TMPDIR=" + quote(temporary.string()) +
                         " XDG_DATA_HOME=" + quote(dataHome.string()) + " ",
                     target() + " --first-number 1" + args, tt::sysdbaPassword(), TALVIRON_EXPORT_BINARY);
    };
    const fs::path records = data / "TALVIRON" / "records";
    const Outcome first = runWith(data, "");
    ASSERT_EQ(first.exit, 0) << first.err;
    ASSERT_TRUE(fs::is_directory(records)) << "no record under XDG_DATA_HOME";
    EXPECT_EQ(tt::filesIn(records).size(), 1u);
    EXPECT_FALSE(fs::exists(cache)) << "nothing in the cache folder";
    EXPECT_EQ(first.err.find("зберегти не вдалося"), std::string::npos) << first.err;

    tt::runSql(school_, "UPDATE CONTACTS SET C_LEAVE = 0 WHERE ID_C = 5;");
    const Outcome refused = runWith(blocked / "share", "");
    EXPECT_EQ(refused.exit, 0) << "the file is written all the same: " << refused.err;
    EXPECT_EQ(lastLine(refused.err), "Файл записано, але запис про його учнів зберегти не вдалося (папка «" +
                                         (blocked / "share" / "TALVIRON" / "records").string() +
                                         "»): наступне порівняння з цим файлом упізнає учнів лише за іменами.")
        << refused.err;

    tt::runSql(school_, "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 5;");
    const Outcome next = runWith(data, " --changes");
    EXPECT_EQ(next.exit, 0) << next.err;
    EXPECT_NE(next.err.find("\nУчнів упізнано за іменами: коли цей файл записували, запис про його учнів зберегти не "
                            "вдалося.\n"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(lastLine(next.err), "Порівняно з попереднім файлом: −1") << next.err;
    const Outcome byIds = runWith(data, " --changes");
    EXPECT_EQ(byIds.err.find("Учнів упізнано за іменами"), std::string::npos) << byIds.err;
    EXPECT_EQ(lastLine(byIds.err), "Порівняно з попереднім файлом: учні ті самі") << byIds.err;
}

struct Unreadable {
    std::string name;
    std::function<void(const fs::path& file)> make;
    std::string said;  // the summary line
    friend void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }
};

class CliUnreadablePrevious : public CliTest, public ::testing::WithParamInterface<Unreadable> {};

// Whatever lies under the file's name, the export is written as ever; the
// comparison only says it could not compare.
TEST_P(CliUnreadablePrevious, NeverStopsTheWrite) {
    const Unreadable& c = GetParam();
    c.make(dir_ / "11students.json");
    const Outcome r = run(target() + " --changes", tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(lastLine(r.err), "Попередній файл не порівняно: " + c.said) << r.err;
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
    EXPECT_EQ(tt::filesIn(dir_), std::vector<std::string>{"11students.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUnreadablePrevious,
    ::testing::Values(
        Unreadable{"NotJson", [](const fs::path& f) { std::ofstream(f) << "previous"; }, "він пошкоджений або обірваний (не JSON, байт 1)."},
        Unreadable{"Empty", [](const fs::path& f) { std::ofstream{f}; }, "він порожній."},
        Unreadable{"AnotherFormat", [](const fs::path& f) { std::ofstream(f) << R"({"11А":{"1":{"name":"Анна"}}})"; },
                   "це не файл експорту учнів (JSON іншої будови, байт 14)."},
        // Sparse: no room taken, yet larger than a grade's file ever is.
        Unreadable{"TooLarge",
                   [](const fs::path& f) {
                       std::ofstream{f};
                       fs::resize_file(f, 300u * 1024 * 1024);
                   },
                   "він завеликий для файлу експорту."}),
    [](const auto& info) { return info.param.name; });

// What may lie under the export file's name, itself or behind a symbolic
// link: only a plain file is replaced (or, behind a link, written through).
// Anything else is refused before the server is asked for anything, and it
// stays exactly as it was: a link to a device must not turn the device into
// a file. A check names it in a line of its own, and its status stays the
// findings'.
struct UnderTheName {
    std::string name;
    std::function<void(const fs::path& at)> make;
    std::string is;  // what the refusal calls it; empty: written
    std::function<void(const fs::path& at)> unchanged;
    friend void PrintTo(const UnderTheName& u, std::ostream* os) { *os << u.name; }
};

fs::file_type typeAt(const fs::path& at) {
    return fs::symlink_status(at).type();
}

const UnderTheName underTheName[] = {
    // A char device 1,5 is what /dev/zero is, made in the test's own folder.
    {"Device",
     [](const fs::path& at) {
         ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0) << "as root only";
         ASSERT_EQ(chmod(at.c_str(), 0666), 0);
     },
     "a character device",
     [](const fs::path& at) {
         struct stat status {};
         ASSERT_EQ(lstat(at.c_str(), &status), 0);
         EXPECT_TRUE(S_ISCHR(status.st_mode));
         EXPECT_EQ(status.st_rdev, makedev(1, 5));
         EXPECT_EQ(status.st_mode & 07777, 0666u);
     }},
    {"Fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, "a named pipe (FIFO)",
     [](const fs::path& at) { EXPECT_EQ(typeAt(at), fs::file_type::fifo); }},
    {"Folder",
     [](const fs::path& at) {
         fs::create_directory(at);
         std::ofstream(at / "keep") << "kept";
     },
     "a folder",
     [](const fs::path& at) {
         EXPECT_EQ(typeAt(at), fs::file_type::directory);
         EXPECT_EQ(tt::filesIn(at), std::vector<std::string>{"keep"});
         EXPECT_EQ(tt::readFile(at / "keep"), "kept");
     }},
    {"PlainFile", [](const fs::path& at) { std::ofstream(at) << "previous"; }, "",
     [](const fs::path& at) {
         EXPECT_EQ(typeAt(at), fs::file_type::regular);
         EXPECT_EQ(tt::readFile(at), tt::grade11Json(0, ""));
     }},
};

class CliUnderTheName : public CliTest, public ::testing::WithParamInterface<std::tuple<UnderTheName, bool>> {};

TEST_P(CliUnderTheName, OnlyAPlainFileIsReplaced) {
    const auto& [c, linked] = GetParam();
    if (c.name == "Device" && geteuid() != 0)
        GTEST_SKIP() << "only root makes a device";
    const fs::path name = dir_ / "11students.json";
    const fs::path thing = linked ? dir_ / "things" / "fz" : name;
    if (linked) {
        fs::create_directory(dir_ / "things");
        fs::create_symlink(thing, name);
    }
    c.make(thing);
    if (::testing::Test::HasFatalFailure())
        return;

    const Outcome r = run(target(), tt::sysdbaPassword());
    const std::string refusal =
        "Cannot write \"" + name.string() + "\": The export file " + name.string() + " is " +
        (linked ? "a link to " + c.is + " (" + thing.string() + "), not to a plain file: remove the link, or export to "
                                                                "another folder"
                : c.is + ", not a plain file: remove or rename it, or export to another folder") +
        "\n";
    if (c.is.empty()) {
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err.find("Cannot write"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(r.out, "") << "refused before anything was read";
    }
    c.unchanged(thing);
    if (linked) {
        EXPECT_EQ(fs::read_symlink(name), thing);
    }
    EXPECT_EQ(tt::filesIn(dir_), (linked ? std::vector<std::string>{"11students.json", "things"}
                                         : std::vector<std::string>{"11students.json"}));

    const Outcome check = run(target() + " --check", tt::sysdbaPassword());
    EXPECT_EQ(check.exit, 3) << "the findings decide: " << check.err;
    const size_t at = check.err.find("Cannot write");
    if (c.is.empty()) {
        EXPECT_EQ(at, std::string::npos) << check.err;
    } else {
        ASSERT_NE(at, std::string::npos) << check.err;
        EXPECT_EQ(check.err.substr(at, refusal.size()), refusal) << check.err;
        EXPECT_TRUE(at == 0 || check.err[at - 1] == '\n') << check.err;
        EXPECT_EQ(lastLine(check.err), "Попередній файл не порівняно: під цією назвою не звичайний файл.") << check.err;
    }
    c.unchanged(thing);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliUnderTheName, ::testing::Combine(::testing::ValuesIn(underTheName), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + (std::get<1>(info.param) ? "BehindALink" : "");
                         });

TEST_F(CliTest, PreviousFileWithoutReadPermissionIsReplacedAllTheSame) {
    // Root reads a file whatever its permissions say: as root the program
    // runs as nobody, in a folder that lets anyone write.
    std::string asUser;
    if (geteuid() == 0) {
        fs::permissions(dir_, fs::perms::all);
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const fs::path file = dir_ / "11students.json";
    std::ofstream(file) << "{}";
    fs::permissions(file, fs::perms::owner_write);
    // A data folder of that user's own, for the record of the file.
    const Outcome r = runIn(asUser + "env ISC_PASSWORD=" + quote(tt::sysdbaPassword()) +
                                " XDG_DATA_HOME=" + quote((dir_ / "data").string()) + " ",
                            target(), tt::sysdbaPassword(), TALVIRON_EXPORT_BINARY);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(lastLine(r.err), "Попередній файл не порівняно: його не вдалося прочитати (Permission denied).") << r.err;
    EXPECT_EQ(tt::readFile(file), tt::grade11Json(0, ""));
}

struct Failure {
    std::string name;
    std::string args;  // appended after the connection options
    bool wrongPassword;
    std::string errStart;
    friend void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }
};

class CliFailureTest : public CliTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CliFailureTest, ExitsOneWithTheWindowsMessage) {
    const auto& c = GetParam();
    const Outcome r = run(target() + " " + c.args, c.wrongPassword ? "wrong-pass-word" : tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "11students.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailureTest,
    ::testing::Values(Failure{"WrongPassword", "", true, "EIBInterBaseError: Your user name and password"},
                      Failure{"BadFirstNumber", "--first-number 12a", false, "\"12a\" is an invalid integer\n"},
                      Failure{"GradeNotANumber", "--grade 'x'", false,
                              "The grade \"x\" has characters other than the digits 0 to 9. Type the grade"},
                      Failure{"GradeWithALetter", "--grade '11-А'", false,
                              "The grade \"11-А\" has characters other than the digits 0 to 9. Type the grade"},
                      Failure{"PathInGrade", "--grade ../11", false, "The grade \"../11\""},
                      Failure{"GradeWithBlank", "--grade '11 '", false,
                              "The grade \"11 \" has blanks before or after it. Type the grade"}),
    [](const auto& info) { return info.param.name; });

struct Usage {
    std::string name;
    std::string args;
    int exit;
    std::string inOut;
    std::string inErr;
    friend void PrintTo(const Usage& u, std::ostream* os) { *os << u.name; }
};

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<Usage> {};

TEST_P(CliUsageTest, Answers) {
    const auto& c = GetParam();
    const Outcome r = run(c.args, tt::sysdbaPassword());
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTest,
    ::testing::Values(Usage{"Help", "--help", 0, "--first-number", ""},
                      Usage{"HelpTellsTheCheck", "--help", 0, "--check", ""},
                      Usage{"HelpTellsStrict", "--help", 0, "--strict", ""},
                      Usage{"HelpTellsChanges", "--help", 0, "--changes", ""},
                      Usage{"HelpTellsExitThree", "--help", 0, "\n  3    findings with --check or --strict, or no pupils at all", ""},
                      Usage{"HelpTellsNoPupilsKeepsTheFile", "--help", 0, "never one without pupils", ""},
                      Usage{"Version", "--version", 0, "talviron-export 1.0.0", ""},
                      Usage{"NoDatabase", "--grade 11", 2, "", "Missing --database."},
                      Usage{"EmptyDatabase", "--database ''", 2, "", "--database is empty"},
                      Usage{"UnknownOption", "--database x --pasword y", 2, "", "Unknown option"},
                      Usage{"StrayArgument", "--database x extra", 2, "", "Unexpected argument: extra"},
                      Usage{"HelpListsExitCodes", "--help", 0, "\n  143  stopped by SIGTERM\n", ""},
                      Usage{"HelpAll", "--help-all", 0, "Exit codes:", ""},
                      Usage{"WindowsHelp", "'/?'", 0, "Exit codes:", ""},
                      Usage{"WindowsHelpAmongOthers", "--database x '/?'", 0, "--first-number", ""},
                      Usage{"PortInHost", "--database x --host 127.0.0.1:3092", 2, "",
                            "--host \"127.0.0.1:3092\": give the port with --port (or as host/port)"},
                      Usage{"PortTwice", "--database x --host 127.0.0.1/3050 --port 3092", 2, "",
                            "names a port already"},
                      Usage{"NotAPort", "--database x --port 70000", 2, "", "--port \"70000\" is not a port number"}),
    [](const auto& info) { return info.param.name; });

// The counts per kind that close the findings of the sample's grade 8.
std::string grade8Counts(bool seriesGiven) {
    return std::string(seriesGiven ? "" : "Разом: Серію не вказано — 1\n") +
           "Разом: Класи, що різняться лише схожими літерами чи пробілами — 1\n"
           "Разом: Латинські й кириличні літери в одному слові — 3\n"
           "Разом: Учень у списку двічі — 1\n"
           "Разом: Учні без назви класу, не включені до файлу — 1\n"
           "Разом: Порожнє прізвище чи ім’я — 2\n"
           "Разом: Зайві пробіли — 2\n"
           "Разом: Недруковані символи — 1\n"
           "Разом: Стать не вказано — 2\n"
           "Разом: Невідомий код статі — 1\n";
}

// The sample school's grade 8 shows every finding; its grade 10 none, with a
// series given; grade 7 has no class at all.
class CliSampleTest : public CliTest {
protected:
    static void SetUpTestSuite() { sample_ = tt::sampleSchool("cli-sample"); }
    std::string sample() const {
        return "--host " + quote(tt::serverHost()) + " --database " + quote(sample_.string());
    }
    std::vector<std::string> files() const { return tt::filesIn(dir_); }
    static inline fs::path sample_;
};

TEST_F(CliSampleTest, PlainExportWritesTheFileAsItIsAndListsTheFindings) {
    const Outcome r = run(sample() + " --grade 8", tt::sysdbaPassword());
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, tt::lines(tt::sampleGrade8Findings()) + grade8Counts(false));
    EXPECT_EQ(r.out.rfind("Semester: 42\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Written: " + (dir_ / "8students.json").string() + " (13 pupils)"), std::string::npos)
        << "the file in full: " << r.out;
    // The check only reports: the file carries the Latin e as the database has it.
    EXPECT_NE(tt::readFile(dir_ / "8students.json").find("\"prizv\":\"Шевчeнко\""), std::string::npos);
}

TEST_F(CliSampleTest, CheckReadsAndChecksButWritesNothing) {
    const Outcome dirty = run(sample() + " --grade 8 --check", tt::sysdbaPassword());
    EXPECT_EQ(dirty.exit, 3);
    EXPECT_EQ(dirty.err, tt::lines(tt::sampleGrade8Findings()) + grade8Counts(false));
    EXPECT_EQ(dirty.out.rfind("Semester: 42\n", 0), 0u) << dirty.out;

    const Outcome clean = run(sample() + " --grade 10 --series ВА --check", tt::sysdbaPassword());
    EXPECT_EQ(clean.exit, 0);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.out, "Semester: 42\nClass 10А: 1 pupil\nChecked: 0 findings, no file written\n");

    const Outcome none = run(sample() + " --grade 7 --series ВА --check", tt::sysdbaPassword());
    EXPECT_EQ(none.exit, 3);
    EXPECT_EQ(none.err, "У файлі немає жодного учня: паралель 7, семестр 42 (найбільший ID_C_SEM у CONTACTS; записів "
                        "учнів із ним: 42)\nРазом: Немає жодного учня — 1\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(CliSampleTest, StrictWritesOnlyWhenCleanAndKeepsThePreviousFile) {
    {
        std::ofstream previous(dir_ / "8students.json", std::ios::binary);
        previous << "previous";
    }
    const Outcome dirty = run(sample() + " --grade 8 --strict --series ВА", tt::sysdbaPassword());
    EXPECT_EQ(dirty.exit, 3);
    auto expected = tt::sampleGrade8Findings();
    expected.erase(expected.begin());  // the series is given
    // What the file would have changed is told all the same.
    EXPECT_EQ(dirty.err, tt::lines(expected) + grade8Counts(true) +
                             "Попередній файл не порівняно: він пошкоджений або обірваний (не JSON, байт 1).\n");
    EXPECT_NE(dirty.out.find("Not written: 14 findings"), std::string::npos) << dirty.out;
    EXPECT_EQ(tt::readFile(dir_ / "8students.json"), "previous");
    EXPECT_EQ(files(), std::vector<std::string>{"8students.json"}) << "no temporary file left behind";

    const Outcome clean = run(sample() + " --grade 10 --strict --series ВА", tt::sysdbaPassword());
    EXPECT_EQ(clean.exit, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    EXPECT_NE(tt::readFile(dir_ / "10students.json").find("Кириленко"), std::string::npos);
}

// A school without a series says so with --series "": the empty series is
// no finding, so --strict writes a clean grade. Without --series, the empty
// series may be an oversight and is still named.
TEST_F(CliSampleTest, AnEmptySeriesGivenOnPurposeIsNoFinding) {
    const Outcome meant = run(sample() + " --grade 10 --strict --series ''", tt::sysdbaPassword());
    EXPECT_EQ(meant.exit, 0) << meant.err;
    EXPECT_EQ(meant.err, "");
    EXPECT_NE(tt::readFile(dir_ / "10students.json").find("\"seriya\":\"\""), std::string::npos);

    fs::remove(dir_ / "10students.json");
    const Outcome left = run(sample() + " --grade 10 --strict", tt::sysdbaPassword());
    EXPECT_EQ(left.exit, 3);
    EXPECT_EQ(left.err, "Серію додатка до свідоцтва не вказано: у файлі вона порожня\nРазом: Серію не вказано — 1\n");
    EXPECT_FALSE(fs::exists(dir_ / "10students.json"));

    const Outcome blank = run(sample() + " --grade 10 --strict --series ' '", tt::sysdbaPassword());
    EXPECT_EQ(blank.exit, 3) << "blanks are no series given on purpose";
}
