#include "db/ColumnText.h"

#include "failure/Failure.h"

#include <gtest/gtest.h>

#include <string>

using namespace talviron::db;
namespace codepage = talviron::codepage;

TEST(ColumnText, ColumnsWithoutCharacterSetYieldValidUtf8) {
    // Old databases keep Windows-1251 bytes in NONE columns; newer ones UTF-8.
    const std::string cp1251 = "\xCF\xE5\xF2\xF0\xE5\xED\xEA\xEE";  // Петренко
    EXPECT_EQ(columnTextToUtf8(cp1251, charset::None), "Петренко");
    EXPECT_EQ(columnTextToUtf8("Петренко", charset::None), "Петренко");
    EXPECT_EQ(columnTextToUtf8(cp1251, charset::Octets), "Петренко");
    EXPECT_EQ(columnTextToUtf8(cp1251, charset::Win1251), "Петренко");
    // The collation sits in the high byte of the subtype and changes nothing.
    EXPECT_EQ(columnTextToUtf8(cp1251, charset::Win1251 | (3 << 8)), "Петренко");
    EXPECT_EQ(columnTextToUtf8("Ї\xF0\x9F\x98\x80", charset::Utf8), "Ї\xF0\x9F\x98\x80");
}

TEST(ColumnText, EveryCodePageOfTheCharacterSetTableConvertsHere) {
    // A wrong number in the table would only show on a school's server.
    int withCodePage = 0;
    for (int id = 0; id < 256; ++id) {
        const CharacterSet* set = characterSetById(id);
        if (!set || set->codePage == 0)
            continue;
        ++withCodePage;
        EXPECT_EQ(characterSetByName(set->name), set) << set->name;
        EXPECT_EQ(codepage::toUtf8("Az", set->codePage), "Az") << set->name;
        EXPECT_EQ(codepage::fromUtf8("Az", set->codePage), "Az") << set->name;
    }
    EXPECT_GT(withCodePage, 0);
    EXPECT_EQ(characterSetByName("win1251"), characterSetById(charset::Win1251));
    EXPECT_EQ(characterSetByName("WIN1251")->codePage, 1251u);
    EXPECT_EQ(characterSetByName("utf8")->bytesPerCharacter, 4);
    EXPECT_EQ(characterSetByName("UTF-8"), nullptr);
}

TEST(ColumnText, OtherCodePagesByTheirCharacterSet) {
    EXPECT_EQ(codePageOfCharset(48), 866u);
    EXPECT_EQ(columnTextToUtf8("\x8F\xE0\xA8", 48), "При");          // DOS866
    EXPECT_EQ(columnTextToUtf8("\xF0\xD2\xC9", 64), "При");          // KOI8U
    EXPECT_EQ(columnTextToUtf8("caf\xE9", 53), "caf\xC3\xA9");       // WIN1252
}

// The table a column decoder builds must say for every byte what the system
// converter says for the whole text, in every character set a column can have.
TEST(ColumnDecoder, AgreesWithTheWholeTextConversionForEveryByte) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    for (int id : {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 21, 22, 23, 34, 35, 36, 37, 38, 39, 40, 47, 48, 49, 51, 52,
                   53, 54, 55, 58, 59, 60, 63, 64, 65, 52 | (3 << 8)}) {
        SCOPED_TRACE("character set " + std::to_string(id));
        const ColumnDecoder decoder(id);
        std::string out = "kept:";
        decoder.append(out, everyByte);
        EXPECT_EQ(out, "kept:" + columnTextToUtf8(everyByte, id));
        out.clear();
        decoder.append(out, "");
        EXPECT_EQ(out, "");
    }
}

