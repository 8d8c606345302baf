/*
 * Exercises the pupil roster export end to end: it creates real databases, runs the export through
 * its command object and compares the JSON files on disk with expected text. Most tests share one
 * school database through a static path and get an output folder of their own, so a test that
 * changes rows has to create its own database first. Control goes from the inputs (folder, grade,
 * first number, series) into the command's run, and the checks then look at the returned result,
 * the fields the command keeps, the transaction state and the folder. Two tests step outside that
 * path: one calls the roster loader directly to check sorting, the other opens its own sessions to
 * compare text decoding across character sets.
 */
#include "support/export_window.h"
#include "support/school_fixture.h"

#include "failure/Failure.h"
#include "export/RosterExport.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>

using namespace talviron;
using namespace talviron::exporter;
namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

class RosterExportTest : public ::testing::Test {
protected:
    // GoogleTest calls this once per suite, not per test, so the database is shared and the tests
    // using it must only read. The derived parameterized suite inherits it and therefore creates
    // the database again for itself.
    static void SetUpTestSuite() {
        school_ = tt::createDatabase("school", std::string(tt::schoolSchema()) + tt::schoolRows());
    }
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterized test's name contains a slash, such as
        // "OnlyAPositiveFirstNumberNumbers/0", which makes this a nested folder. That is why SetUp
        // creates the whole path and not just the last level.
        out_ = tt::scratchFolder() / (std::string("out-") + info->name());
        // Clearing has to come before creating: a file left by an earlier run would break the
        // exact folder listings and could pass for fresh output.
        fs::remove_all(out_);
        fs::create_directories(out_);
    }
    ExportInputs inputs(const std::string& grade, const std::string& first, const std::string& seriya = "") {
        return tt::inputs(out_, grade, first, seriya);
    }
    // Files in the output folder, to prove nothing else was left there.
    std::vector<std::string> files() const { return tt::filesIn(out_); }
    static inline fs::path school_;
    fs::path out_;
};

}  // namespace

// Numbers start at 120 and six pupils are written, so they run from 120 to 125 and the command's
// field ends at 126, the next free number. The pupil who is left out uses up no number.
TEST_F(RosterExportTest, Grade11WithNumbersPutsEveryPupilUnderTheirOwnClass) {
    tt::ExportWindow w(school_);
    int semesterReads = 0;
    // The second argument holds two callbacks. Only the first is set here, to count its calls; the
    // other stays empty.
    const auto result = w.command.run(inputs("11", "120", "AB"), {[&] { ++semesterReads; }, {}});
    EXPECT_EQ(semesterReads, 1);
    EXPECT_EQ(w.command.CurrentSemester, 42);
    EXPECT_TRUE(w.command.NumberingOn);
    EXPECT_EQ(w.command.FirstRegNumber, 126);
    EXPECT_EQ(result.leftOut, 1u) << "the pupil of the class without a name";
    EXPECT_EQ(result.pupilsWritten, 6u);
    // A vector of pairs makes the order of the classes part of the check, not just their sizes:
    // 11Б has to come before 11А.
    EXPECT_EQ(result.classes, (std::vector<std::pair<std::string, size_t>>{{"11Б", 3}, {"11А", 3}}));
    EXPECT_EQ(tt::readFile(out_ / "11students.json"), tt::grade11Json(120, "AB"));
    EXPECT_EQ(files(), std::vector<std::string>{"11students.json"});
    EXPECT_FALSE(w.IBXdb.inTransaction()) << "the export ends its transaction";
}

// Both exports go through one window, so this also shows that nothing from the grade 11 run leaks
// into the grade 9 file. The grade 11 text is kept in memory to be compared after the second run.
TEST_F(RosterExportTest, Grade9JoinsTwoSpellingsOfOneClassAndLeavesGrade11Alone) {
    tt::ExportWindow w(school_);
    w.command.run(inputs("11", "0"));
    const std::string grade11 = tt::readFile(out_ / "11students.json");
    w.command.run(inputs("9", "0", ""));
    EXPECT_EQ(tt::readFile(out_ / "9students.json"), tt::grade9Json(""));
    EXPECT_EQ(tt::readFile(out_ / "11students.json"), grade11);
}

struct NumberingCase {
    std::string first;
    std::int32_t number;  // the first pupil's number; 0: no numbering
    // GoogleTest finds this function by name and prints the case with it when a test fails. The
    // brackets make a leading space visible: " 12" shows as [ 12].
    friend void PrintTo(const NumberingCase& c, std::ostream* os) { *os << "[" << c.first << "]"; }
};

class NumberingTest : public RosterExportTest, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberingTest, OnlyAPositiveFirstNumberNumbers) {
    tt::ExportWindow w(school_);
    w.command.run(inputs("11", GetParam().first, "ВА"));
    EXPECT_EQ(w.command.NumberingOn, GetParam().number > 0);
    EXPECT_EQ(tt::readFile(out_ / "11students.json"), tt::grade11Json(GetParam().number, "ВА"));
}

// Zero and a negative number both turn numbering off. The text is read leniently: the blank in "
// 12" is skipped, and the dollar sign marks hexadecimal, so "$10" starts at 1 * 16 + 0 = 16.
INSTANTIATE_TEST_SUITE_P(Cases, NumberingTest,
                         ::testing::Values(NumberingCase{"0", 0}, NumberingCase{"-3", 0}, NumberingCase{"12", 12},
                                           NumberingCase{" 12", 12}, NumberingCase{"$10", 16}));

TEST_F(RosterExportTest, SecondExportSeesNewDataAndReplacesTheWholeFile) {
    // A separate database, because the rows are updated below and the shared one must stay as it
    // was for the other tests.
    const auto db = tt::createDatabase("shrinking", std::string(tt::schoolSchema()) + tt::schoolRows());
    tt::ExportWindow w(db);
    w.command.run(inputs("11", "0"));
    const auto first = tt::readFile(out_ / "11students.json");
    // Another program moves two pupils out of the school meanwhile.
    tt::runSql(db, "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C IN (1, 9);");
    const auto result = w.command.run(inputs("11", "0"));
    // Two pupils leave but the count drops from 6 to 3, since the pupil with ID 9 is listed twice
    // and takes both entries along.
    EXPECT_EQ(result.pupilsWritten, 3u);
    const auto second = tt::readFile(out_ / "11students.json");
    EXPECT_LT(second.size(), first.size());
    // The whole text is compared because the new file is shorter than the old one: writing over
    // the old file without truncating it would leave a tail of old bytes. The pupils who remain
    // are also renumbered from "1" within each class.
    EXPECT_EQ(second, "{\"11Б\":{\"1\":" + tt::pupilJson("Андрієнко", "Олег", "Ігорович", "2", "", "") +
                          ",\"2\":" + tt::pupilJson("Вовк", "Марія", "Кар’ївна", "2", "", "") +
                          "},\"11А\":{\"1\":" + tt::pupilJson("Гнатюк", "Іван", "Олегович", "1", "", "") + "}}");
}

TEST_F(RosterExportTest, FailedExportKeepsThePreviousFileAndLeavesNoTemporaryFile) {
    tt::ExportWindow w(school_);
    w.command.run(inputs("11", "1"));
    const auto good = tt::readFile(out_ / "11students.json");

    // Numbering that would pass the largest 32-bit number is refused whole.
    Error e = tt::thrown([&] { w.command.run(inputs("11", "2147483645")); });
    EXPECT_NE(std::string(e.what()).find("2147483645"), std::string::npos) << e.what();
    // Six pupils would need 2147483645 to 2147483650, and the fourth already passes 2147483647.
    // The field keeps the starting value instead of moving on as it does after a successful
    // export.
    EXPECT_EQ(w.command.FirstRegNumber, 2147483645);
    EXPECT_EQ(tt::readFile(out_ / "11students.json"), good);
    EXPECT_EQ(files(), std::vector<std::string>{"11students.json"});

    // A grade that is no plain number is refused before anything is read.
    e = tt::thrown([&] { w.command.run(inputs("11' OR '1'='1", "1")); });
    EXPECT_EQ(e.kind(), kind::ConvertError);
    // A reverse search limited to position 0 can only match at the start, so this checks that the
    // message begins with the text.
    EXPECT_EQ(std::string(e.what()).rfind("The grade \"11' OR '1'='1\" has characters other", 0), 0u) << e.what();
    EXPECT_EQ(files(), std::vector<std::string>{"11students.json"});

    // And the window goes on working afterwards.
    w.command.run(inputs("11", "1"));
    // The same bytes as the first export show that numbering starts again from the input, not from
    // where the earlier run or the refused ones left the field.
    EXPECT_EQ(tt::readFile(out_ / "11students.json"), good);
}

TEST_F(RosterExportTest, EmptySchoolGivesAnEmptyDocument) {
    const auto empty = tt::createDatabase("empty", tt::schoolSchema());
    tt::ExportWindow w(empty);
    // Set to a value that is neither the expected 0 nor the school's 42, so that the check below
    // proves the run overwrote it.
    w.command.CurrentSemester = 7;
    const auto result = w.command.run(inputs("11", "5"));
    EXPECT_EQ(w.command.CurrentSemester, 0);
    EXPECT_EQ(result.pupilsWritten, 0u);
    EXPECT_EQ(tt::readFile(out_ / "11students.json"), "{}");
}

// Path-like grades, and grades the server would read as 11 but whose file
// would be another one ("11 students.json"), beside a stale 11students.json.
TEST_F(RosterExportTest, GradesThatNameAnotherFileAreRefusedBeforeAnythingIsRead) {
    tt::ExportWindow w(school_);
    for (const std::string grade :
         {"../11", "11/..", "a\\b", "C:11", "NUL.", "11 ", " 11", "+11", "011", "11.", "11.0"}) {
        int semesterReads = 0;
        const Error e = tt::thrown([&] { w.command.run(inputs(grade, "0"), {[&] { ++semesterReads; }, {}}); });
        // The message must quote the grade exactly as given. With the quotation marks in the
        // search, "11 " and " 11" cannot pass as a plain 11.
        EXPECT_NE(std::string(e.what()).find("\"" + grade + "\""), std::string::npos) << e.what();
        EXPECT_EQ(semesterReads, 0) << grade;
        EXPECT_FALSE(w.IBXdb.inTransaction()) << grade << ": no transaction was started";
    }
    EXPECT_TRUE(files().empty());
    // Joined to the output folder, "../11" would name this file one level up, where the folder
    // listing above would not see it.
    EXPECT_FALSE(fs::exists(out_.parent_path() / "11students.json"));
}

TEST_F(RosterExportTest, TheCheckSeesTheRowsAsTheExportReadsThem) {
    tt::ExportWindow w(school_);
    const auto result = w.command.run(inputs("11", "0", "AB"));
    EXPECT_EQ(result.semester, 42);
    EXPECT_EQ(result.file, out_ / "11students.json");
    std::vector<FindingKind> kinds;
    for (const auto& f : result.findings)
        kinds.push_back(f.kind);
    // Pupils 3 and 4 have sex 0 and give the two middle findings; the second row of pupil 9 gives
    // the last one.
    EXPECT_EQ(kinds, (std::vector<FindingKind>{FindingKind::NoClassName, FindingKind::SexNotRecorded,
                                               FindingKind::SexNotRecorded, FindingKind::ListedAgain}));
    // ID_C and SEX as the database holds them (NULL reads as 0), beside the
    // "2" the file gets for both of the unrecorded ones.
    std::vector<std::int32_t> ids, sexes;
    for (const auto& row : w.command.Students()) {
        ids.push_back(row.Id);
        sexes.push_back(row.SexValue);
    }
    // Seven rows for six written pupils: the row that is left out of the file is still in the
    // table, and pupil 9 appears once for each listing.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 3, 4, 9, 1, 2, 9}));
    EXPECT_EQ(sexes, (std::vector<std::int32_t>{1, 0, 0, 1, 2, 1, 1}));
}

TEST_F(RosterExportTest, CheckOnlyAndStrictWithFindingsLeaveThePreviousFile) {
    tt::ExportWindow w(school_);
    {
        // The inner block closes the stream, so the text is on disk before the export runs. Its
        // content is not JSON, so any write by the export would show.
        std::ofstream previous(out_ / "11students.json", std::ios::binary);
        previous << "previous";
    }
    for (const WriteMode mode : {WriteMode::CheckOnly, WriteMode::OnlyWhenClean}) {
        ExportInputs in = inputs("11", "5", "AB");
        in.mode = mode;
        const auto result = w.command.run(in);
        EXPECT_EQ(result.findings.size(), 4u);
        // An empty path is how the result says that no file was written, while the counts are
        // still filled in.
        EXPECT_TRUE(result.file.empty());
        EXPECT_EQ(result.pupilsWritten, 6u) << "what the file would hold";
        EXPECT_EQ(tt::readFile(out_ / "11students.json"), "previous");
        EXPECT_EQ(files(), std::vector<std::string>{"11students.json"});
    }

    // Grade 9 of the school is clean: strict writes it, a check still does not.
    ExportInputs in = inputs("9", "0", "AB");
    in.mode = WriteMode::CheckOnly;
    EXPECT_TRUE(w.command.run(in).findings.empty());
    EXPECT_FALSE(fs::exists(out_ / "9students.json"));
    in.mode = WriteMode::OnlyWhenClean;
    EXPECT_EQ(w.command.run(in).file, out_ / "9students.json");
    EXPECT_EQ(tt::readFile(out_ / "9students.json"), tt::grade9Json("AB"));

    // A check refuses a grade that makes no file name, as the export would.
    const Error e = tt::thrown([&] {
        in = inputs("../11", "0", "AB");
        in.mode = WriteMode::CheckOnly;
        w.command.run(in);
    });
    EXPECT_NE(std::string(e.what()).find("../11"), std::string::npos) << e.what();
}

// Pupils of one class who share a surname come by first name, then by
// patronymic. Inserted in neither order, and with the patronymics in the
// opposite order to the first names, so that losing either key shows.
TEST_F(RosterExportTest, NamesakesComeByFirstNameThenPatronymic) {
    // Sorting by patronymic alone, or leaving the rows as inserted, would put Олег first. Sorting
    // by first name alone would leave the order of the two named Анна open.
    const auto db = tt::createDatabase("namesakes", std::string(tt::schoolSchema()) + R"(
INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CONTACTS VALUES (1, 'Бондар', 'Олег', 'Андрійович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (3, 'Бондар', 'Анна', 'Віталіївна', 2, 42, 0);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (2, 1);
INSERT INTO STUD_CLASS VALUES (3, 1);
)");
    tt::ExportWindow w(db);
    // The loader is called without the export command, so the test opens the read snapshot itself
    // and passes the semester, 42, that the command would otherwise look up.
    db::ReadSnapshot snapshot(w.IBXdb);
    std::vector<std::string> order;
    StudentTable table;
    LoadRoster(snapshot, Grade::parse("11"), 42, table);
    for (const StudentRow& row : table)
        order.push_back(row.Name + " " + row.Otch);
    EXPECT_EQ(order, (std::vector<std::string>{"Анна Віталіївна", "Анна Петрівна", "Олег Андрійович"}));
}

// The program reads text as the database stores it and decodes it itself;
// a connection that asks the server for UTF8 has the server do it. The
// file must not tell the two apart, byte for byte, in a school database of
// each character set: Windows-1251 (with 0x98, which it leaves undefined),
// NONE (Windows-1251 bytes in one name, UTF-8 in another) and UTF8 (letters
// Windows-1251 lacks).
TEST(TextAsStored, TheFileIsTheSameAsWhenTheServerConvertsEveryText) {
    struct School {
        const char* charset;
        std::string rows;
    };
    const std::string classes = "INSERT INTO CLASS VALUES (1, 11, '11-А');\nINSERT INTO CLASS VALUES (2, 11, '11 Б');\n"
                                "INSERT INTO STUD_CLASS VALUES (1, 1);\nINSERT INTO STUD_CLASS VALUES (2, 2);\n"
                                "INSERT INTO STUD_CLASS VALUES (3, 2);\n";
    // The cast to NONE hands the server the six bytes as they are, which is how the undefined 0x98
    // gets into a Windows-1251 column.
    const School schools[] = {
        {"WIN1251", classes + R"(
INSERT INTO CONTACTS VALUES (1, 'Кар"як Ґудзь', CAST(x'AFE6E0EA98B9' AS VARCHAR(6) CHARACTER SET NONE), 'Євгенович', 1,
  42, 0);
INSERT INTO CONTACTS VALUES (2, 'Бондар', 'Анна', 'Петрівна', 0, 42, 0);
INSERT INTO CONTACTS VALUES (3, 'О’Ніл', 'Ірина', '', 2, 42, 0);
)"},
        {"NONE", classes + R"(
INSERT INTO CONTACTS VALUES (1, x'CFE5F2F0E5EDEAEE', x'B2E2E0ED', x'CEEBE5E3EEE2E8F7', 1, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (3, x'C0EDE4F0B3E9', x'D0AFD0BD98', '', 2, 42, 0);
)"},
        {"UTF8", classes + R"(
INSERT INTO CONTACTS VALUES (1, 'Müller 😀', '𝔘𝔫𝔦', 'Ґ"Ї', 1, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (3, 'Łukasz', 'Ñandú', 'ﬁ', 2, 42, 0);
)"},
    };
    for (const School& school : schools) {
        SCOPED_TRACE(school.charset);
        const auto db = tt::createDatabase(std::string("as-stored-") + school.charset,
                                           std::string(tt::schoolSchema()) + school.rows, school.charset);
        std::string files[2];
        // The first pass keeps the login's own character set, the second asks for utf8. Each has
        // its own session and folder, so neither can pick up the other's file.
        for (int converted = 0; converted < 2; ++converted) {
            db::Session session;
            db::Login login = tt::sysdbaLogin(db);
            if (converted)
                login.charset = "utf8";
            session.open(login);
            const fs::path out = tt::scratchFolder() / (std::string("as-stored-") + school.charset) /
                                 (converted ? "converted" : "stored");
            fs::remove_all(out);
            fs::create_directories(out);
            RosterExport command(session);
            const auto result = command.run(tt::inputs(out, "11", "7", "АБ"));
            EXPECT_EQ(result.pupilsWritten, 3u);
            files[converted] = tt::readFile(out / "11students.json");
        }
        EXPECT_EQ(files[0], files[1]);
        // Two files that are equally wrong would pass the comparison above, so a name known to be
        // in the rows has to appear in readable form. The comparison goes through std::string
        // because comparing two char pointers would compare addresses.
        EXPECT_NE(files[0].find(school.charset == std::string("UTF8") ? "Müller 😀" : "Бондар"), std::string::npos)
            << files[0];
        if (school.charset == std::string("WIN1251")) {
            EXPECT_NE(files[0].find("Їжак\\u0000№"), std::string::npos) << "0x98 as the server makes it";
        }
    }
}
