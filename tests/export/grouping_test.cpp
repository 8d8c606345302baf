/*
 * Checks how GroupClasses sorts the rows of a StudentTable into classes by their class key. The
 * tests build a table from a bare list of keys with tableOfKeys and compare the resulting
 * Grouping: the classes, the row indices each holds, and leftOut, the count of rows whose key is
 * empty. Row indices refer to the table, so a class can be traced back to its pupils.
 */
#include "export/roster/Grouping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talviron::exporter {
namespace {

StudentTable tableOfKeys(const std::vector<std::string>& keys) {
    StudentTable table;
    // The surname takes the table's size before the row is added, so it carries the row's own
    // index: Fam0, Fam1 and so on.
    for (const std::string& key : keys)
        table.push_back(StudentRow{"Fam" + std::to_string(table.size()), "Name", "Otch", "1", key});
    return table;
}

using Rows = std::vector<size_t>;

TEST(GroupClasses, ClassesInOrderOfFirstOccurrenceWithRowsInTableOrder) {
    const Grouping grouping = GroupClasses(tableOfKeys({"11Б", "11А", "11Б", "11В", "11А", "11Б"}));

    ASSERT_EQ(grouping.classes.size(), 3u);
    EXPECT_EQ(grouping.classes[0].key, "11Б");
    EXPECT_EQ(grouping.classes[0].rows, (Rows{0, 2, 5}));
    EXPECT_EQ(grouping.classes[1].key, "11А");
    EXPECT_EQ(grouping.classes[1].rows, (Rows{1, 4}));
    EXPECT_EQ(grouping.classes[2].key, "11В");
    EXPECT_EQ(grouping.classes[2].rows, (Rows{3}));
    EXPECT_EQ(grouping.leftOut, 0u);
}

TEST(GroupClasses, RowsWithoutClassAreOnlyCounted) {
    // Rows left out still use up an index, so 9А holds rows 1 and 3, not 0 and 1.
    const Grouping grouping = GroupClasses(tableOfKeys({"", "9А", "", "9А", ""}));

    ASSERT_EQ(grouping.classes.size(), 1u);
    EXPECT_EQ(grouping.classes[0].key, "9А");
    EXPECT_EQ(grouping.classes[0].rows, (Rows{1, 3}));
    EXPECT_EQ(grouping.leftOut, 3u);
}

TEST(GroupClasses, EmptyTableOrOnlyUnnamedRowsGiveNoClass) {
    EXPECT_TRUE(GroupClasses({}).classes.empty());
    EXPECT_EQ(GroupClasses({}).leftOut, 0u);

    const Grouping unnamed = GroupClasses(tableOfKeys({"", ""}));
    EXPECT_TRUE(unnamed.classes.empty());
    EXPECT_EQ(unnamed.leftOut, 2u);
}

// Keys are compared byte for byte: what looks alike to a person is still a
// different class to the certificate service.
TEST(GroupClasses, KeysThatDifferInAnyByteAreDifferentClasses) {
    const std::vector<std::string> keys = {"11а", "11А", "11A", "11a", "11А ", "11A"};
    const Grouping grouping = GroupClasses(tableOfKeys(keys));

    ASSERT_EQ(grouping.classes.size(), 5u);
    // The first five keys are all distinct, so class i must carry keys[i]; the sixth repeats the
    // third and joins its rows.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(grouping.classes[i].key, keys[i]);
    EXPECT_EQ(grouping.classes[2].rows, (Rows{2, 5}));
}

// The old tool had ten slots and filed pupils by position; here every class
// and every pupil must come through, however many and however interleaved.
TEST(GroupClasses, NoLimitOnClassesOrRows) {
    constexpr size_t classCount = 25;
    constexpr size_t rounds = 40;
    std::vector<std::string> keys;
    for (size_t round = 0; round < rounds; ++round)
        for (size_t c = 0; c < classCount; ++c)
            keys.push_back("K" + std::to_string(c));

    const Grouping grouping = GroupClasses(tableOfKeys(keys));

    ASSERT_EQ(grouping.classes.size(), classCount);
    for (size_t c = 0; c < classCount; ++c) {
        EXPECT_EQ(grouping.classes[c].key, "K" + std::to_string(c));
        Rows expected;
        // Each round adds one row per class, so class 3 owns rows 3, 28, 53 and on to 39 * 25 + 3
        // = 978.
        for (size_t round = 0; round < rounds; ++round)
            expected.push_back(round * classCount + c);
        EXPECT_EQ(grouping.classes[c].rows, expected) << "class " << c;
    }
}

}  // namespace
}  // namespace talviron::exporter
