// The comparison with the previous file: the reader of the previous
// document, the pairing of pupils by who they are or by names, and the
// texts the window and talviron-export show.

#include "export/roster/Grouping.h"
#include "export/compare/ExportChanges.h"
#include "export/document/FileHash.h"
#include "export/compare/IdRecord.h"
#include "export/compare/PreviousFile.h"
#include "export/document/DocumentWriter.h"
#include "export/texts/ChangeTexts.h"

#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace talviron::exporter {
namespace {

namespace fs = std::filesystem;

struct Pupil {
    std::string classKey, fam, name, otch, sex;
    std::int64_t id = 0;       // CONTACTS.ID_C; 0: one of its own
    std::int64_t classId = 0;  // CLASS.ID_CLASS; 0: the usual one of its key
};

// What one export was asked for: pupils in document order.
struct Export {
    std::vector<Pupil> pupils;
    std::int32_t first = 50;
    std::string seriya = "AB";
};

std::int64_t classIdOf(const std::string& key) {
    static const std::map<std::string, std::int64_t> ids = {{"11А", 1}, {"11Б", 2}, {"11В", 3}, {"9А", 4}, {"9Б", 5}};
    const auto found = ids.find(key);
    return found == ids.end() ? 99 : found->second;
}

StudentTable tableOf(const std::vector<Pupil>& pupils) {
    StudentTable table;
    std::int64_t next = 1000;
    for (const Pupil& p : pupils) {
        table.push_back({p.fam, p.name, p.otch, p.sex, p.classKey, p.id != 0 ? p.id : ++next, p.sex == "1" ? 1 : 2});
        table.noteClassId(table.classNumber(p.classKey), p.classId != 0 ? p.classId : classIdOf(p.classKey));
    }
    return table;
}

std::string documentOf(const Export& e) {
    const StudentTable table = tableOf(e.pupils);
    return DocumentText(Document::fromRoster(table, GroupClasses(table), {e.seriya, e.first}));
}

// The new export `now` beside the previous file's text, as the export
// compares them, without a record of that file.
PreviousComparison compare(const std::string& previous, const Export& now) {
    const StudentTable table = tableOf(now.pupils);
    return ComparePrevious({ParsePreviousFile(previous), ExportChanges::KnownBy::NamesNoRecord},
                           Document::fromRoster(table, GroupClasses(table), {now.seriya, now.first}));
}

// `before` exported (with the record of who its pupils are, or not), then
// `now`.
PreviousComparison reexport(const Export& before, const Export& now, bool record) {
    const StudentTable beforeTable = tableOf(before.pupils);
    const Document written = Document::fromRoster(beforeTable, GroupClasses(beforeTable), {before.seriya, before.first});
    const std::string text = DocumentText(written);
    Previous previous{ParsePreviousFile(text), ExportChanges::KnownBy::NamesNoRecord};
    if (record) {
        EXPECT_TRUE(ApplyRecord(RecordOf(written, HashOf(text)), previous.file.document));
        previous.knownBy = ExportChanges::KnownBy::Ids;
    }
    const StudentTable table = tableOf(now.pupils);
    return ComparePrevious(std::move(previous), Document::fromRoster(table, GroupClasses(table), {now.seriya, now.first}));
}

bool hasLine(const std::string& text, const std::string& l) {
    return ("\n" + text).find("\n" + l + "\n") != std::string::npos;
}

const Pupil bondar{"11А", "Бондар", "Анна", "Петрівна", "2", 1};
const Pupil hnatiuk{"11А", "Гнатюк", "Іван", "Олегович", "1", 2};
const Pupil ivanenko{"11А", "Іваненко", "Олена", "Петрівна", "2", 3};
const Pupil koval{"11А", "Коваль", "Ірина", "Ярославівна", "2", 4};
const Pupil andriienko{"11Б", "Андрієнко", "Олег", "Ігорович", "1", 5};
const Pupil vovk{"11Б", "Вовк", "Марія", "Карпівна", "2", 6};
const Pupil lytvyn{"11Б", "Литвин", "Богдан", "Васильович", "1", 7};

// Seven pupils in two classes, numbered 50 to 56.
Export base() {
    return {{bondar, hnatiuk, ivanenko, koval, andriienko, vovk, lytvyn}};
}

Pupil with(Pupil p, std::string classKey) {
    p.classKey = std::move(classKey);
    return p;
}

Pupil renamed(Pupil p, std::string fam) {
    p.fam = std::move(fam);
    return p;
}

Export changed(std::vector<Pupil> pupils, std::int32_t first = 50, std::string seriya = "AB") {
    return {std::move(pupils), first, std::move(seriya)};
}

struct Case {
    std::string name;
    Export before;
    Export after;
    bool record;  // the previous export kept who its pupils were
    std::string headline;
    std::string text;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Changes : public ::testing::TestWithParam<Case> {};

TEST_P(Changes, AreToldAsTheSecretaryReadsThem) {
    const Case& c = GetParam();
    const PreviousComparison comparison = reexport(c.before, c.after, c.record);
    ASSERT_EQ(comparison.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_TRUE(comparison.changes.any());
    EXPECT_EQ(ChangesHeadline(comparison.changes), c.headline);
    EXPECT_EQ(ChangesText(comparison.changes), c.text);
}

const std::string byNames = "Учнів упізнано за іменами: запису про учнів цього файлу немає (файл зроблено на іншому "
                            "комп’ютері, іншим користувачем або старішою версією програми).\n";
const Pupil dorosh{"11А", "Дорош", "Петро", "Іванович", "1", 8};
// Another girl of the same first name and patronymic.
const Pupil bondarenko{"11А", "Бондаренко", "Анна", "Петрівна", "2", 9};

INSTANTIATE_TEST_SUITE_P(
    Cases, Changes,
    ::testing::Values(
        Case{"PupilAdded", changed(base().pupils, 0), changed({bondar, hnatiuk, dorosh, ivanenko, koval, andriienko, vovk, lytvyn}, 0),
             true, "Порівняно з попереднім файлом: +1",
             "Учнів було 7, тепер 8.\n\nДодано (1):\nДорош Петро Іванович, клас 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 5\n"},
        // The numbers of everyone after the one who left: one line, not five.
        Case{"PupilRemoved", base(), changed({bondar, ivanenko, koval, andriienko, vovk, lytvyn}), false,
             "Порівняно з попереднім файлом: −1",
             "Учнів було 7, тепер 6.\n" + byNames + "\nВилучено (1):\nГнатюк Іван Олегович, клас 11А\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "з 52 до кінця списку зменшилися на 1 (тепер з 51, 5 учнів)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n"},
        // A surname set right behind a pupil who joined ahead of her: the
        // record knows her; by names, two of three names and her sex agree
        // and no one else could be her, a guess that says so.
        Case{"RenameBehindAJoiner", base(),
             changed({bondar, dorosh, hnatiuk, renamed(ivanenko, "Іваненко-Петренко"), koval, andriienko, vovk, lytvyn}),
             true, "Порівняно з попереднім файлом: +1, змінено: 1",
             "Учнів було 7, тепер 8.\n\nДодано (1):\nДорош Петро Іванович, клас 11А\n"
             "\nЗмінено (1):\nІваненко Олена Петрівна → Іваненко-Петренко Олена Петрівна, клас 11А\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "з 51 до кінця списку збільшилися на 1 (тепер з 52, 6 учнів)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 5\n"},
        Case{"RenameBehindAJoinerByNames", base(),
             changed({bondar, dorosh, hnatiuk, renamed(ivanenko, "Іваненко-Петренко"), koval, andriienko, vovk, lytvyn}),
             false, "Порівняно з попереднім файлом: +1, змінено: 1",
             "Учнів було 7, тепер 8.\n" + byNames + "\nДодано (1):\nДорош Петро Іванович, клас 11А\n"
             "\nЗмінено (1):\nІваненко Олена Петрівна → Іваненко-Петренко Олена Петрівна, клас 11А (можливо, це "
             "інший учень: зіставлено лише за схожістю імен)\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "з 51 до кінця списку збільшилися на 1 (тепер з 52, 6 учнів)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 5\n"},
        // One girl left, another of the same first name and patronymic came:
        // the record tells two pupils apart.
        Case{"DepartureAndALookAlike", base(), changed({bondarenko, hnatiuk, ivanenko, koval, andriienko, vovk, lytvyn}),
             true, "Порівняно з попереднім файлом: +1, −1",
             "Учнів було 7, тепер 7.\n\nДодано (1):\nБондаренко Анна Петрівна, клас 11А\n"
             "\nВилучено (1):\nБондар Анна Петрівна, клас 11А\n"},
        // She left 11А and a girl of the same first name and patronymic
        // joined 11Б, where another girl bears them too: names that recur
        // say nothing of who moved, so no one did.
        Case{"LookAlikeElsewhereWhereTheNamesRecur",
             changed({bondar, hnatiuk, ivanenko, koval, andriienko, {"11Б", "Вовк", "Анна", "Петрівна", "2", 12}, vovk, lytvyn}, 0),
             changed({hnatiuk, ivanenko, koval, andriienko, with(bondarenko, "11Б"), {"11Б", "Вовк", "Анна", "Петрівна", "2", 12},
                      vovk, lytvyn}, 0),
             false, "Порівняно з попереднім файлом: +1, −1",
             "Учнів було 8, тепер 8.\n" + byNames + "\nДодано (1):\nБондаренко Анна Петрівна, клас 11Б\n"
             "\nВилучено (1):\nБондар Анна Петрівна, клас 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n11Б: 4 → 5\n"},
        // Her surname changed while a girl of her former names joined 11Б:
        // she is not taken for moved there, her rename is the guess.
        Case{"RenameBesideANamesakeJoinerElsewhere", base(),
             changed({bondar, hnatiuk, renamed(ivanenko, "Іваненко-Петренко"), koval, andriienko, vovk, lytvyn,
                      {"11Б", "Іваненко", "Олена", "Петрівна", "2", 20}}),
             false, "Порівняно з попереднім файлом: +1, змінено: 1",
             "Учнів було 7, тепер 8.\n" + byNames + "\nДодано (1):\nІваненко Олена Петрівна, клас 11Б\n"
             "\nЗмінено (1):\nІваненко Олена Петрівна → Іваненко-Петренко Олена Петрівна, клас 11А (можливо, це "
             "інший учень: зіставлено лише за схожістю імен)\n"
             "\nУчнів у класах (було → тепер):\n11Б: 3 → 4\n"},
        // Namesakes in two classes, and the one in 11А left: she is the one
        // removed, the other stays where she was (not "moved").
        Case{"NamesakeLeftNotMoved", changed({bondar, hnatiuk, ivanenko, koval, andriienko, vovk, {"11Б", "Коваль", "Ірина", "Ярославівна", "2", 10}, lytvyn}),
             changed({bondar, hnatiuk, ivanenko, andriienko, vovk, {"11Б", "Коваль", "Ірина", "Ярославівна", "2", 10}, lytvyn}), false,
             "Порівняно з попереднім файлом: −1",
             "Учнів було 8, тепер 7.\n" + byNames + "\nВилучено (1):\nКоваль Ірина Ярославівна, клас 11А\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "з 54 до кінця списку зменшилися на 1 (тепер з 53, 4 учні)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n"},
        // Namesakes of both sexes in one class, and the boy left: by names
        // the girl stays herself, no sex changes.
        Case{"NamesakesOfBothSexes", changed({bondar, {"11А", "Коваль", "Ірина", "Ярославівна", "1", 11}, koval}, 0),
             changed({bondar, koval}, 0), false, "Порівняно з попереднім файлом: −1",
             "Учнів було 3, тепер 2.\n" + byNames + "\nВилучено (1):\nКоваль Ірина Ярославівна, клас 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 3 → 2\n"},
        // Moved to 11Б: her own new number comes with the move; those she
        // passed move back by one.
        Case{"PupilMovedToAnotherClass", base(),
             changed({bondar, hnatiuk, ivanenko, andriienko, vovk, with(koval, "11Б"), lytvyn}), true,
             "Порівняно з попереднім файлом: перейшли до іншого класу: 1",
             "Учнів було 7, тепер 7.\n\nПерейшли до іншого класу (1):\nКоваль Ірина Ярославівна: клас 11А → 11Б\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "54–55 → 53–54 (на 1 менше, 2 учні)\n53 → 55: Коваль Ірина Ярославівна, клас 11Б\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n11Б: 3 → 4\n"},
        Case{"SexChanged", base(),
             changed({bondar, hnatiuk, ivanenko, koval, {"11Б", "Андрієнко", "Олег", "Ігорович", "2", 5}, vovk, lytvyn}),
             true, "Порівняно з попереднім файлом: змінено: 1",
             "Учнів було 7, тепер 7.\n\nЗмінено (1):\nАндрієнко Олег Ігорович, клас 11Б: стать: чоловіча → жіноча\n"},
        // What reaches every certificate is in the summary line too.
        Case{"SeriesChanged", base(), changed(base().pupils, 50, "ВА"), true,
             "Порівняно з попереднім файлом: нова серія: AB → ВА",
             "Учнів було 7, тепер 7.\n\nСерія:\nAB → ВА (в усіх учнів)\n"},
        Case{"FirstNumberChanged", base(), changed(base().pupils, 1), true,
             "Порівняно з попереднім файлом: перший номер: 50 → 1",
             "Учнів було 7, тепер 7.\n\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "з 50 до кінця списку зменшилися на 49 (тепер з 1, 7 учнів)\n"},
        Case{"NumberingSwitchedOn", changed(base().pupils, 0), base(), true,
             "Порівняно з попереднім файлом: реєстраційні номери з’явилися (з 50)",
             "Учнів було 7, тепер 7.\n\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "з’явилися: 50–56 (7 учнів)\n"},
        // Renamed in the school system, and a pupil of it renamed too: one
        // line for the class, her rename found inside it, nobody "moved".
        Case{"ClassRenamed", base(),
             changed({bondar, hnatiuk, ivanenko, koval, {"11В", "Андрієнко", "Олег", "Ігорович", "1", 5, 2},
                      {"11В", "Вовк-Литвин", "Марія", "Карпівна", "2", 6, 2}, {"11В", "Литвин", "Богдан", "Васильович", "1", 7, 2}}),
             true, "Порівняно з попереднім файлом: змінено: 1, клас перейменовано: 11Б → 11В",
             "Учнів було 7, тепер 7.\nКлас перейменовано: 11Б → 11В.\n"
             "\nЗмінено (1):\nВовк Марія Карпівна → Вовк-Литвин Марія Карпівна, клас 11В\n"},
        Case{"ClassRenamedByNames", base(),
             changed({bondar, hnatiuk, ivanenko, koval, {"11В", "Андрієнко", "Олег", "Ігорович", "1", 5, 2},
                      {"11В", "Вовк-Литвин", "Марія", "Карпівна", "2", 6, 2}, {"11В", "Литвин", "Богдан", "Васильович", "1", 7, 2}}),
             false, "Порівняно з попереднім файлом: змінено: 1, клас перейменовано: 11Б → 11В",
             "Учнів було 7, тепер 7.\n" + byNames + "Клас перейменовано: 11Б → 11В.\n"
             "\nЗмінено (1):\nВовк Марія Карпівна → Вовк-Литвин Марія Карпівна, клас 11В (можливо, це інший учень: "
             "зіставлено лише за схожістю імен)\n"},
        Case{"ClassAdded", base(), changed({bondar, hnatiuk, ivanenko, koval, andriienko, vovk, lytvyn, with(dorosh, "11В")}),
             true, "Порівняно з попереднім файлом: +1",
             "Учнів було 7, тепер 8.\nНовий клас 11В: 1 учень.\n\nДодано (1):\nДорош Петро Іванович, клас 11В\n"
             "\nУчнів у класах (було → тепер):\n11В: 0 → 1\n"},
        // Namesakes who stayed in a class renamed: themselves, not two who
        // left and two who came.
        Case{"NamesakesStayInARenamedClass",
             changed({bondar, hnatiuk, ivanenko, koval, andriienko, vovk, {"11Б", "Вовк", "Марія", "Карпівна", "2", 12}, lytvyn}),
             changed({bondar, hnatiuk, ivanenko, koval, {"11В", "Андрієнко", "Олег", "Ігорович", "1", 5, 2},
                      {"11В", "Вовк", "Марія", "Карпівна", "2", 6, 2}, {"11В", "Вовк", "Марія", "Карпівна", "2", 12, 2},
                      {"11В", "Литвин", "Богдан", "Васильович", "1", 7, 2}}),
             false, "Порівняно з попереднім файлом: клас перейменовано: 11Б → 11В",
             "Учнів було 8, тепер 8.\n" + byNames + "Клас перейменовано: 11Б → 11В.\n"},
        // Listed in two classes, and a joiner ahead of the one in 11Б: with
        // the record she pairs in her own class, and only 11А lost her.
        Case{"PupilInTwoClassesBehindAJoiner", changed({bondar, with(andriienko, "11А"), andriienko, vovk}),
             changed({bondar, with(dorosh, "11Б"), andriienko, vovk}), true, "Порівняно з попереднім файлом: +1, −1",
             "Учнів було 4, тепер 4.\n\nДодано (1):\nДорош Петро Іванович, клас 11Б\n"
             "\nВилучено (1):\nАндрієнко Олег Ігорович, клас 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 2 → 1\n11Б: 2 → 3\n"},
        // Married and moved: one pupil, counted once in the summary line.
        Case{"RenamedAndMoved", base(),
             changed({bondar, hnatiuk, ivanenko, andriienko, renamed(with(koval, "11Б"), "Коваль-Вовк"), vovk, lytvyn}),
             true, "Порівняно з попереднім файлом: перейшли до іншого класу: 1",
             "Учнів було 7, тепер 7.\n\nПерейшли до іншого класу (1):\nКоваль Ірина Ярославівна → Коваль-Вовк Ірина "
             "Ярославівна: клас 11А → 11Б\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "54 → 53: Андрієнко Олег Ігорович, клас 11Б\n53 → 54: Коваль-Вовк Ірина Ярославівна, клас 11Б\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n11Б: 3 → 4\n"},
        // Two pupils moved to a new class at the end of the list: their
        // numbers are the last now, but the numbers after theirs moved the
        // other way, so no run goes "to the end of the list".
        Case{"NumbersOfPupilsMovedToTheEnd", changed({bondar, hnatiuk, ivanenko, andriienko, vovk, lytvyn}, 100),
             changed({ivanenko, andriienko, vovk, lytvyn, with(bondar, "11В"), with(hnatiuk, "11В")}, 100), true,
             "Порівняно з попереднім файлом: перейшли до іншого класу: 2",
             "Учнів було 6, тепер 6.\nНовий клас 11В: 2 учні.\n"
             "\nПерейшли до іншого класу (2):\nБондар Анна Петрівна: клас 11А → 11В\nГнатюк Іван Олегович: клас 11А → "
             "11В\n"
             "\nРеєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):\n"
             "102–105 → 100–103 (на 2 менше, 4 учні)\n100–101 → 104–105 (на 4 більше, 2 учні)\n"
             "\nУчнів у класах (було → тепер):\n11А: 3 → 1\n11В: 0 → 2\n"},
        // Exactly half the pupils of the smaller file in common: still this
        // year's file, told pupil by pupil.
        Case{"HalfInCommonIsNoOtherRoster", changed({bondar, hnatiuk, ivanenko, koval}, 0),
             changed({bondar, hnatiuk, dorosh, {"11А", "Остапчук", "Ігор", "Петрович", "1", 21}}, 0), false,
             "Порівняно з попереднім файлом: +2, −2",
             "Учнів було 4, тепер 4.\n" + byNames +
                 "\nДодано (2):\nДорош Петро Іванович, клас 11А\nОстапчук Ігор Петрович, клас 11А\n"
                 "\nВилучено (2):\nІваненко Олена Петрівна, клас 11А\nКоваль Ірина Ярославівна, клас 11А\n"},
        // A grade without pupils wrote {} last time.
        Case{"PreviousFileEmptyObject", changed({}), changed({bondar, andriienko}), false,
             "Порівняно з попереднім файлом: +2",
             "Учнів було 0, тепер 2.\n" + byNames + "Новий клас 11А: 1 учень.\nНовий клас 11Б: 1 учень.\n"
             "\nДодано (2):\nБондар Анна Петрівна, клас 11А\nАндрієнко Олег Ігорович, клас 11Б\n"
             "\nУчнів у класах (було → тепер):\n11А: 0 → 1\n11Б: 0 → 1\n"},
        // Grade 9's file under grade 11's name: one pupil in common by
        // chance, and the summary says what the file looks like.
        Case{"PreviousFileOfAnotherGrade",
             changed({{"9А", "Дорош", "Петро", "Іванович", "1", 20}, {"9А", "Остапчук", "Ігор", "Петрович", "1", 21},
                      {"9Б", "Павленко", "Ніна", "Іванівна", "2", 22}, with(koval, "9Б")}, 0),
             changed({bondar, hnatiuk, ivanenko, koval}, 0), false,
             "Попередній файл схожий на файл іншого року або іншого класу: спільних учнів лише 1 з 4 учнів "
             "попереднього файлу (у новому 4 учні)",
             "Учнів було 4, тепер 4.\n" + byNames +
                 "Спільних учнів лише 1: схоже, попередній файл — іншого року або іншого класу, тож порівняння мало "
                 "що каже.\nНовий клас 11А: 4 учні.\nКласу 9А більше немає (було 2 учні).\nКласу 9Б більше немає "
                 "(було 2 учні).\n"
                 "\nДодано (3):\nБондар Анна Петрівна, клас 11А\nГнатюк Іван Олегович, клас 11А\nІваненко Олена "
                 "Петрівна, клас 11А\n"
                 "\nВилучено (3):\nДорош Петро Іванович, клас 9А\nОстапчук Ігор Петрович, клас 9А\nПавленко Ніна "
                 "Іванівна, клас 9Б\n"
                 "\nПерейшли до іншого класу (1):\nКоваль Ірина Ярославівна: клас 9Б → 11А\n"
                 "\nУчнів у класах (було → тепер):\n11А: 0 → 4\n9А: 2 → 0\n9Б: 2 → 0\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Changes, SameExportAgainChangesNothing) {
    for (const bool record : {false, true}) {
        const PreviousComparison again = reexport(base(), base(), record);
        ASSERT_EQ(again.outcome, PreviousComparison::Outcome::Compared);
        EXPECT_FALSE(again.changes.any()) << ChangesText(again.changes);
        EXPECT_EQ(again.changes.pupilsBefore, 7u);
        EXPECT_EQ(again.changes.paired, 7u);
    }
}

// A record whose ids this database does not know (restored from a copy,
// rebuilt): the names know the pupils, and the summary says why.
TEST(Changes, IdsOfAnotherDatabaseGiveWayToNames) {
    Export rebuilt = base();
    for (Pupil& p : rebuilt.pupils)
        p.id += 500;
    const PreviousComparison c = reexport(base(), rebuilt, true);
    ASSERT_EQ(c.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_EQ(c.changes.knownBy, ExportChanges::KnownBy::NamesIdsContradicted);
    EXPECT_EQ(c.changes.paired, 7u);
    EXPECT_FALSE(c.changes.any()) << ChangesText(c.changes);
    // Another year's pupils stay another year's, ids or not.
    Export nextYear = base();
    for (Pupil& p : nextYear.pupils) {
        p.id += 500;
        p.fam += "-Молодший";
        p.name += "-Інший";
    }
    EXPECT_EQ(reexport(base(), nextYear, true).changes.knownBy, ExportChanges::KnownBy::Ids);
}

// A previous file of the real export followed by junk: thousands of classes
// of one pupil each. Every list stops at ListedPerKind and counts the rest,
// classes as pupils.
TEST(Changes, EveryListIsBoundedClassesToo) {
    constexpr size_t junk = ExportChanges::ListedPerKind + 1500;
    Export withJunk = base();
    for (size_t i = 0; i < junk; ++i)
        withJunk.pupils.push_back({"Сміття-" + std::to_string(i), "Зайвий" + std::to_string(i), "Учень", "Іванович", "1",
                                   static_cast<std::int64_t>(10000 + i), static_cast<std::int64_t>(10000 + i)});
    const PreviousComparison c = compare(documentOf(withJunk), base());
    ASSERT_EQ(c.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_EQ(c.changes.removed, junk);
    EXPECT_EQ(c.changes.classesGone, junk);
    EXPECT_LE(c.changes.classes.size(), ExportChanges::ListedPerKind);
    const std::string text = ChangesText(c.changes);
    const std::string summary = ChangesSummary(c.changes);
    const auto lines = [](const std::string& t) { return static_cast<size_t>(std::count(t.begin(), t.end(), '\n')); };
    EXPECT_LE(lines(summary), ExportChanges::ListedPerKind + 5);
    EXPECT_LE(lines(text), 3 * ExportChanges::ListedPerKind + 20);
    EXPECT_TRUE(hasLine(text, "… і ще " + std::to_string(junk - ExportChanges::ListedPerKind))) << "pupils counted";
    // The classes listed and those counted after them come to all of them.
    size_t listed = 0;
    for (size_t at = summary.find("\nКласу "); at != std::string::npos; at = summary.find("\nКласу ", at + 1))
        ++listed;
    EXPECT_GT(listed, 0u);
    EXPECT_TRUE(hasLine(summary, "… і ще класів, яких більше немає: " + std::to_string(junk - listed) + "."))
        << summary.substr(summary.size() - 300);
    EXPECT_NE(text.find("… і ще класів: "), std::string::npos);
    EXPECT_EQ(ChangesHeadline(c.changes), "Порівняно з попереднім файлом: −" + std::to_string(junk));
}

// Ids that the names deny, whatever the record says of their database: a
// database at the same path rebuilt with its ids numbered anew, or a new
// year's database whose ids start again. A pupil's two names fixed at once
// stays that pupil.
TEST(Changes, IdsTheNamesContradictAreSetAside) {
    using KnownBy = ExportChanges::KnownBy;
    Export renumbered = base();
    for (Pupil& p : renumbered.pupils)
        p.id = p.id % 7 + 1;
    const PreviousComparison same = reexport(base(), renumbered, true);
    EXPECT_EQ(same.changes.knownBy, KnownBy::NamesIdsContradicted);
    EXPECT_FALSE(same.changes.any()) << "two files alike, no pupil changed:\n" << ChangesText(same.changes);
    EXPECT_EQ(ChangesHeadline(same.changes), "Порівняно з попереднім файлом: учні ті самі");
    // Only two pupils' ids swapped: the files alike all the same.
    Export swapped = base();
    std::swap(swapped.pupils[0].id, swapped.pupils[2].id);
    EXPECT_FALSE(reexport(base(), swapped, true).changes.any());

    Export nextYear = changed({{"11А", "Гаврилюк", "Денис", "Олексійович", "1", 1}, {"11А", "Кравченко", "Юлія", "Миколаївна", "2", 2},
                               {"11А", "Савчук", "Максим", "Ігорович", "1", 3}, {"11А", "Бабенко", "Ольга", "Павлівна", "2", 4},
                               {"11Б", "Руденко", "Віктор", "Андрійович", "1", 5}, {"11Б", "Федоренко", "Христина", "Олегівна", "2", 6},
                               {"11Б", "Ярош", "Степан", "Юрійович", "1", 7}});
    const PreviousComparison year = reexport(base(), nextYear, true);
    EXPECT_EQ(year.changes.knownBy, KnownBy::NamesIdsContradicted);
    EXPECT_TRUE(year.changes.anotherRoster());
    EXPECT_EQ(year.changes.changed + year.changes.moved, 0u) << ChangesText(year.changes);
    EXPECT_NE(ChangesText(year.changes).find("не відповідають їхнім іменам"), std::string::npos);

    Export fixed = base();
    fixed.pupils[1] = {"11А", "Гнатів", "Іванко", "Олегович", "1", 2};
    const PreviousComparison one = reexport(base(), fixed, true);
    EXPECT_EQ(one.changes.knownBy, KnownBy::Ids);
    EXPECT_EQ(ChangesHeadline(one.changes), "Порівняно з попереднім файлом: змінено: 1");
}

// The previous file as someone else may have left it: spaced out, members
// sorted, every letter escaped, a byte-order mark. Still the same pupils.
TEST(Changes, PreviousFileOfAnotherSpellingIsReadAlike) {
    const std::string ours = documentOf(base());
    std::string spelled = "\xEF\xBB\xBF" + nlohmann::json::parse(ours).dump(2, ' ', true) + "\r\n";
    ASSERT_NE(spelled.find("\\u0411"), std::string::npos);  // Б
    // Member names escaped too, where nobody would.
    for (size_t at = spelled.find("\"prizv\""); at != std::string::npos; at = spelled.find("\"prizv\"", at))
        spelled.replace(at, 7, "\"pri\\u007av\"");
    const PreviousComparison c = compare(spelled, base());
    ASSERT_EQ(c.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_FALSE(c.changes.any()) << ChangesText(c.changes);
}

// Saved again by an editor as Windows-1251: the names are read in that
// code page, so the pupils and their classes are the same ones.
TEST(Changes, PreviousFileInWindows1251IsReadAsSuch) {
    const std::string ours = documentOf(base());
    std::string ansi;
    for (size_t i = 0; i < ours.size();) {
        const utf8::Step step = utf8::next(std::string_view(ours).substr(i));
        const char32_t c = step.codePoint;
        if (c < 0x80)
            ansi += static_cast<char>(c);
        else if (c >= 0x410 && c <= 0x44F)
            ansi += static_cast<char>(0xC0 + (c - 0x410));
        else if (c == 0x406 || c == 0x456 || c == 0x407 || c == 0x457 || c == 0x404 || c == 0x454)
            ansi += static_cast<char>(c == 0x406 ? 0xB2 : c == 0x456 ? 0xB3 : c == 0x407 ? 0xAF : c == 0x457 ? 0xBF
                                                      : c == 0x404 ? 0xAA : 0xBA);
        else
            FAIL() << "no Windows-1251 byte for U+" << std::hex << static_cast<unsigned>(c);
        i += step.length;
    }
    ASSERT_FALSE(utf8::isValid(ansi));
    const PreviousComparison c = compare(ansi, base());
    ASSERT_EQ(c.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_EQ(c.changes.paired, 7u);
    EXPECT_TRUE(c.changes.windows1251);
    EXPECT_EQ(c.changes.classes.size(), 2u);
    EXPECT_EQ(ChangesHeadline(c.changes), "Порівняно з попереднім файлом: учні ті самі");
    EXPECT_NE(ChangesText(c.changes).find("Windows-1251"), std::string::npos);
}

// One damaged byte in a UTF-8 file spoils only the name it is in: that one
// shows "�" where the byte was, every other pupil reads as written, and the
// file is not taken for Windows-1251.
TEST(Changes, ADamagedByteSpoilsOnlyItsOwnName) {
    std::string damaged = documentOf(base());
    const size_t at = damaged.find("Гнатюк");
    ASSERT_NE(at, std::string::npos);
    damaged[at + 2] = '\xFF';  // the first byte of "н"
    const PreviousComparison c = compare(damaged, base());
    ASSERT_EQ(c.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_FALSE(c.changes.windows1251);
    EXPECT_EQ(c.changes.paired, 7u);
    EXPECT_EQ(ChangesHeadline(c.changes), "Порівняно з попереднім файлом: змінено: 1");
    EXPECT_TRUE(hasLine(ChangesText(c.changes), "Г\uFFFD\uFFFDатюк Іван Олегович → Гнатюк Іван Олегович, клас 11А (можливо, "
                                                "це інший учень: зіставлено лише за схожістю імен)"))
        << ChangesText(c.changes);
}

// A record is believed only where it describes the file as it is (not as
// someone has since edited it), every class's pupils included, and comes
// from the database being exported; a file that was moved finds its record
// by its bytes. Otherwise the pupils go by names, for the reason that holds.
TEST(Changes, ARecordIsBelievedOnlyWhereItDescribesTheFile) {
    using KnownBy = ExportChanges::KnownBy;
    const StudentTable table = tableOf(base().pupils);
    const Document written = Document::fromRoster(table, GroupClasses(table), {"AB", 50});
    const std::string text = DocumentText(written);
    std::string edited = text;
    edited.replace(edited.find("Гнатюк"), std::string("Гнатюк").size(), "Гнатюк-Бондар");
    const fs::path folder =
        fs::temp_directory_path() /
        ("talviron-records-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path records = folder / "records";
    const ExportTarget target = ExportTarget::resolve(folder / "11students.json");
    fs::create_directories(folder);
    ASSERT_TRUE(WriteRecord(records, target, written, HashOf(text), "created 01"));
    const auto knownBy = [&](const std::string& file, const fs::path& at, const std::string& database = "created 01") {
        return KnowPupils(ParsePreviousFile(file), records, ExportTarget::resolve(at), database).knownBy;
    };

    const Previous same = KnowPupils(ParsePreviousFile(text), records, target, "created 01");
    EXPECT_EQ(same.knownBy, KnownBy::Ids);
    EXPECT_EQ(same.file.document.pupilId(1), 2);
    const Previous stale = KnowPupils(ParsePreviousFile(edited), records, target, "created 01");
    EXPECT_EQ(stale.knownBy, KnownBy::NamesOtherFile);
    EXPECT_FALSE(stale.file.document.hasIds());
    // The folder renamed, the file carried on a USB stick: the same bytes.
    EXPECT_EQ(knownBy(text, folder / "moved" / "11students.json"), KnownBy::Ids);
    EXPECT_EQ(knownBy(edited, folder / "moved" / "11students.json"), KnownBy::NamesNoRecord);
    // Restored, or made anew: another database, whose ids mean other pupils.
    EXPECT_EQ(knownBy(text, target.name, "created 02"), KnownBy::NamesOtherDatabase);

    // The pupils of each class counted: a record whose classes split the
    // same pupils otherwise describes another file.
    const std::string hash = HashOf(text);
    std::ofstream(RecordFile(records, target), std::ios::binary | std::ios::trunc)
        << "TALVIRON pupil ids 2\ndatabase created 01\nfile " << hash
        << "\nclass 1 3\n1\n2\n3\nclass 2 4\n4\n5\n6\n7\n";
    EXPECT_EQ(ReadRecord(RecordFile(records, target))->pupils.size(), 7u);
    EXPECT_EQ(knownBy(text, target.name), KnownBy::NamesRecordUnreadable);
    // A record damaged on disk says so.
    std::ofstream(RecordFile(records, target), std::ios::binary | std::ios::trunc)
        << "TALVIRON pupil ids 2\ndatabase created 01\nfile " << hash << "\n7\n";
    EXPECT_EQ(knownBy(text, target.name), KnownBy::NamesRecordUnreadable);
    // One of an older version knew no database: as none.
    std::ofstream(RecordFile(records, target), std::ios::binary | std::ios::trunc)
        << "TALVIRON pupil ids 1\nfile " << hash << "\nclass 1 4\n1\n2\n3\n4\nclass 2 3\n5\n6\n7\n";
    EXPECT_EQ(knownBy(text, target.name), KnownBy::NamesNoRecord);

    // An export whose record could not be written: the next one says so,
    // until a record is written again.
    fs::remove(RecordFile(records, target));
    fs::create_directory(RecordFile(records, target));
    EXPECT_FALSE(WriteRecord(records, target, written, HashOf(edited), "created 01"));
    EXPECT_EQ(knownBy(edited, target.name), KnownBy::NamesRecordNotWritten);
    fs::remove(RecordFile(records, target));
    EXPECT_TRUE(WriteRecord(records, target, written, HashOf(text), "created 01"));
    EXPECT_EQ(knownBy(edited, target.name), KnownBy::NamesOtherFile);
    EXPECT_EQ(knownBy(text, target.name), KnownBy::Ids);
    fs::remove_all(folder);
}

// Records of files no export has written for long go, and never more than
// a bounded number stay.
TEST(Changes, RecordsArePruned) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("talviron-pruned-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const StudentTable table = tableOf(base().pupils);
    const Document written = Document::fromRoster(table, GroupClasses(table), {"AB", 50});
    ASSERT_TRUE(WriteRecord(folder, ExportTarget::resolve(folder / "old.json"), written, "1:0"));
    fs::last_write_time(RecordFile(folder, ExportTarget::resolve(folder / "old.json")),
                        fs::file_time_type::clock::now() - RecordLifetime - std::chrono::hours(24));
    ASSERT_TRUE(WriteRecord(folder, ExportTarget::resolve(folder / "recent.json"), written, "1:1"));
    EXPECT_FALSE(fs::exists(RecordFile(folder, ExportTarget::resolve(folder / "old.json"))));
    // More records than are kept, each a minute younger than the one
    // before: the oldest go when the next is written.
    const auto now = fs::file_time_type::clock::now();
    for (size_t i = 0; i < RecordsKept + 5; ++i) {
        const fs::path record = folder / ("record-" + std::to_string(i) + ".ids");
        std::ofstream(record) << "TALVIRON pupil ids 2\n";
        fs::last_write_time(record, now - std::chrono::minutes(RecordsKept + 5 - i));
    }
    ASSERT_TRUE(WriteRecord(folder, ExportTarget::resolve(folder / "next.json"), written, "1:2"));
    size_t kept = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++kept;
    EXPECT_EQ(kept, RecordsKept);
    EXPECT_FALSE(fs::exists(folder / "record-6.ids"));
    EXPECT_TRUE(fs::exists(folder / "record-7.ids"));
    EXPECT_TRUE(fs::exists(RecordFile(folder, ExportTarget::resolve(folder / "next.json"))));
    fs::remove_all(folder);
}

// The known values of XXH64, so that a record written on one machine is
// read alike on another.
TEST(Changes, FileHashIsXxh64) {
    EXPECT_EQ(HashOf(""), "0:ef46db3751d8e999");
    EXPECT_EQ(HashOf("abc"), "3:44bc2cf5ad770999");
    std::string long_(1000, 'x');
    FileHash pieces;
    for (size_t i = 0; i < long_.size(); i += 7)
        pieces.add(std::string_view(long_).substr(i, 7));
    EXPECT_EQ(pieces.text(), HashOf(long_));
}

struct Unreadable {
    std::string name;
    std::string text;
    NotComparableReason reason;
    std::uint64_t at;
    std::string shown;
    friend void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }
};

class PreviousNotComparable : public ::testing::TestWithParam<Unreadable> {};

// The window says it in words; talviron-export's log adds where it shows.
TEST_P(PreviousNotComparable, IsNamedNeverThrown) {
    const Unreadable& c = GetParam();
    const PreviousComparison comparison = compare(c.text, base());
    ASSERT_EQ(comparison.outcome, PreviousComparison::Outcome::NotComparable);
    EXPECT_EQ(comparison.why.reason, c.reason);
    EXPECT_EQ(comparison.why.at, c.at);
    EXPECT_EQ(NotComparableText(comparison.why), c.shown);
    EXPECT_EQ(NotComparableText(comparison.why).find("байт"), std::string::npos);
    if (c.reason == NotComparableReason::NotJson || c.reason == NotComparableReason::NotAnExport) {
        EXPECT_NE(NotComparableDetail(comparison.why).find("байт " + std::to_string(c.at + 1) + ")"), std::string::npos)
            << NotComparableDetail(comparison.why);
    }
}

const std::string whole = documentOf(base());
const std::string broken = "Попередній файл не порівняно: він пошкоджений або обірваний.";
const std::string notOurs = "Попередній файл не порівняно: це не файл експорту учнів.";

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviousNotComparable,
    ::testing::Values(
        Unreadable{"NotJson", "previous", NotComparableReason::NotJson, 0, broken},
        Unreadable{"NoBytes", "", NotComparableReason::Empty, 0, "Попередній файл не порівняно: він порожній."},
        Unreadable{"OnlyBlanks", " \n", NotComparableReason::NotJson, 2, broken},
        // An export stopped half-way by a full disk in an older program.
        Unreadable{"CutShort", whole.substr(0, whole.size() - 40), NotComparableReason::NotJson, whole.size() - 40, broken},
        Unreadable{"SomethingAfterTheDocument", whole + "x", NotComparableReason::NotJson, whole.size(), broken},
        // What an older program wrote for a name with a double quote.
        Unreadable{"UnescapedQuote", R"({"11А":{"1":{"prizv":"Кар"ївна"}}})", NotComparableReason::NotJson, 30, broken},
        Unreadable{"ArrayOfPupils", R"([{"prizv":"Бондар"}])", NotComparableReason::NotAnExport, 0, notOurs},
        Unreadable{"ClassNotAnObject", R"({"11А":[1,2]})", NotComparableReason::NotAnExport, 8, notOurs},
        // The file of another program, or another format of the service.
        Unreadable{"PupilWithoutSurname", R"({"11А":{"1":{"name":"Анна","surname":"Бондар"}}})",
                   NotComparableReason::NotAnExport, 13, notOurs},
        Unreadable{"NameNotAString", R"({"11А":{"1":{"prizv":7,"uname":"","pobat":""}}})",
                   NotComparableReason::NotAnExport, 22, notOurs},
        // Nested past any document: refused, not a stack overflow.
        Unreadable{"NestedTooDeep",
                   R"({"11А":{"1":{"prizv":"","uname":"","pobat":"","gr":)" + std::string(100000, '[') +
                       std::string(100000, ']') + "}}}",
                   NotComparableReason::NotAnExport, 85, notOurs}),
    [](const auto& info) { return info.param.name; });

// The new side is made from the roster, the old one read back from the
// file: for the comparison to mean anything they must agree on every text
// the writer touches (escapes, control characters, bytes that are not UTF-8).
TEST(Changes, TheNewExportReadsBackAsItWasMade) {
    const Export tricky = changed({{"11\"А\\", "Кар\"ївна", "Ім\x01я\t", "По батькові\n", "1"},
                                   {"11\"А\\", "Вовк", "\xF0\x9F\x98\x80", "", "2"},
                                   {"11Б", "Вовк", "Марія", "", "2"}},
                                  2147483645, "A\xFF\x7F");
    const StudentTable table = tableOf(tricky.pupils);
    const Document made = Document::fromRoster(table, GroupClasses(table), {tricky.seriya, tricky.first});
    const PreviousFile read = ParsePreviousFile(DocumentText(made));
    ASSERT_EQ(read.state, PreviousFile::State::Read);
    ASSERT_EQ(read.document.size(), 3u);
    ASSERT_EQ(made.size(), 3u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(read.document.classKey(read.document.classOf(i)), made.classKey(made.classOf(i))) << i;
        EXPECT_EQ(read.document.fam(i), made.fam(i)) << i;
        EXPECT_EQ(read.document.name(i), made.name(i)) << i;
        EXPECT_EQ(read.document.otch(i), made.otch(i)) << i;
        EXPECT_EQ(read.document.sex(i), made.sex(i)) << i;
        EXPECT_EQ(read.document.rnum(i), made.rnum(i)) << i;
        EXPECT_EQ(read.document.series(i), made.series(i)) << i;
    }
    EXPECT_EQ(made.rnum(2), "2147483647");
    EXPECT_EQ(made.series(0), "A\xEF\xBF\xBD\x7F");
    EXPECT_FALSE(CompareDocuments(read.document, made).any());
}

class PreviousFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937_64 random(std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        do
            folder_ = fs::temp_directory_path() / ("talviron-previous-test-" + std::to_string(random()));
        while (!fs::create_directory(folder_));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    fs::path folder_;
};

// A file far larger than the reader's buffer, its strings and escapes cut
// at every kind of place by the buffer's edges: read in pieces exactly as
// read whole.
TEST_F(PreviousFileOnDisk, ReadInPiecesAsWhole) {
    Export many;
    many.first = 1;
    const char* const tails[] = {"", "\"", "\\", "\t", "ї", "\x01", "\xF0\x9F\x98\x80"};
    for (int i = 0; i < 8000; ++i)
        many.pupils.push_back({"11-" + std::to_string(i / 30), "Прізвище" + std::string(static_cast<size_t>(i % 13), 'x') + tails[i % 7],
                               "Ім’я" + std::to_string(i), tails[(i / 7) % 7], i % 2 ? "1" : "2"});
    // A member name across the edge of the first piece (the reader's pieces
    // are 256 KiB): the first surname grows until one lies there.
    constexpr size_t edge = 256 * 1024;
    const size_t before = documentOf(many).rfind("\"prizv\"", edge - 4);
    many.pupils[0].fam += std::string(edge - 3 - before, 'x');
    const std::string text = documentOf(many);
    ASSERT_EQ(text.compare(edge - 3, 7, "\"prizv\""), 0);
    ASSERT_GT(text.size(), 3 * edge);
    const PreviousFile whole = ParsePreviousFile(text);
    const PreviousFile pieces = ReadPreviousFile(write("11students.json", text));
    ASSERT_EQ(whole.state, PreviousFile::State::Read);
    ASSERT_EQ(pieces.state, PreviousFile::State::Read);
    ASSERT_EQ(pieces.document.size(), 8000u);
    EXPECT_FALSE(CompareDocuments(whole.document, pieces.document).any());
    EXPECT_EQ(pieces.hash, whole.hash);
    EXPECT_EQ(pieces.hash, HashOf(text));
    EXPECT_EQ(pieces.document.fam(0), many.pupils[0].fam);
    for (size_t i = 0; i < 8000; i += 499) {
        EXPECT_EQ(pieces.document.fam(i), many.pupils[i].fam) << i;
        EXPECT_EQ(pieces.document.otch(i), many.pupils[i].otch) << i;
    }
    // Cut short in the last piece: still only "not JSON", at the right byte.
    const PreviousFile cut = ReadPreviousFile(write("cut.json", text.substr(0, text.size() - 3)));
    ASSERT_EQ(cut.state, PreviousFile::State::NotComparable);
    EXPECT_EQ(cut.why.reason, NotComparableReason::NotJson);
    EXPECT_EQ(cut.why.at, text.size() - 3);
}

TEST_F(PreviousFileOnDisk, WhatIsNoFileIsNotComparableAndNeverWaitedFor) {
    EXPECT_EQ(ReadPreviousFile(folder_ / "11students.json").state, PreviousFile::State::Missing);

    fs::create_directory(folder_ / "folder");
    const PreviousFile folder = ReadPreviousFile(folder_ / "folder");
    EXPECT_EQ(folder.state, PreviousFile::State::NotComparable);
    EXPECT_EQ(folder.why.reason, NotComparableReason::NotAFile);

    const PreviousFile empty = ReadPreviousFile(write("empty.json", ""));
    EXPECT_EQ(empty.why.reason, NotComparableReason::Empty);

    // Sparse: takes no room, yet larger than any grade's file.
    const fs::path huge = write("huge.json", "{");
    fs::resize_file(huge, LargestPreviousFile + 1);
    const PreviousFile large = ReadPreviousFile(huge);
    EXPECT_EQ(large.state, PreviousFile::State::NotComparable);
    EXPECT_EQ(large.why.reason, NotComparableReason::TooLarge);

    // A file that grows while it is read: cut off once more bytes have been
    // read than any export holds, whatever its size was at the start.
    const fs::path growing = write("growing.json", R"({"11А":{"1":{"prizv":")" + std::string(1000, 'a'));
    const std::string more(8 * 1024 * 1024, 'a');
    std::uint64_t added = 0;
    const PreviousFile grown = ReadPreviousFile(growing, [&] {
        if (added <= LargestPreviousFile) {
            std::ofstream(growing, std::ios::binary | std::ios::app) << more;
            added += more.size();
        }
        return false;
    });
    EXPECT_EQ(grown.state, PreviousFile::State::NotComparable);
    EXPECT_EQ(grown.why.reason, NotComparableReason::TooLarge);
    fs::remove(growing);

#ifndef _WIN32
    // Opening a pipe for reading waits for a writer that never comes.
    const fs::path pipe = folder_ / "pipe.json";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const PreviousFile fifo = ReadPreviousFile(pipe);
    EXPECT_EQ(fifo.state, PreviousFile::State::NotComparable);
    EXPECT_EQ(fifo.why.reason, NotComparableReason::NotAFile);
#endif
}

// The reading on its own thread gives the same as reading in place, and an
// export that leaves early does not wait for the whole file.
TEST_F(PreviousFileOnDisk, ReadingBesideTheExport) {
    const fs::path file = write("11students.json", documentOf(base()));
    {
        PreviousFileReading reading(ExportTarget::resolve(file), {}, {});
        const Previous read = reading.take();
        ASSERT_EQ(read.file.state, PreviousFile::State::Read);
        EXPECT_EQ(read.file.document.size(), 7u);
    }
    {
        std::stop_source stop;
        stop.request_stop();
        PreviousFileReading reading(ExportTarget::resolve(file), {}, stop.get_token());
        // Stopped before it began: the one piece is never asked for.
        EXPECT_EQ(reading.take().file.state, PreviousFile::State::NotComparable);
    }
    PreviousFileReading missing(ExportTarget::resolve(folder_ / "9students.json"), {}, {});
    EXPECT_EQ(missing.take().file.state, PreviousFile::State::Missing);
}

}  // namespace
}  // namespace talviron::exporter
