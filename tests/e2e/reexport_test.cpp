// An export made again after the school database changed, through the real
// server: the comparison with the file it replaces must tell what happened
// in the database, pupil by pupil. Each case runs the second export twice
// on the same state of the database: once beside the record the first
// export kept of its file, once on a copy of that file no record describes
// (as a file from another PC).

#include "support/export_window.h"

#include "export/RosterExport.h"
#include "export/texts/ChangeTexts.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

using namespace talviron;
using namespace talviron::exporter;
namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

using KnownBy = ExportChanges::KnownBy;

// Grade 11 in two classes, grade 9 in one; semester 42. In the roster's
// order: 11-А Бондаренко, Гнатюк, Коваль, Мельник, Олійник; 11-Б Андрієнко,
// Вовк, Литвин, Ткач; 9-А Дорош, Остапчук, Павленко, Шевчук.
const char* const schoolRows = R"(
INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CLASS VALUES (2, 11, '11-Б');
INSERT INTO CLASS VALUES (3, 9, '9-А');
INSERT INTO CONTACTS VALUES (1, 'Бондаренко', 'Анна', 'Вікторівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Гнатюк', 'Іван', 'Олегович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (3, 'Коваль', 'Ірина', 'Ярославівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (4, 'Мельник', 'Андрій', 'Сергійович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (5, 'Олійник', 'Олена', 'Петрівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (6, 'Андрієнко', 'Олег', 'Ігорович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (7, 'Вовк', 'Марія', 'Карпівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (8, 'Литвин', 'Богдан', 'Васильович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (9, 'Ткач', 'Назар', 'Романович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (20, 'Дорош', 'Петро', 'Іванович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (21, 'Остапчук', 'Ігор', 'Петрович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (22, 'Павленко', 'Ніна', 'Іванівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (23, 'Шевчук', 'Дарина', 'Юріївна', 2, 42, 0);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (2, 1);
INSERT INTO STUD_CLASS VALUES (3, 1);
INSERT INTO STUD_CLASS VALUES (4, 1);
INSERT INTO STUD_CLASS VALUES (5, 1);
INSERT INTO STUD_CLASS VALUES (6, 2);
INSERT INTO STUD_CLASS VALUES (7, 2);
INSERT INTO STUD_CLASS VALUES (8, 2);
INSERT INTO STUD_CLASS VALUES (9, 2);
INSERT INTO STUD_CLASS VALUES (20, 3);
INSERT INTO STUD_CLASS VALUES (21, 3);
INSERT INTO STUD_CLASS VALUES (22, 3);
INSERT INTO STUD_CLASS VALUES (23, 3);
)";

// What happens to the file or its record between the two exports, besides
// the change in the database.
enum class Between {
    Nothing,
    RecordsLost,      // the record folder emptied
    FileEdited,       // the previous file edited by hand
    Grade9FileThere,  // grade 9's file saved over grade 11's
    FolderRenamed,    // the export folder renamed: the next export goes there
    Rebuilt,          // the database made anew at its path, the same pupils under new ids
    NewYear,          // at its path a new year's database, whose ids start again
    Restored,         // the database backed up and restored over itself
};

// What the comparison must tell.
struct Told {
    std::string headline;
    std::string text;                // the whole of ChangesText, when given
    std::string summary{};             // the whole of ChangesSummary, when given
    std::vector<std::string> lines{};  // lines ChangesText must have
};

struct Case {
    std::string name;
    std::string rows;    // the school's own rows beside schoolRows
    std::string first;   // the first registration number, as typed
    Between between;
    std::string change;  // SQL between the exports
    KnownBy knownBy;     // beside the record
    Told told;
    // Without a record, where it is told otherwise than beside the record;
    // nothing: the same, but for the line saying how pupils were known.
    std::optional<Told> byNames{};
    // The second export's first number and series, when not the first's.
    std::string againFirst{};
    std::string againSeries{};
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const std::string noRecord = "Учнів упізнано за іменами: запису про учнів цього файлу немає (файл зроблено на іншому "
                             "комп’ютері, іншим користувачем або старішою версією програми).\n";
const std::string otherFile =
    "Учнів упізнано за іменами: файл змінено після того, як його записала ця програма на цьому комп’ютері (вручну, "
    "іншою програмою або на іншому комп’ютері), тож запис про його учнів до нього не пасує.\n";
const std::string otherDatabase =
    "Учнів упізнано за іменами: попередній файл записано з іншої бази (або базу відтоді відновлено з архіву чи "
    "створено наново), а внутрішні номери учнів у різних базах різні.\n";
const std::string guess = " (можливо, це інший учень: зіставлено лише за схожістю імен)";
const std::string numbersHeading =
    "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n";
const std::string perClass = "\nУчнів у класах (було → тепер):\n";
const std::string anotherRoster =
    "Спільних учнів лише 0: схоже, попередній файл — іншого року або іншого класу, тож порівняння мало що каже.\n";

std::string withoutKnownByLine(const std::string& text) {
    std::istringstream in(text);
    std::string out, l;
    while (std::getline(in, l))
        if (l.rfind("Учнів упізнано за іменами:", 0) != 0)
            out += l + '\n';
    return out;
}

bool hasLine(const std::string& text, const std::string& l) {
    return ("\n" + text).find("\n" + l + "\n") != std::string::npos;
}

void expectTold(const ExportChanges& changes, const Told& told, const std::string& where) {
    SCOPED_TRACE(where);
    const std::string text = ChangesText(changes);
    EXPECT_EQ(ChangesHeadline(changes), told.headline);
    if (!told.text.empty()) {
        EXPECT_EQ(text, told.text);
    }
    if (!told.summary.empty()) {
        EXPECT_EQ(ChangesSummary(changes), told.summary);
    }
    for (const std::string& l : told.lines)
        EXPECT_TRUE(hasLine(text, l)) << "no line \"" << l << "\" in\n" << text;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The same rows with every pupil's ID_C numbered anew (N becomes 200 - N),
// as a database rebuilt from an export of its data may have them.
std::string renumbered(const std::string& rows) {
    std::istringstream in(rows);
    std::string out, l;
    while (std::getline(in, l)) {
        for (const std::string table : {"INSERT INTO CONTACTS VALUES (", "INSERT INTO STUD_CLASS VALUES ("})
            if (l.rfind(table, 0) == 0) {
                const size_t comma = l.find(',', table.size());
                l = table + std::to_string(200 - std::stoi(l.substr(table.size(), comma - table.size()))) +
                    l.substr(comma);
            }
        out += l + '\n';
    }
    return out;
}

// A new school year's database: its grade 11 are other pupils, under the
// ids the old one gave its own.
const char* const newYearRows = R"(
INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CLASS VALUES (2, 11, '11-Б');
INSERT INTO CONTACTS VALUES (1, 'Гаврилюк', 'Денис', 'Олексійович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Кравченко', 'Юлія', 'Миколаївна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (3, 'Савчук', 'Максим', 'Ігорович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (4, 'Бабенко', 'Ольга', 'Павлівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (5, 'Руденко', 'Віктор', 'Андрійович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (6, 'Федоренко', 'Христина', 'Олегівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (7, 'Ярош', 'Степан', 'Юрійович', 1, 42, 0);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (2, 1);
INSERT INTO STUD_CLASS VALUES (3, 1);
INSERT INTO STUD_CLASS VALUES (4, 2);
INSERT INTO STUD_CLASS VALUES (5, 2);
INSERT INTO STUD_CLASS VALUES (6, 2);
INSERT INTO STUD_CLASS VALUES (7, 2);
)";

// A backup of the database restored over it, as gbak does it: the same
// rows, a database made anew.
void backUpAndRestore(const fs::path& database) {
    const fs::path backup = fs::path(database).replace_extension(".fbk");
    const std::string at = tt::serverHost() + ":" + database.string();
    const std::string login = " -user SYSDBA -password '" + tt::sysdbaPassword() + "' ";
    ASSERT_EQ(tt::shell("gbak -b" + login + "'" + at + "' '" + backup.string() + "'"), 0);
    ASSERT_EQ(tt::shell("gbak -rep" + login + "'" + backup.string() + "' '" + at + "'"), 0);
    fs::remove(backup);
}

class Reexport : public ::testing::TestWithParam<Case> {};

TEST_P(Reexport, TellsWhatChangedInTheDatabase) {
    const Case& c = GetParam();
    const fs::path root = tt::scratchFolder() / ("reexport-" + c.name);
    fs::remove_all(root);
    const fs::path records = root / "records", withRecord = root / "with", without = root / "without";
    fs::create_directories(withRecord);
    fs::create_directories(without);
    const auto db = tt::createDatabase("reexport-" + c.name, tt::schoolSchema() + schoolRows + c.rows);
    tt::ExportWindow w(db);
    const auto inputs = [&](const fs::path& folder, const std::string& grade = "11", bool again = false) {
        ExportInputs in = tt::inputs(folder, grade, again && !c.againFirst.empty() ? c.againFirst : c.first,
                                     again && !c.againSeries.empty() ? c.againSeries : "АБ");
        in.recordFolder = records;
        return in;
    };

    const ExportResult first = w.command.run(inputs(withRecord));
    ASSERT_EQ(first.comparison.outcome, PreviousComparison::Outcome::NoPreviousFile);
    ASSERT_FALSE(first.recordNotWritten);
    const fs::path file = withRecord / "11students.json";
    fs::path againIn = withRecord;
    // The database replaced at its path: nothing may hold it meanwhile.
    const auto replaceDatabase = [&](const auto& replace) {
        const std::string identity = w.IBXdb.databaseIdentity();
        w.IBXdb.close();
        replace();
        w.IBXdb.open(tt::sysdbaLogin(db));
        EXPECT_NE(w.IBXdb.databaseIdentity(), identity) << "another database for the server";
    };
    switch (c.between) {
    case Between::Nothing: break;
    case Between::RecordsLost: fs::remove_all(records); break;
    case Between::FileEdited: {
        std::string text = tt::readFile(file);
        replaceAll(text, "Гнатюк", "Гнатюк-Бондар");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        break;
    }
    case Between::Grade9FileThere:
        w.command.run(inputs(withRecord, "9"));
        fs::copy_file(withRecord / "9students.json", file, fs::copy_options::overwrite_existing);
        break;
    case Between::FolderRenamed:
        againIn = root / "renamed";
        fs::rename(withRecord, againIn);
        break;
    case Between::Rebuilt:
        replaceDatabase([&] { tt::createDatabase("reexport-" + c.name, tt::schoolSchema() + renumbered(schoolRows + c.rows)); });
        break;
    case Between::NewYear:
        replaceDatabase([&] { tt::createDatabase("reexport-" + c.name, tt::schoolSchema() + newYearRows); });
        break;
    case Between::Restored:
        replaceDatabase([&] { backUpAndRestore(db); });
        break;
    }
    // The same file where no record describes it: its full path names its
    // record, and its bytes another (whose database, unlike the file, the
    // copy does not know).
    fs::copy_file(againIn / "11students.json", without / "11students.json");
    std::ofstream(without / "11students.json", std::ios::binary | std::ios::app) << "\n";
    if (!c.change.empty())
        tt::runSql(db, c.change);

    const ExportResult again = w.command.run(inputs(againIn, "11", true));
    EXPECT_FALSE(again.recordNotWritten);
    ASSERT_EQ(again.comparison.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_EQ(again.comparison.changes.knownBy, c.knownBy);
    expectTold(again.comparison.changes, c.told, "with the record");

    const ExportResult other = w.command.run(inputs(without, "11", true));
    ASSERT_EQ(other.comparison.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_EQ(other.comparison.changes.knownBy, KnownBy::NamesNoRecord);
    EXPECT_TRUE(hasLine(ChangesText(other.comparison.changes), noRecord.substr(0, noRecord.size() - 1)));
    if (c.byNames) {
        expectTold(other.comparison.changes, *c.byNames, "without a record");
    } else {
        SCOPED_TRACE("without a record, told alike");
        EXPECT_EQ(ChangesHeadline(other.comparison.changes), c.told.headline);
        EXPECT_EQ(withoutKnownByLine(ChangesText(other.comparison.changes)),
                  withoutKnownByLine(ChangesText(again.comparison.changes)));
    }
    fs::remove_all(root);
}

const std::string renameBehindAJoiner =
    "\nДодано (1):\nАнтоненко Тарас Андрійович, клас 11А\n"
    "\nЗмінено (1):\nКоваль Ірина Ярославівна → Ковальчук Ірина Ярославівна, клас 11А";
const std::string renameBehindAJoinerNumbers =
    numbersHeading + "з 1 до кінця списку збільшилися на 1 (тепер з 2, 9 учнів)\n" + perClass + "11А: 5 → 6\n";

const std::string renamedClass =
    "Учнів було 9, тепер 9.\n%Клас перейменовано: 11Б → 11В.\n"
    "\nЗмінено (1):\nВовк Марія Карпівна → Вовк-Литвин Марія Карпівна, клас 11В";

std::string with(std::string text, const std::string& at) {
    replaceAll(text, "%", at);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reexport,
    ::testing::Values(
        // A girl's surname set right while a boy joins ahead of her: the
        // numbers of all after him move on by one, hers with them.
        Case{"RenameBehindAJoiner", "", "1", Between::Nothing,
             "INSERT INTO CONTACTS VALUES (30, 'Антоненко', 'Тарас', 'Андрійович', 1, 42, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (30, 1);\n"
             "UPDATE CONTACTS SET FAM = 'Ковальчук' WHERE ID_C = 3;",
             KnownBy::Ids,
             {"Порівняно з попереднім файлом: +1, змінено: 1",
              "Учнів було 9, тепер 10.\n" + renameBehindAJoiner + "\n" + renameBehindAJoinerNumbers},
             Told{"Порівняно з попереднім файлом: +1, змінено: 1",
                  "Учнів було 9, тепер 10.\n" + noRecord + renameBehindAJoiner + guess + "\n" +
                      renameBehindAJoinerNumbers}},
        // Бондаренко Анна Вікторівна left and Бойко Анна Вікторівна came to
        // her class: by names alone that is a rename, and says it is a guess.
        Case{"DepartureAndALookAlikeJoiner", "", "0", Between::Nothing,
             "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 1;\n"
             "INSERT INTO CONTACTS VALUES (31, 'Бойко', 'Анна', 'Вікторівна', 2, 42, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (31, 1);",
             KnownBy::Ids,
             {"Порівняно з попереднім файлом: +1, −1",
              "Учнів було 9, тепер 9.\n\nДодано (1):\nБойко Анна Вікторівна, клас 11А\n"
              "\nВилучено (1):\nБондаренко Анна Вікторівна, клас 11А\n"},
             Told{"Порівняно з попереднім файлом: змінено: 1",
                  "Учнів було 9, тепер 9.\n" + noRecord +
                      "\nЗмінено (1):\nБондаренко Анна Вікторівна → Бойко Анна Вікторівна, клас 11А" + guess + "\n"}},
        // Namesakes in two classes; the one in 11-Б leaves. The other is
        // neither moved nor removed.
        Case{"NamesakeLeaves",
             "INSERT INTO CONTACTS VALUES (10, 'Литвин', 'Богдан', 'Васильович', 1, 42, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (10, 1);",
             "0", Between::Nothing, "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 8;", KnownBy::Ids,
             {"Порівняно з попереднім файлом: −1",
              "Учнів було 10, тепер 9.\n\nВилучено (1):\nЛитвин Богдан Васильович, клас 11Б\n" + perClass +
                  "11Б: 4 → 3\n"}},
        // Namesakes in one class: one leaves, the other's surname changes.
        // By names the new surname could be either of them: not paired.
        Case{"NamesakeLeavesTheOtherRenamed",
             "INSERT INTO CONTACTS VALUES (10, 'Литвин', 'Богдан', 'Васильович', 1, 42, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (10, 2);",
             "0", Between::Nothing,
             "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 8;\n"
             "UPDATE CONTACTS SET FAM = 'Литвиненко' WHERE ID_C = 10;",
             KnownBy::Ids,
             {"Порівняно з попереднім файлом: −1, змінено: 1",
              "Учнів було 10, тепер 9.\n\nВилучено (1):\nЛитвин Богдан Васильович, клас 11Б\n"
              "\nЗмінено (1):\nЛитвин Богдан Васильович → Литвиненко Богдан Васильович, клас 11Б\n" +
                  perClass + "11Б: 5 → 4\n"},
             Told{"Порівняно з попереднім файлом: +1, −2",
                  "Учнів було 10, тепер 9.\n" + noRecord +
                      "\nДодано (1):\nЛитвиненко Богдан Васильович, клас 11Б\n"
                      "\nВилучено (2):\nЛитвин Богдан Васильович, клас 11Б\nЛитвин Богдан Васильович, клас 11Б\n" +
                      perClass + "11Б: 5 → 4\n"}},
        // The class renamed in the school system and a pupil of it too.
        Case{"ClassRenamed", "", "1", Between::Nothing,
             "UPDATE CLASS SET NAME_VIEW = '11-В' WHERE ID_CLASS = 2;\n"
             "UPDATE CONTACTS SET FAM = 'Вовк-Литвин' WHERE ID_C = 7;",
             KnownBy::Ids,
             {"Порівняно з попереднім файлом: змінено: 1, клас перейменовано: 11Б → 11В", with(renamedClass, "") + "\n"},
             Told{"Порівняно з попереднім файлом: змінено: 1, клас перейменовано: 11Б → 11В",
                  with(renamedClass, noRecord) + guess + "\n"}},
        // A new class, with a joiner and a pupil moved into it.
        Case{"ClassAdded", "", "1", Between::Nothing,
             "INSERT INTO CLASS VALUES (4, 11, '11-В');\n"
             "INSERT INTO CONTACTS VALUES (32, 'Дорошенко', 'Петро', 'Іванович', 1, 42, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (32, 4);\n"
             "UPDATE STUD_CLASS SET ID_CLASS = 4 WHERE ID_C = 9;",
             KnownBy::Ids,
             {"Порівняно з попереднім файлом: +1, перейшли до іншого класу: 1",
              "Учнів було 9, тепер 10.\nНовий клас 11В: 2 учні.\n"
              "\nДодано (1):\nДорошенко Петро Іванович, клас 11В\n"
              "\nПерейшли до іншого класу (1):\nТкач Назар Романович: клас 11Б → 11В\n" +
                  numbersHeading + "9 → 10: Ткач Назар Романович, клас 11В\n" + perClass +
                  "11Б: 4 → 3\n11В: 0 → 2\n"}},
        // The semester moves on; grade 11 is wholly other pupils.
        Case{"AnotherYear", "", "0", Between::Nothing,
             "INSERT INTO CONTACTS VALUES (40, 'Гаврилюк', 'Денис', 'Олексійович', 1, 43, 0);\n"
             "INSERT INTO CONTACTS VALUES (41, 'Кравченко', 'Юлія', 'Миколаївна', 2, 43, 0);\n"
             "INSERT INTO CONTACTS VALUES (42, 'Савчук', 'Максим', 'Ігорович', 1, 43, 0);\n"
             "INSERT INTO CONTACTS VALUES (43, 'Бабенко', 'Ольга', 'Павлівна', 2, 43, 0);\n"
             "INSERT INTO CONTACTS VALUES (44, 'Руденко', 'Віктор', 'Андрійович', 1, 43, 0);\n"
             "INSERT INTO CONTACTS VALUES (45, 'Федоренко', 'Христина', 'Олегівна', 2, 43, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (40, 1);\nINSERT INTO STUD_CLASS VALUES (41, 1);\n"
             "INSERT INTO STUD_CLASS VALUES (42, 1);\nINSERT INTO STUD_CLASS VALUES (43, 2);\n"
             "INSERT INTO STUD_CLASS VALUES (44, 2);\nINSERT INTO STUD_CLASS VALUES (45, 2);",
             KnownBy::Ids,
             {"Попередній файл схожий на файл іншого року або іншого класу: спільних учнів лише 0 з 9 учнів "
              "попереднього файлу (у новому 6 учнів)",
              "", "Учнів було 9, тепер 6.\n" + anotherRoster,
              {"Додано (6):", "Вилучено (9):", "Гаврилюк Денис Олексійович, клас 11А",
               "Бондаренко Анна Вікторівна, клас 11А"}}},
        // Grade 9's file saved as grade 11's: the record of grade 9's file
        // describes it, and its pupils are others.
        Case{"AnotherGrade", "", "0", Between::Grade9FileThere, "", KnownBy::Ids,
             {"Попередній файл схожий на файл іншого року або іншого класу: спільних учнів лише 0 з 4 учнів "
              "попереднього файлу (у новому 9 учнів)",
              "",
              "Учнів було 4, тепер 9.\n" + anotherRoster +
                  "Новий клас 11А: 5 учнів.\nНовий клас 11Б: 4 учні.\nКласу 9А більше немає (було 4 учні).\n",
              {"Додано (9):", "Вилучено (4):", "Дорош Петро Іванович, клас 9А"}}},
        // The export folder renamed: the file finds its record by its bytes.
        Case{"FolderRenamed", "", "1", Between::FolderRenamed,
             "INSERT INTO CONTACTS VALUES (30, 'Антоненко', 'Тарас', 'Андрійович', 1, 42, 0);\n"
             "INSERT INTO STUD_CLASS VALUES (30, 1);\n"
             "UPDATE CONTACTS SET FAM = 'Ковальчук' WHERE ID_C = 3;",
             KnownBy::Ids,
             {"Порівняно з попереднім файлом: +1, змінено: 1",
              "Учнів було 9, тепер 10.\n" + renameBehindAJoiner + "\n" + renameBehindAJoinerNumbers},
             Told{"Порівняно з попереднім файлом: +1, змінено: 1",
                  "Учнів було 9, тепер 10.\n" + noRecord + renameBehindAJoiner + guess + "\n" +
                      renameBehindAJoinerNumbers}},
        // The same pupils under new ids at the database's path: another
        // database, so nobody changed.
        Case{"DatabaseRebuilt", "", "1", Between::Rebuilt, "", KnownBy::NamesOtherDatabase,
             {"Порівняно з попереднім файлом: учні ті самі", "Учнів було 9, тепер 9.\n" + otherDatabase}},
        // A new year's database at the same path, its ids starting again:
        // its pupils are other pupils, not the old ones renamed.
        Case{"NewYearDatabase", "", "0", Between::NewYear, "", KnownBy::NamesOtherDatabase,
             {"Попередній файл схожий на файл іншого року або іншого класу: спільних учнів лише 0 з 9 учнів "
              "попереднього файлу (у новому 7 учнів)",
              "", "Учнів було 9, тепер 7.\n" + otherDatabase + anotherRoster,
              {"Додано (7):", "Вилучено (9):", "Гаврилюк Денис Олексійович, клас 11А"}}},
        // Restored from a backup over itself, then a pupil left: by names,
        // and the summary says why.
        Case{"Restored", "", "1", Between::Restored, "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 2;",
             KnownBy::NamesOtherDatabase,
             {"Порівняно з попереднім файлом: −1",
              "Учнів було 9, тепер 8.\n" + otherDatabase + "\nВилучено (1):\nГнатюк Іван Олегович, клас 11А\n" +
                  numbersHeading + "з 3 до кінця списку зменшилися на 1 (тепер з 2, 7 учнів)\n" + perClass +
                  "11А: 5 → 4\n"}},
        // A new series and a new first number: every certificate changes,
        // and the summary line says so.
        Case{"NewSeriesAndFirstNumber", "", "1", Between::Nothing, "", KnownBy::Ids,
             {"Порівняно з попереднім файлом: нова серія: АБ → ВГ, перший номер: 1 → 100", "", "",
              {"АБ → ВГ (в усіх учнів)", "з 1 до кінця списку збільшилися на 99 (тепер з 100, 9 учнів)"}},
             std::nullopt, "100", "ВГ"},
        Case{"NumberingSwitchedOff", "", "1", Between::Nothing, "", KnownBy::Ids,
             {"Порівняно з попереднім файлом: реєстраційних номерів більше немає", "", "", {"зникли: були 1–9 (9 учнів)"}},
             std::nullopt, "0"},
        // No record of the file any more: by names, and the rename behind
        // the one who left is a guess that says so.
        Case{"NoRecord", "", "1", Between::RecordsLost,
             "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = 2;\n"
             "UPDATE CONTACTS SET FAM = 'Мельничук' WHERE ID_C = 4;",
             KnownBy::NamesNoRecord,
             {"Порівняно з попереднім файлом: −1, змінено: 1",
              "Учнів було 9, тепер 8.\n" + noRecord + "\nВилучено (1):\nГнатюк Іван Олегович, клас 11А\n" +
                  "\nЗмінено (1):\nМельник Андрій Сергійович → Мельничук Андрій Сергійович, клас 11А" + guess +
                  "\n" + numbersHeading + "з 3 до кінця списку зменшилися на 1 (тепер з 2, 7 учнів)\n" + perClass +
                  "11А: 5 → 4\n"}},
        // The previous file edited by hand after the export: its record no
        // longer describes it, and the names it has now are compared.
        Case{"StaleRecord", "", "0", Between::FileEdited, "UPDATE STUD_CLASS SET ID_CLASS = 1 WHERE ID_C = 7;",
             KnownBy::NamesOtherFile,
             {"Порівняно з попереднім файлом: перейшли до іншого класу: 1, змінено: 1",
              "Учнів було 9, тепер 9.\n" + otherFile +
                  "\nПерейшли до іншого класу (1):\nВовк Марія Карпівна: клас 11Б → 11А\n"
                  "\nЗмінено (1):\nГнатюк-Бондар Іван Олегович → Гнатюк Іван Олегович, клас 11А" +
                  guess + "\n" + perClass + "11А: 5 → 6\n11Б: 4 → 3\n"}}),
    [](const auto& info) { return info.param.name; });

// An export stopped as its file was to be put in place leaves the previous
// file and the record of it as they were: the next export still knows its
// pupils by who they are.
TEST(ReexportStopped, AtTheCommitTheRecordStaysAsItWas) {
    const fs::path root = tt::scratchFolder() / "reexport-stopped-at-commit";
    fs::remove_all(root);
    fs::create_directories(root);
    const auto db = tt::createDatabase("reexport-stopped", tt::schoolSchema() + schoolRows);
    tt::ExportWindow w(db);
    ExportInputs in = tt::inputs(root, "11", "1", "АБ");
    in.recordFolder = root / "records";
    w.command.run(in);
    const std::string written = tt::readFile(root / "11students.json");

    tt::runSql(db, "UPDATE CONTACTS SET FAM = 'Ковальчук' WHERE ID_C = 3;\n"
                   "INSERT INTO CONTACTS VALUES (30, 'Антоненко', 'Тарас', 'Андрійович', 1, 42, 0);\n"
                   "INSERT INTO STUD_CLASS VALUES (30, 1);");
    std::stop_source stop;
    ExportHooks hooks;
    hooks.stop = stop.get_token();
    hooks.committing = [&stop] { stop.request_stop(); };
    EXPECT_THROW(w.command.run(in, hooks), Stopped);
    ASSERT_EQ(tt::readFile(root / "11students.json"), written);

    const ExportResult again = w.command.run(in);
    EXPECT_EQ(again.comparison.changes.knownBy, KnownBy::Ids);
    EXPECT_EQ(ChangesHeadline(again.comparison.changes), "Порівняно з попереднім файлом: +1, змінено: 1");
    EXPECT_EQ(ChangesText(again.comparison.changes).find("можливо, це інший учень"), std::string::npos);
    fs::remove_all(root);
}

// ---- A big school ----

const std::vector<std::string> surnames = {
    "Бабенко", "Бабич", "Бондар", "Бондаренко", "Білик", "Бойко", "Борисенко", "Василенко", "Вовк", "Войтенко",
    "Гаврилюк", "Гнатюк", "Головко", "Гончар", "Гончаренко", "Гордієнко", "Гребенюк", "Грищенко", "Гуменюк",
    "Давиденко", "Данилюк", "Демченко", "Дмитренко", "Дорош", "Дорошенко", "Жук", "Заїка", "Захарченко",
    "Зінченко", "Кириленко", "Климченко", "Коваленко", "Коваль", "Ковальчук", "Козак", "Козлов", "Кравець",
    "Кравченко", "Кузьменко", "Кулик", "Левченко", "Литвин", "Литвиненко", "Лисенко", "Лук'яненко", "Мазур",
    "Марченко", "Мартинюк", "Мельник", "Мельниченко", "Мирошниченко", "Михайленко", "Мороз", "Москаленко",
    "Назаренко", "Нестеренко", "Носенко", "Оліфіренко", "Олійник", "Осадчий", "Остапенко", "Павленко",
    "Панченко", "Паламарчук", "Пасічник", "Петренко", "Пилипенко", "Поліщук", "Пономаренко", "Приходько",
    "Проценко", "Радченко", "Романенко", "Руденко", "Рибак", "Савченко", "Савчук", "Семенко", "Сидоренко",
    "Сімоненко", "Скляр", "Собко", "Соловйов", "Стасюк", "Стельмах", "Сторожук", "Тарасенко", "Ткач",
    "Ткаченко", "Тимошенко", "Трохименко", "Удовенко", "Федоренко", "Філоненко", "Харченко", "Хоменко",
    "Циганок", "Чорновіл", "Черненко", "Шевченко", "Шевчук", "Шаповал", "Швець", "Шулешко", "Юрченко",
    "Ющенко", "Яковенко", "Ярмоленко", "Яременко", "Ярош", "Ткачук", "Чумак", "Карпенко", "Кучер",
    "Максименко", "Мацюк", "Науменко", "Омельченко", "Онищенко", "Прокопенко"};
const std::vector<std::string> boys = {"Андрій", "Богдан", "Василь", "Віктор", "Віталій", "Володимир", "Дмитро",
                                       "Денис", "Євген", "Іван", "Ігор", "Максим", "Микола", "Михайло", "Назар",
                                       "Олег", "Олександр", "Олексій", "Павло", "Петро", "Роман", "Сергій", "Степан",
                                       "Тарас", "Юрій", "Ярослав", "Артем", "Кирило", "Данило", "Матвій"};
const std::vector<std::string> girls = {"Анна", "Валентина", "Вікторія", "Галина", "Дарина", "Діана", "Єва",
                                        "Ірина", "Катерина", "Христина", "Лариса", "Людмила", "Марія", "Мар'яна",
                                        "Наталія", "Ніна", "Оксана", "Олена", "Ольга", "Поліна", "Софія", "Світлана",
                                        "Тетяна", "Уляна", "Юлія", "Яна", "Аліна", "Вероніка", "Злата", "Мирослава"};
const std::vector<std::pair<std::string, std::string>> patronymics = {
    {"Андрійович", "Андріївна"},     {"Богданович", "Богданівна"},       {"Васильович", "Василівна"},
    {"Вікторович", "Вікторівна"},     {"Володимирович", "Володимирівна"}, {"Дмитрович", "Дмитрівна"},
    {"Іванович", "Іванівна"},         {"Ігорович", "Ігорівна"},           {"Миколайович", "Миколаївна"},
    {"Михайлович", "Михайлівна"},     {"Олегович", "Олегівна"},           {"Олександрович", "Олександрівна"},
    {"Олексійович", "Олексіївна"},    {"Павлович", "Павлівна"},           {"Петрович", "Петрівна"},
    {"Романович", "Романівна"},       {"Сергійович", "Сергіївна"},        {"Степанович", "Степанівна"},
    {"Тарасович", "Тарасівна"},       {"Юрійович", "Юріївна"},            {"Ярославович", "Ярославівна"},
    {"Віталійович", "Віталіївна"},    {"Євгенович", "Євгенівна"},         {"Максимович", "Максимівна"},
    {"Анатолійович", "Анатоліївна"}};

std::string sqlText(const std::string& text) {
    std::string q = "'";
    for (const char ch : text)
        q += ch == '\'' ? std::string("''") : std::string(1, ch);
    return q + "'";
}

constexpr int BigPupils = 50000, BigClasses = 1600;

std::string classKeyOf(int classId) {
    std::string digits = std::to_string(classId);
    return "11" + std::string(4 - digits.size(), '0') + digits;
}

int classIdOf(const std::string& key) {
    return std::stoi(key.substr(2));
}

// 50,000 pupils of grade 11 spread over 1,600 classes, with names as a
// school has them: surnames, first names and patronymics repeat, and some
// pupils share all three.
std::string bigSchool() {
    std::string sql = tt::schoolSchema() +
                      "CREATE TABLE T_FAM (N INTEGER, V VARCHAR(60));\n"
                      "CREATE TABLE T_BOY (N INTEGER, V VARCHAR(60));\n"
                      "CREATE TABLE T_GIRL (N INTEGER, V VARCHAR(60));\n"
                      "CREATE TABLE T_OTCH (N INTEGER, M VARCHAR(60), F VARCHAR(60));\n"
                      // As a school's database has it: without it the roster's join reads
                      // STUD_CLASS whole for every pupil.
                      "CREATE INDEX STUD_CLASS_C ON STUD_CLASS (ID_C);\nCOMMIT;\n";
    const auto list = [&sql](const char* table, const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            sql += "INSERT INTO " + std::string(table) + " VALUES (" + std::to_string(i) + ", " + sqlText(values[i]) +
                   ");\n";
    };
    list("T_FAM", surnames);
    list("T_BOY", boys);
    list("T_GIRL", girls);
    for (size_t i = 0; i < patronymics.size(); ++i)
        sql += "INSERT INTO T_OTCH VALUES (" + std::to_string(i) + ", " + sqlText(patronymics[i].first) + ", " +
               sqlText(patronymics[i].second) + ");\n";
    const auto n = [](size_t size) { return std::to_string(size); };
    sql += "COMMIT;\nSET TERM ^ ;\n"
           "EXECUTE BLOCK AS\n"
           "  DECLARE i INTEGER = 0;\n  DECLARE h BIGINT;\n  DECLARE s SMALLINT;\n"
           "  DECLARE f VARCHAR(60);\n  DECLARE nm VARCHAR(60);\n  DECLARE o VARCHAR(60);\n"
           "BEGIN\n"
           "  WHILE (i < " + std::to_string(BigClasses) + ") DO BEGIN\n"
           "    INSERT INTO CLASS VALUES (:i + 1, 11, '11-' || LPAD(:i + 1, 4, '0'));\n"
           "    i = i + 1;\n  END\n"
           "  i = 0;\n"
           "  WHILE (i < " + std::to_string(BigPupils) + ") DO BEGIN\n"
           "    h = MOD(:i * 2654435761 + 40503, 4294967296);\n"
           "    s = 1 + MOD(h / 7, 2);\n"
           "    SELECT V FROM T_FAM WHERE N = MOD(:h / 11, " + n(surnames.size()) + ") INTO :f;\n"
           "    IF (s = 1) THEN SELECT V FROM T_BOY WHERE N = MOD(:h / 1543, " + n(boys.size()) + ") INTO :nm;\n"
           "    ELSE SELECT V FROM T_GIRL WHERE N = MOD(:h / 1543, " + n(girls.size()) + ") INTO :nm;\n"
           "    SELECT IIF(:s = 1, M, F) FROM T_OTCH WHERE N = MOD(:h / 49157, " + n(patronymics.size()) +
           ") INTO :o;\n"
           "    INSERT INTO CONTACTS VALUES (:i + 1, :f, :nm, :o, :s, 42, 0);\n"
           "    INSERT INTO STUD_CLASS VALUES (:i + 1, MOD(:h / 1299709, " + std::to_string(BigClasses) + ") + 1);\n"
           "    i = i + 1;\n  END\n"
           "END^\nSET TERM ; ^\n";
    return sql;
}

struct BigPupil {
    std::string fam, name, otch, sex, classKey;
    std::int64_t id;
};

std::string fullName(const BigPupil& p) {
    return PupilName(p.fam, p.name, p.otch);
}

// What a pair told with a former name stands for: who before, where, who
// now, where.
using Pairing = std::tuple<std::string, std::string, std::string, std::string>;

// 2,500 changes in a school of 50,000: 300 surnames changed, each behind a
// pupil who joins, leaves or moves in the same class where the class has
// one ahead; the rest pupils who join, leave or move anywhere. The second
// export beside the record must tell each of them as it happened; without
// the record, a pair by names may be missing but never wrong.
TEST(ReexportBigSchool, EveryRenameFoundWithTheRecordNoneWrongWithout) {
    const auto started = std::chrono::steady_clock::now();
    const fs::path root = tt::scratchFolder() / "reexport-big";
    fs::remove_all(root);
    const fs::path records = root / "records", withRecord = root / "with", without = root / "without";
    fs::create_directories(withRecord);
    fs::create_directories(without);
    const auto db = tt::createDatabase("reexport-big", bigSchool());
    const auto made = std::chrono::steady_clock::now();
    tt::ExportWindow w(db);
    const auto inputs = [&](const fs::path& folder) {
        ExportInputs in = tt::inputs(folder, "11", "1", "АБ");
        in.recordFolder = records;
        return in;
    };
    const ExportResult first = w.command.run(inputs(withRecord));
    ASSERT_EQ(first.pupilsWritten, static_cast<size_t>(BigPupils));
    fs::copy_file(withRecord / "11students.json", without / "11students.json");
    // Another file's bytes, which no record describes.
    std::ofstream(without / "11students.json", std::ios::binary | std::ios::app) << "\n";

    // The pupils as written, class by class in file order.
    std::map<std::string, std::vector<BigPupil>> classes;
    for (const StudentRow& row : w.command.Students())
        classes[row.ClassKey].push_back({row.Fam, row.Name, row.Otch, row.Sex, row.ClassKey, row.Id});
    ASSERT_EQ(classes.size(), static_cast<size_t>(BigClasses));

    std::mt19937 random(31);
    const auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::set<std::int64_t> taken;
    std::vector<BigPupil> renamedBefore, renamedAfter, leavers, movers, joiners;
    std::vector<int> moveTo;
    std::string sql;
    const auto leave = [&](const BigPupil& p) {
        leavers.push_back(p);
        taken.insert(p.id);
        sql += "UPDATE CONTACTS SET C_LEAVE = 1 WHERE ID_C = " + std::to_string(p.id) + ";\n";
    };
    const auto move = [&](const BigPupil& p) {
        int to = classIdOf(p.classKey);
        while (to == classIdOf(p.classKey))
            to = static_cast<int>(pick(BigClasses)) + 1;
        movers.push_back(p);
        moveTo.push_back(to);
        taken.insert(p.id);
        sql += "UPDATE STUD_CLASS SET ID_CLASS = " + std::to_string(to) + " WHERE ID_C = " + std::to_string(p.id) +
               ";\n";
    };
    std::int64_t nextId = 1000000;
    const auto join = [&](const std::string& classKey, std::string fam) {
        BigPupil p;
        p.sex = pick(2) == 0 ? "1" : "2";
        p.fam = std::move(fam);
        p.name = p.sex == "1" ? boys[pick(boys.size())] : girls[pick(girls.size())];
        const auto& o = patronymics[pick(patronymics.size())];
        p.otch = p.sex == "1" ? o.first : o.second;
        p.classKey = classKey;
        p.id = ++nextId;
        joiners.push_back(p);
        sql += "INSERT INTO CONTACTS VALUES (" + std::to_string(p.id) + ", " + sqlText(p.fam) + ", " + sqlText(p.name) +
               ", " + sqlText(p.otch) + ", " + p.sex + ", 42, 0);\nINSERT INTO STUD_CLASS VALUES (" +
               std::to_string(p.id) + ", " + std::to_string(classIdOf(classKey)) + ");\n";
    };

    // The renames, one class each, and what happens ahead of them.
    std::vector<std::string> keys;
    for (const auto& [key, pupils] : classes)
        keys.push_back(key);
    std::shuffle(keys.begin(), keys.end(), random);
    size_t behindAChange = 0;
    for (size_t r = 0; r < 300; ++r) {
        const std::vector<BigPupil>& pupils = classes[keys[r]];
        const size_t at = 1 + pick(pupils.size() - 1);  // someone is ahead of them
        BigPupil p = pupils[at];
        taken.insert(p.id);
        renamedBefore.push_back(p);
        // A new surname after a marriage, or one set right.
        std::string other = p.fam;
        while (other == p.fam)
            other = surnames[pick(surnames.size())];
        p.fam = r % 2 == 0 ? p.fam + "-" + other : other;
        renamedAfter.push_back(p);
        sql += "UPDATE CONTACTS SET FAM = " + sqlText(p.fam) + " WHERE ID_C = " + std::to_string(p.id) + ";\n";
        const BigPupil& ahead = pupils[pick(at)];
        switch (r % 4) {
        case 0: join(p.classKey, "Аа" + ahead.fam); break;  // sorts first in the class
        case 1: leave(ahead); break;
        case 2: move(ahead); break;
        default: continue;
        }
        ++behindAChange;
    }
    // The rest anywhere.
    while (leavers.size() + movers.size() + joiners.size() < 2200) {
        const std::vector<BigPupil>& pupils = classes[keys[pick(keys.size())]];
        const BigPupil& p = pupils[pick(pupils.size())];
        switch (pick(3)) {
        case 0:
            join(p.classKey, surnames[pick(surnames.size())]);
            break;
        case 1:
            if (!taken.count(p.id))
                leave(p);
            break;
        default:
            if (!taken.count(p.id))
                move(p);
            break;
        }
    }
    ASSERT_EQ(renamedAfter.size() + leavers.size() + movers.size() + joiners.size(), 2500u);
    ASSERT_GE(behindAChange, 200u);
    tt::runSql(db, sql);
    const auto changed = std::chrono::steady_clock::now();

    // Beside the record: all of it, exactly.
    const ExportResult again = w.command.run(inputs(withRecord));
    const auto withDone = std::chrono::steady_clock::now();
    ASSERT_EQ(again.comparison.outcome, PreviousComparison::Outcome::Compared);
    const ExportChanges& exact = again.comparison.changes;
    EXPECT_EQ(exact.knownBy, KnownBy::Ids);
    EXPECT_EQ(exact.added, joiners.size());
    EXPECT_EQ(exact.removed, leavers.size());
    EXPECT_EQ(exact.moved, movers.size());
    EXPECT_EQ(exact.changed, renamedAfter.size());
    EXPECT_EQ(ChangesHeadline(exact), "Порівняно з попереднім файлом: +" + std::to_string(joiners.size()) + ", −" +
                                          std::to_string(leavers.size()) + ", перейшли до іншого класу: " +
                                          std::to_string(movers.size()) + ", змінено: 300");
    std::multiset<Pairing> renames, movesTrue, told, movesTold;
    std::multiset<std::pair<std::string, std::string>> added, removed, addedTold, removedTold;
    for (size_t r = 0; r < renamedAfter.size(); ++r)
        renames.insert({fullName(renamedBefore[r]), renamedBefore[r].classKey, fullName(renamedAfter[r]),
                        renamedAfter[r].classKey});
    for (size_t m = 0; m < movers.size(); ++m)
        movesTrue.insert({fullName(movers[m]), movers[m].classKey, fullName(movers[m]), classKeyOf(moveTo[m])});
    for (const BigPupil& p : joiners)
        added.insert({fullName(p), p.classKey});
    for (const BigPupil& p : leavers)
        removed.insert({fullName(p), p.classKey});
    for (const PupilChange& c : exact.pupils) {
        EXPECT_FALSE(c.guess) << c.who;
        EXPECT_FALSE(c.sex) << c.who;
        switch (c.kind) {
        case PupilChange::Kind::Added: addedTold.insert({c.who, c.classKey}); break;
        case PupilChange::Kind::Removed: removedTold.insert({c.who, c.classKey}); break;
        case PupilChange::Kind::Moved:
            movesTold.insert({c.formerName.empty() ? c.who : c.formerName, c.formerClass, c.who, c.classKey});
            break;
        case PupilChange::Kind::Changed: told.insert({c.formerName, c.classKey, c.who, c.classKey}); break;
        }
    }
    EXPECT_TRUE(told == renames) << told.size() << " renames told";
    EXPECT_TRUE(movesTold == movesTrue);
    EXPECT_TRUE(addedTold == added);
    EXPECT_TRUE(removedTold == removed);

    // By names alone: every pair told with a former name is one of the
    // renames, in the class it happened in; no sex changes, no moves that
    // were none.
    const ExportResult other = w.command.run(inputs(without));
    const auto withoutDone = std::chrono::steady_clock::now();
    ASSERT_EQ(other.comparison.outcome, PreviousComparison::Outcome::Compared);
    const ExportChanges& byNames = other.comparison.changes;
    EXPECT_EQ(byNames.knownBy, KnownBy::NamesNoRecord);
    size_t renamesFound = 0, wrong = 0, namesakesMoved = 0;
    std::multiset<Pairing> left = renames;
    for (const PupilChange& c : byNames.pupils) {
        EXPECT_FALSE(c.sex) << c.who << ": no pupil's sex changed";
        if (c.kind == PupilChange::Kind::Moved && c.formerName.empty()) {
            // A move, or one who left and a namesake who joined another
            // class: the same by names.
            if (!movesTrue.count({c.who, c.formerClass, c.who, c.classKey})) {
                EXPECT_TRUE(removed.count({c.who, c.formerClass}) && added.count({c.who, c.classKey}))
                    << c.who << " did not move from " << c.formerClass << " to " << c.classKey;
                ++namesakesMoved;
            }
            continue;
        }
        if (c.formerName.empty())
            continue;
        const Pairing pairing{c.formerName, c.kind == PupilChange::Kind::Moved ? c.formerClass : c.classKey, c.who,
                              c.classKey};
        if (const auto found = left.find(pairing); found != left.end()) {
            left.erase(found);
            ++renamesFound;
        } else {
            ++wrong;
            ADD_FAILURE() << "paired wrongly: " << c.formerName << " (" << std::get<1>(pairing) << ") → " << c.who
                          << " (" << c.classKey << ")" << (c.guess ? ", a guess" : "");
        }
    }
    EXPECT_EQ(wrong, 0u);
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    std::cout << "renames found by names: " << renamesFound << " of " << renames.size() << "; a leaver and a namesake "
              << "joiner told as moved: " << namesakesMoved << "; school made in "
              << seconds(started, made) << " s, changes " << seconds(made, changed) << " s, export beside the record "
              << seconds(changed, withDone) << " s, by names " << seconds(withDone, withoutDone) << " s\n";
    fs::remove_all(root);
}

}  // namespace
