/*
 * Pins down the JSON text that test::documentText builds from a student table, its grouping by
 * class, a seriya, a numbering switch and a starting number. The usual path is table, then
 * GroupClasses, then documentText, with the text either compared byte for byte or parsed again and
 * looked up by key. The starting number is passed as a variable that the call updates, so the
 * tests check it afterwards: moved on by one per numbered pupil on success, untouched when
 * numbering is off or the call throws.
 */
#include "support/Documents.h"
#include "export/roster/Grouping.h"

#include "failure/Failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace talviron::exporter {
namespace {

using Json = nlohmann::ordered_json;

const StudentRow bondar{"Bondar", "Anna", "Petrivna", "2", "11Б"};
const StudentRow hnatiuk{"Hnatiuk", "Ivan", "Olehovych", "1", "11Б"};

// Takes the row by value, so the shared constant rows keep their own class.
StudentRow inClass(StudentRow row, std::string key) {
    row.ClassKey = std::move(key);
    return row;
}

TEST(Document, OneClassNumberedIsExactBytes) {
    const StudentTable table{bondar, hnatiuk};
    std::int32_t first = 120;

    const std::string document = test::documentText(table, GroupClasses(table), "AB", true, first);

    EXPECT_EQ(document,
              R"({"11Б":{"1":{"prizv":"Bondar","uname":"Anna","pobat":"Petrivna","sex":"2","rnum":"120","m":"1","gr":{"1":"","2":""},"seriya":"AB"},)"
              R"("2":{"prizv":"Hnatiuk","uname":"Ivan","pobat":"Olehovych","sex":"1","rnum":"121","m":"1","gr":{"1":"","2":""},"seriya":"AB"}}})");
    // Counts bytes, not characters: Б takes two bytes in UTF-8, so the text has 257 characters but
    // 258 bytes.
    EXPECT_EQ(document.size(), 258u);
    EXPECT_EQ(first, 122);
}

TEST(Document, TwoClassesUnnumberedIsExactBytes) {
    const StudentTable table{inClass(bondar, "11А"), hnatiuk};
    std::int32_t first = 120;

    const std::string document = test::documentText(table, GroupClasses(table), "", false, first);

    EXPECT_EQ(document,
              R"({"11А":{"1":{"prizv":"Bondar","uname":"Anna","pobat":"Petrivna","sex":"2","rnum":"","m":"1","gr":{"1":"","2":""},"seriya":""}},)"
              R"("11Б":{"1":{"prizv":"Hnatiuk","uname":"Ivan","pobat":"Olehovych","sex":"1","rnum":"","m":"1","gr":{"1":"","2":""},"seriya":""}}})");
    EXPECT_EQ(first, 120);
}

TEST(Document, NoClassesIsAnEmptyObject) {
    std::int32_t first = 7;
    EXPECT_EQ(test::documentText({}, {}, "AB", true, first), "{}");
    EXPECT_EQ(first, 7);

    // pupils without a class are in the table but not in the grouping
    const StudentTable unnamed{inClass(bondar, "")};
    Grouping none;
    none.leftOut = 1;
    EXPECT_EQ(test::documentText(unnamed, none, "AB", true, first), "{}");
    EXPECT_EQ(first, 7);
}

TEST(Document, PupilGoesUnderItsOwnClassAndNumbersFollowDocumentOrder) {
    // Classes keep the order of their first row, not alphabetical order. Rows 0 and 2 share 9Б and
    // get 1 and 2; row 1, in 9А, gets 3 although it comes earlier in the table.
    const StudentTable table{inClass(bondar, "9Б"), inClass(hnatiuk, "9А"),
                             StudentRow{"Кар’яка", "Олег", "Іванович", "1", "9Б"}};
    std::int32_t first = 1;

    const Json document = Json::parse(test::documentText(table, GroupClasses(table), "", true, first));

    ASSERT_EQ(document.size(), 2u);
    // Holds only because Json is ordered_json: plain nlohmann::json sorts its keys and would put
    // 9А first.
    EXPECT_EQ(document.begin().key(), "9Б");
    const Json& nineB = document.at("9Б");
    ASSERT_EQ(nineB.size(), 2u);
    EXPECT_EQ(nineB.at("1").at("prizv"), "Bondar");
    EXPECT_EQ(nineB.at("1").at("rnum"), "1");
    EXPECT_EQ(nineB.at("2").at("prizv"), "Кар’яка");
    EXPECT_EQ(nineB.at("2").at("rnum"), "2");
    const Json& nineA = document.at("9А");
    ASSERT_EQ(nineA.size(), 1u);
    EXPECT_EQ(nineA.at("1").at("prizv"), "Hnatiuk");
    EXPECT_EQ(nineA.at("1").at("rnum"), "3");
    EXPECT_EQ(first, 4);
}

TEST(Document, AwkwardTextIsEscapedAndReadsBackEqual) {
    const std::string key = "11\"А\\\t\x01";
    // The explicit length of 6 keeps the embedded NUL and the text after it; without it the string
    // would end at the NUL.
    const StudentRow awkward{"Ко\"валь\\", "Ан\tна\n", std::string("\x1f\x7f\0end", 6), "1", key};
    const std::string seriya = "A\"B\\C\r\x02";
    const StudentTable table{awkward};
    std::int32_t first = 5;

    const std::string text = test::documentText(table, GroupClasses(table), seriya, true, first);

    // The byte must be unsigned: where char is signed, the UTF-8 bytes of Cyrillic letters are
    // negative and would fail the comparison.
    for (unsigned char c : text)
        EXPECT_GE(c, 0x20) << "raw control character in the document";
    EXPECT_EQ(text.find("\\u04"), std::string::npos) << "Cyrillic must stay as UTF-8";
    EXPECT_NE(text.find("Ко\\\"валь\\\\"), std::string::npos) << text;

    const Json document = Json::parse(text);
    ASSERT_EQ(document.size(), 1u);
    EXPECT_EQ(document.begin().key(), key);
    const Json& pupil = document.at(key).at("1");
    EXPECT_EQ(pupil.at("prizv"), awkward.Fam);
    EXPECT_EQ(pupil.at("uname"), awkward.Name);
    EXPECT_EQ(pupil.at("pobat"), awkward.Otch);
    EXPECT_EQ(pupil.at("seriya"), seriya);
}

TEST(Document, InvalidUtf8CannotStopTheExport) {
    // The literal is split because a hex escape takes every hex digit that follows, so the d and a
    // of "dar" would join \xC3.
    const StudentTable table{StudentRow{"Bon\xC3" "dar", "\xFF", "Petrivna", "2", "11\xD0"}};
    std::int32_t first = 1;

    std::string text;
    ASSERT_NO_THROW(text = test::documentText(table, GroupClasses(table), "\x80", true, first));

    const Json document = Json::parse(text);
    // The class key is invalid UTF-8 too, so the class is reached by position. The lone \xFF comes
    // back as U+FFFD, the replacement character.
    EXPECT_EQ(document.begin().value().at("1").at("uname"), "\xEF\xBF\xBD");
    EXPECT_EQ(first, 2);
}

TEST(Document, NumbersThatWouldPassInt32MaxAreRefusedBeforeAnything) {
    const StudentTable table{bondar, hnatiuk, inClass(bondar, "11А")};
    // Three pupils would need 2147483646, 2147483647 and 2147483648, and the last does not fit in
    // an int32.
    std::int32_t first = 2147483646;

    try {
        test::documentText(table, GroupClasses(table), "AB", true, first);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind::RangeError);
        EXPECT_NE(std::string(error.what()).find("2147483646"), std::string::npos) << error.what();
        // The spaces make this match the pupil count as a word of its own, not a digit inside
        // another number.
        EXPECT_NE(std::string(error.what()).find(" 3 "), std::string::npos) << error.what();
    }
    EXPECT_EQ(first, 2147483646);

    first = std::numeric_limits<std::int32_t>::max();
    EXPECT_THROW(test::documentText(table, GroupClasses(table), "AB", true, first), Error);
    EXPECT_EQ(first, std::numeric_limits<std::int32_t>::max());
}

TEST(Document, NumbersUpToInt32MaxFit) {
    // the third row has no class: it takes no number
    const StudentTable table{bondar, hnatiuk, inClass(bondar, "")};
    // Built by hand: 0 and 1 are row positions in the table, and row 2 is the one left out.
    Grouping grouping{{ClassGroup{"11Б", {0, 1}}}, 1};
    std::int32_t first = 2147483646;

    const Json document = Json::parse(test::documentText(table, grouping, "AB", true, first));

    EXPECT_EQ(document.at("11Б").at("1").at("rnum"), "2147483646");
    EXPECT_EQ(document.at("11Б").at("2").at("rnum"), "2147483647");
    // no int holds the next number; a non-positive one keeps the next export
    // from handing 2147483647 out again
    EXPECT_LE(first, 0);
}

TEST(Document, WithoutNumberingAnyFirstNumberIsFine) {
    const StudentTable table{bondar, hnatiuk};
    // With numbering on, this start is refused for two pupils; with it off no number is handed
    // out, so the range does not matter.
    std::int32_t first = std::numeric_limits<std::int32_t>::max();

    const Json document = Json::parse(test::documentText(table, GroupClasses(table), "AB", false, first));

    EXPECT_EQ(document.at("11Б").at("2").at("rnum"), "");
    EXPECT_EQ(first, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace talviron::exporter
