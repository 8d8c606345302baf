// The comparison with the previous file: the reader of the previous
// document, the pairing of pupils and the texts the window shows.

#include "export/ExportChanges.h"
#include "export/ExportDocument.h"
#include "export/Grouping.h"
#include "export/PreviousFile.h"

#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace talviron::exporter {
namespace {

namespace fs = std::filesystem;

struct Pupil {
    std::string classKey, fam, name, otch, sex;
};

// What one export was asked for: pupils in document order.
struct Export {
    std::vector<Pupil> pupils;
    std::int32_t first = 50;
    std::string seriya = "AB";
};

StudentTable tableOf(const std::vector<Pupil>& pupils) {
    StudentTable table;
    std::int64_t id = 0;
    for (const Pupil& p : pupils)
        table.push_back({p.fam, p.name, p.otch, p.sex, p.classKey, ++id, p.sex == "1" ? 1 : 2});
    return table;
}

std::string documentOf(const Export& e) {
    const StudentTable table = tableOf(e.pupils);
    std::int32_t first = e.first;
    return BuildExportDocument(table, GroupClasses(table), e.seriya, e.first > 0, first);
}

// The new export `now` beside the previous file's text, as the export
// compares them.
PreviousComparison compare(const std::string& previous, const Export& now) {
    const StudentTable table = tableOf(now.pupils);
    return ComparePrevious(ParsePreviousFile(previous), table, GroupClasses(table), now.seriya, now.first > 0,
                           now.first);
}

const Pupil bondar{"11А", "Бондар", "Анна", "Петрівна", "2"};
const Pupil hnatiuk{"11А", "Гнатюк", "Іван", "Олегович", "1"};
const Pupil ivanenko{"11А", "Іваненко", "Олена", "Петрівна", "2"};
const Pupil koval{"11А", "Коваль", "Ірина", "Ярославівна", "2"};
const Pupil andriienko{"11Б", "Андрієнко", "Олег", "Ігорович", "1"};
const Pupil vovk{"11Б", "Вовк", "Марія", "Карпівна", "2"};
const Pupil lytvyn{"11Б", "Литвин", "Богдан", "Васильович", "1"};

// Seven pupils in two classes, numbered 50 to 56.
Export base() {
    return {{bondar, hnatiuk, ivanenko, koval, andriienko, vovk, lytvyn}};
}

Pupil with(Pupil p, std::string classKey) {
    p.classKey = std::move(classKey);
    return p;
}

Export changed(std::vector<Pupil> pupils, std::int32_t first = 50, std::string seriya = "AB") {
    return {std::move(pupils), first, std::move(seriya)};
}

struct Case {
    std::string name;
    Export before;
    Export after;
    std::string headline;
    std::string text;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Changes : public ::testing::TestWithParam<Case> {};

TEST_P(Changes, AreToldAsTheSecretaryReadsThem) {
    const Case& c = GetParam();
    const PreviousComparison comparison = compare(documentOf(c.before), c.after);
    ASSERT_EQ(comparison.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_TRUE(comparison.changes.any());
    EXPECT_EQ(ChangesHeadline(comparison.changes), c.headline);
    EXPECT_EQ(ChangesText(comparison.changes), c.text);
}

const std::string classes74 = "\nУчнів у класах (було → тепер):\n11А: 4 → 4\n11Б: 3 → 3\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Changes,
    ::testing::Values(
        Case{"PupilAdded", changed(base().pupils, 0),
             changed({bondar, hnatiuk, {"11А", "Дорош", "Петро", "Іванович", "1"}, ivanenko, koval, andriienko, vovk,
                      lytvyn},
                     0),
             "Порівняно з попереднім файлом: +1",
             "Учнів було 7, тепер 8.\n\nДодано (1):\nДорош Петро Іванович, клас 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 5\n11Б: 3 → 3\n"},
        // The numbers of everyone after the one who left: one line, not five.
        Case{"PupilRemoved", base(), changed({bondar, ivanenko, koval, andriienko, vovk, lytvyn}),
             "Порівняно з попереднім файлом: −1",
             "Учнів було 7, тепер 6.\n\nВилучено (1):\nГнатюк Іван Олегович, клас 11А\n"
             "\nРеєстраційні номери:\nз 52 і далі зсунулися на −1 (тепер з 51)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n11Б: 3 → 3\n"},
        Case{"NumbersShiftedByANewPupil", base(),
             changed({bondar, hnatiuk, ivanenko, koval, {"11Б", "Абрамчук", "Ганна", "Іванівна", "2"}, andriienko, vovk,
                      lytvyn}),
             "Порівняно з попереднім файлом: +1",
             "Учнів було 7, тепер 8.\n\nДодано (1):\nАбрамчук Ганна Іванівна, клас 11Б\n"
             "\nРеєстраційні номери:\nз 54 і далі зсунулися на +1 (тепер з 55)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 4\n11Б: 3 → 4\n"},
        // Her own new number comes with the move; those she passed move
        // back by one, and the pupil after her new place keeps his.
        Case{"PupilMovedToAnotherClass", base(),
             changed({bondar, hnatiuk, ivanenko, andriienko, vovk, with(koval, "11Б"), lytvyn}),
             "Порівняно з попереднім файлом: перейшли до іншого класу: 1",
             "Учнів було 7, тепер 7.\n\nПерейшли до іншого класу (1):\nКоваль Ірина Ярославівна: клас 11А → 11Б\n"
             "\nРеєстраційні номери:\n54–55 зсунулися на −1 (тепер 53–54)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n11Б: 3 → 4\n"},
        Case{"RenamedInPlace", base(),
             changed({bondar, hnatiuk, {"11А", "Іваненко-Петренко", "Олена", "Петрівна", "2"}, koval, andriienko, vovk,
                      lytvyn}),
             "Порівняно з попереднім файлом: змінено: 1",
             "Учнів було 7, тепер 7.\n\nЗмінено (1):\n"
             "Іваненко Олена Петрівна → Іваненко-Петренко Олена Петрівна, клас 11А\n" +
                 classes74},
        // Nothing but the place in common: one left, another came.
        Case{"AnotherPupilInTheSamePlace", base(),
             changed({bondar, hnatiuk, {"11А", "Ігнатенко", "Зоряна", "Миколаївна", "2"}, koval, andriienko, vovk,
                      lytvyn}),
             "Порівняно з попереднім файлом: +1, −1",
             "Учнів було 7, тепер 7.\n\nДодано (1):\nІгнатенко Зоряна Миколаївна, клас 11А\n"
             "\nВилучено (1):\nІваненко Олена Петрівна, клас 11А\n" +
                 classes74},
        Case{"SexChanged", base(),
             changed({bondar, hnatiuk, ivanenko, koval, {"11Б", "Андрієнко", "Олег", "Ігорович", "2"}, vovk, lytvyn}),
             "Порівняно з попереднім файлом: змінено: 1",
             "Учнів було 7, тепер 7.\n\nЗмінено (1):\nАндрієнко Олег Ігорович, клас 11Б: стать 1 → 2\n" + classes74},
        Case{"SeriesChanged", base(), changed(base().pupils, 50, "ВА"), "Порівняно з попереднім файлом: змінено: 7",
             "Учнів було 7, тепер 7.\n\nЗмінено (7):\nСерія AB → ВА: усі учні (7)\n" + classes74},
        Case{"FirstNumberChanged", base(), changed(base().pupils, 1), "Порівняно з попереднім файлом: змінено: 7",
             "Учнів було 7, тепер 7.\n\nЗмінено (7):\n\nРеєстраційні номери:\nз 50 і далі зсунулися на −49 (тепер з 1)\n" +
                 classes74},
        Case{"NumberingSwitchedOn", changed(base().pupils, 0), base(), "Порівняно з попереднім файлом: змінено: 7",
             "Учнів було 7, тепер 7.\n\nЗмінено (7):\n\nРеєстраційні номери:\nз’явилися: 50–56 (7 учнів)\n" +
                 classes74},
        // Renamed in the school system: the class is another, its pupils moved.
        Case{"ClassRenamed", base(),
             changed({bondar, hnatiuk, ivanenko, koval, with(andriienko, "11В"), with(vovk, "11В"), with(lytvyn, "11В")}),
             "Порівняно з попереднім файлом: перейшли до іншого класу: 3",
             "Учнів було 7, тепер 7.\nНовий клас 11В: 3 учні.\nКласу 11Б більше немає (було 3 учні).\n"
             "\nПерейшли до іншого класу (3):\nАндрієнко Олег Ігорович: клас 11Б → 11В\n"
             "Вовк Марія Карпівна: клас 11Б → 11В\nЛитвин Богдан Васильович: клас 11Б → 11В\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 4\n11В: 0 → 3\n11Б: 3 → 0\n"},
        // Namesakes in two classes, and the one in 11А left: she is the one
        // removed, the other stays where she was (not "moved").
        Case{"NamesakeLeftNotMoved", changed({bondar, hnatiuk, ivanenko, koval, andriienko, vovk, with(koval, "11Б"), lytvyn}),
             changed({bondar, hnatiuk, ivanenko, andriienko, vovk, with(koval, "11Б"), lytvyn}),
             "Порівняно з попереднім файлом: −1",
             "Учнів було 8, тепер 7.\n\nВилучено (1):\nКоваль Ірина Ярославівна, клас 11А\n"
             "\nРеєстраційні номери:\nз 54 і далі зсунулися на −1 (тепер з 53)\n"
             "\nУчнів у класах (було → тепер):\n11А: 4 → 3\n11Б: 4 → 4\n"},
        // Two of one name in one class, one left: counted, not confused.
        Case{"NamesakesInOneClassCounted", changed({bondar, hnatiuk, ivanenko, koval, koval, andriienko}, 0),
             changed({bondar, hnatiuk, ivanenko, koval, andriienko}, 0), "Порівняно з попереднім файлом: −1",
             "Учнів було 6, тепер 5.\n\nВилучено (1):\nКоваль Ірина Ярославівна, клас 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 5 → 4\n11Б: 1 → 1\n"},
        // A grade without pupils wrote {} last time.
        Case{"PreviousFileEmptyObject", changed({}), changed({bondar, andriienko}),
             "Порівняно з попереднім файлом: +2",
             "Учнів було 0, тепер 2.\nНовий клас 11А: 1 учень.\nНовий клас 11Б: 1 учень.\n"
             "\nДодано (2):\nБондар Анна Петрівна, клас 11А\nАндрієнко Олег Ігорович, клас 11Б\n"
             "\nУчнів у класах (було → тепер):\n11А: 0 → 1\n11Б: 0 → 1\n"},
        // The file of grade 9 under grade 11's name: every pupil differs.
        Case{"PreviousFileOfAnotherGrade", changed({with(koval, "9А"), with(hnatiuk, "9Б")}, 0),
             changed({bondar, with(koval, "11А")}, 0), "Порівняно з попереднім файлом: +1, −1, перейшли до іншого класу: 1",
             "Учнів було 2, тепер 2.\nНовий клас 11А: 2 учні.\nКласу 9А більше немає (було 1 учень).\n"
             "Класу 9Б більше немає (було 1 учень).\n"
             "\nДодано (1):\nБондар Анна Петрівна, клас 11А\n\nВилучено (1):\nГнатюк Іван Олегович, клас 9Б\n"
             "\nПерейшли до іншого класу (1):\nКоваль Ірина Ярославівна: клас 9А → 11А\n"
             "\nУчнів у класах (було → тепер):\n11А: 0 → 2\n9А: 1 → 0\n9Б: 1 → 0\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Changes, SameExportAgainChangesNothing) {
    const PreviousComparison again = compare(documentOf(base()), base());
    ASSERT_EQ(again.outcome, PreviousComparison::Outcome::Compared);
    EXPECT_FALSE(again.changes.any()) << ChangesText(again.changes);
    EXPECT_EQ(again.changes.pupilsBefore, 7u);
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

// A previous file edited by hand may hold bytes that are not UTF-8: they
// are compared as they are and shown replaced, as the writer would.
TEST(Changes, BytesThatAreNotUtf8AreShownReplaced) {
    std::string previous = documentOf(base());
    previous.replace(previous.find("Бондар"), 12, "Бондар\xFF");
    const PreviousComparison c = compare(previous, base());
    ASSERT_EQ(c.outcome, PreviousComparison::Outcome::Compared);
    const std::string text = ChangesText(c.changes);
    EXPECT_NE(text.find("\nБондар\xEF\xBF\xBD Анна Петрівна → Бондар Анна Петрівна, клас 11А\n"), std::string::npos)
        << text;
    EXPECT_TRUE(utf8::isValid(text));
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

TEST_P(PreviousNotComparable, IsNamedNeverThrown) {
    const Unreadable& c = GetParam();
    const PreviousComparison comparison = compare(c.text, base());
    ASSERT_EQ(comparison.outcome, PreviousComparison::Outcome::NotComparable);
    EXPECT_EQ(comparison.why.reason, c.reason);
    EXPECT_EQ(comparison.why.at, c.at);
    EXPECT_EQ(NotComparableText(comparison.why), c.shown);
}

const std::string whole = documentOf(base());

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviousNotComparable,
    ::testing::Values(
        Unreadable{"NotJson", "previous", NotComparableReason::NotJson, 0,
                   "Попередній файл не порівняно: це не JSON або файл обірваний (байт 1)."},
        Unreadable{"NoBytes", "", NotComparableReason::Empty, 0, "Попередній файл не порівняно: він порожній."},
        Unreadable{"OnlyBlanks", " \n", NotComparableReason::NotJson, 2,
                   "Попередній файл не порівняно: це не JSON або файл обірваний (байт 3)."},
        // An export stopped half-way by a full disk in an older program.
        Unreadable{"CutShort", whole.substr(0, whole.size() - 40), NotComparableReason::NotJson, whole.size() - 40,
                   "Попередній файл не порівняно: це не JSON або файл обірваний (байт " +
                       std::to_string(whole.size() - 39) + ")."},
        Unreadable{"SomethingAfterTheDocument", whole + "x", NotComparableReason::NotJson, whole.size(),
                   "Попередній файл не порівняно: це не JSON або файл обірваний (байт " +
                       std::to_string(whole.size() + 1) + ")."},
        // What an older program wrote for a name with a double quote.
        Unreadable{"UnescapedQuote", R"({"11А":{"1":{"prizv":"Кар"ївна"}}})", NotComparableReason::NotJson, 30,
                   "Попередній файл не порівняно: це не JSON або файл обірваний (байт 31)."},
        Unreadable{"ArrayOfPupils", R"([{"prizv":"Бондар"}])", NotComparableReason::NotAnExport, 0,
                   "Попередній файл не порівняно: це не файл експорту учнів (байт 1)."},
        Unreadable{"ClassNotAnObject", R"({"11А":[1,2]})", NotComparableReason::NotAnExport, 8,
                   "Попередній файл не порівняно: це не файл експорту учнів (байт 9)."},
        // The file of another program, or another format of the service.
        Unreadable{"PupilWithoutSurname", R"({"11А":{"1":{"name":"Анна","surname":"Бондар"}}})",
                   NotComparableReason::NotAnExport, 13,
                   "Попередній файл не порівняно: це не файл експорту учнів (байт 14)."},
        Unreadable{"NameNotAString", R"({"11А":{"1":{"prizv":7,"uname":"","pobat":""}}})",
                   NotComparableReason::NotAnExport, 22,
                   "Попередній файл не порівняно: це не файл експорту учнів (байт 23)."},
        // Nested past any document: refused, not a stack overflow.
        Unreadable{"NestedTooDeep",
                   R"({"11А":{"1":{"prizv":"","uname":"","pobat":"","gr":)" + std::string(100000, '[') +
                       std::string(100000, ']') + "}}}",
                   NotComparableReason::NotAnExport, 85,
                   "Попередній файл не порівняно: це не файл експорту учнів (байт 86)."}),
    [](const auto& info) { return info.param.name; });

// The new side is made from the roster, the old one read back from the
// file: for the comparison to mean anything they must agree on every text
// the writer touches (escapes, control characters, bytes that are not UTF-8).
TEST(Changes, TheNewExportReadsBackAsItWasMade) {
    const Export tricky = changed({{"11\"А\\", "Кар\"ївна", "Ім\x01я\t", "По батькові\n", "1"},
                                   {"11\"А\\", "Bad\xC3", "\xF0\x9F\x98\x80", "", "2"},
                                   {"11Б", "Вовк", "Марія", "", "2"}},
                                  2147483645, "A\xFF\x7F");
    const StudentTable table = tableOf(tricky.pupils);
    const Grouping grouping = GroupClasses(table);
    std::int32_t first = tricky.first;
    const PreviousFile read = ParsePreviousFile(BuildExportDocument(table, grouping, tricky.seriya, true, first));
    ASSERT_EQ(read.state, PreviousFile::State::Read);
    const ExportedPupils made = FromRoster(table, grouping, tricky.seriya, true, tricky.first);
    ASSERT_EQ(read.pupils.size(), 3u);
    ASSERT_EQ(made.size(), 3u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(read.pupils.classKey(read.pupils.classOf(i)), made.classKey(made.classOf(i))) << i;
        EXPECT_EQ(read.pupils.position(i), made.position(i)) << i;
        EXPECT_EQ(read.pupils.fam(i), made.fam(i)) << i;
        EXPECT_EQ(read.pupils.name(i), made.name(i)) << i;
        EXPECT_EQ(read.pupils.otch(i), made.otch(i)) << i;
        EXPECT_EQ(read.pupils.sex(i), made.sex(i)) << i;
        EXPECT_EQ(read.pupils.rnum(i), made.rnum(i)) << i;
        EXPECT_EQ(read.pupils.seriya(i), made.seriya(i)) << i;
    }
    EXPECT_EQ(made.rnum(2), "2147483647");
    EXPECT_EQ(made.fam(1), "Bad\xEF\xBF\xBD");
    EXPECT_FALSE(CompareExports(read.pupils, made).any());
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
    ASSERT_EQ(pieces.pupils.size(), 8000u);
    EXPECT_FALSE(CompareExports(whole.pupils, pieces.pupils).any());
    EXPECT_EQ(pieces.pupils.fam(0), many.pupils[0].fam);
    for (size_t i = 0; i < 8000; i += 499) {
        EXPECT_EQ(pieces.pupils.fam(i), many.pupils[i].fam) << i;
        EXPECT_EQ(pieces.pupils.otch(i), many.pupils[i].otch) << i;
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
        PreviousFileReading reading(file, {});
        const PreviousFile read = reading.take();
        ASSERT_EQ(read.state, PreviousFile::State::Read);
        EXPECT_EQ(read.pupils.size(), 7u);
    }
    {
        std::stop_source stop;
        stop.request_stop();
        PreviousFileReading reading(file, stop.get_token());
        // Stopped before it began: the one piece is never asked for.
        EXPECT_EQ(reading.take().state, PreviousFile::State::NotComparable);
    }
    PreviousFileReading missing(folder_ / "9students.json", {});
    EXPECT_EQ(missing.take().state, PreviousFile::State::Missing);
}

}  // namespace
}  // namespace talviron::exporter
