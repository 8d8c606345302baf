#include "export/roster/StudentTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talviron::exporter {
namespace {

// The table packs its texts into one block that grows as pupils come in; what
// goes in must come out, however many pupils and however long their texts.
TEST(StudentTable, KeepsEveryTextOfEveryPupil) {
    std::vector<StudentRow> rows;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back(StudentRow{i % 100 == 7 ? std::string(70000, 'x') + n : "Прізвище-" + n, i % 4 ? "Ім’я" : "",
                                  "По батькові " + n, std::to_string(i % 256), i % 9 ? "11" + n.substr(0, 1) : ""});
    }
    StudentTable table;
    for (const StudentRow& row : rows)
        table.push_back(row);

    ASSERT_EQ(table.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const StudentRow copy = table[i];
        ASSERT_EQ(copy.Fam, rows[i].Fam) << "row " << i;
        ASSERT_EQ(copy.Name, rows[i].Name) << "row " << i;
        ASSERT_EQ(copy.Otch, rows[i].Otch) << "row " << i;
        ASSERT_EQ(copy.Sex, rows[i].Sex) << "row " << i;
        ASSERT_EQ(copy.ClassKey, rows[i].ClassKey) << "row " << i;
        ASSERT_EQ(table.fam(i), rows[i].Fam);
    }
}

// Rows and texts live in blocks; a copied table must read its own texts and
// grow on its own, whichever block either was filling.
TEST(StudentTable, ACopyKeepsEveryPupilAndGrowsOnItsOwn) {
    StudentTable table;
    const auto pupil = [](int i) {
        const std::string tail(i < 0 ? 0u : static_cast<size_t>(i % 50), 'a');
        return StudentRow{"Прізвище-" + std::to_string(i) + tail, "Ім’я", "", "1", "11-" + std::to_string(i % 7)};
    };
    for (int i = 0; i < 9000; ++i)
        table.push_back(pupil(i));
    StudentTable copy = table;
    table.push_back(pupil(-1));
    copy.push_back(pupil(-2));
    copy.push_back(StudentRow{std::string(3 * 1024 * 1024, 'z'), "", "", "2", ""});

    ASSERT_EQ(table.size(), 9001u);
    ASSERT_EQ(copy.size(), 9002u);
    for (size_t i = 0; i < 9000; ++i) {
        ASSERT_EQ(table.fam(i), pupil(static_cast<int>(i)).Fam) << "row " << i;
        ASSERT_EQ(copy.fam(i), table.fam(i)) << "row " << i;
        ASSERT_EQ(copy.classKey(i), table.classKey(i)) << "row " << i;
    }
    EXPECT_EQ(table.fam(9000), pupil(-1).Fam);
    EXPECT_EQ(copy.fam(9000), pupil(-2).Fam);
    EXPECT_EQ(copy.fam(9001).size(), 3u * 1024 * 1024);
    EXPECT_EQ(copy.sex(9001), "2");
    EXPECT_EQ(copy.classOf(9001), StudentTable::NoClass);
}

// Room made ahead, on an empty table or one half filled, for fewer or more
// pupils and surname bytes than then come, some surnames longer than any
// block set aside: every pupil reads back as added, in a copy too.
TEST(StudentTable, RoomMadeAheadHoldsWhateverComes) {
    struct Case {
        int before, reservedRows;
        size_t reservedBytes;
        int after;
    };
    for (const Case c : {Case{0, 6000, 6000 * 16, 5000}, Case{0, 100, 64, 9000}, Case{4500, 20000, 4 << 20, 9000},
                         Case{4096, 4096, 0, 4097}}) {
        const auto pupil = [](int i) {
            const size_t tail = i == 4700 || i == 8000 ? 2u << 20 : static_cast<size_t>(i % 40);
            return StudentRow{"Прізвище-" + std::to_string(i) + std::string(tail, 'a'), "Ім’я", "", "1", "11-А"};
        };
        StudentTable table;
        for (int i = 0; i < c.before; ++i)
            table.push_back(pupil(i));
        table.reserve(static_cast<size_t>(c.reservedRows), c.reservedBytes);
        ASSERT_EQ(table.size(), static_cast<size_t>(c.before));
        for (int i = c.before; i < c.after; ++i)
            table.push_back(pupil(i));
        const StudentTable copy = table;
        ASSERT_EQ(copy.size(), static_cast<size_t>(c.after));
        for (int i = 0; i < c.after; ++i) {
            ASSERT_EQ(table.fam(static_cast<size_t>(i)), pupil(i).Fam) << "row " << i << " of case " << c.before;
            ASSERT_EQ(copy.fam(static_cast<size_t>(i)), pupil(i).Fam) << "row " << i << " of case " << c.before;
            ASSERT_EQ(copy.classKey(static_cast<size_t>(i)), "11-А");
        }
    }
}

TEST(StudentTable, EqualKeysShareOneClassNumberAndAnEmptyKeyHasNone) {
    const StudentTable table{{"A", "", "", "1", "11Б"}, {"B", "", "", "1", "11А"}, {"C", "", "", "1", ""},
                             {"D", "", "", "1", "11Б"}, {"E", "", "", "1", "11Б "}};
    EXPECT_EQ(table.classOf(0), table.classOf(3));
    EXPECT_NE(table.classOf(0), table.classOf(1));
    EXPECT_NE(table.classOf(0), table.classOf(4)) << "keys are compared byte for byte";
    EXPECT_EQ(table.classOf(2), StudentTable::NoClass);
    EXPECT_EQ(table.keyOfClass(table.classOf(1)), "11А");
    EXPECT_EQ(table.classKey(2), "");
}

}  // namespace
}  // namespace talviron::exporter
