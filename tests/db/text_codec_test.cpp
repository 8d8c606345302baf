#include "db/TextCodec.h"

#include "failure/Failure.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace talviron::db;

struct Win1251Letter {
    unsigned char byte;
    const char* utf8;
};

class Win1251Decoding : public ::testing::TestWithParam<Win1251Letter> {};

TEST_P(Win1251Decoding, GivesTheUkrainianLetterAndBack) {
    const auto& c = GetParam();
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(codePageToUtf8(byte, 1251), c.utf8);
    EXPECT_EQ(utf8ToCodePage(c.utf8, 1251), byte);
}

INSTANTIATE_TEST_SUITE_P(Letters, Win1251Decoding,
                         ::testing::Values(Win1251Letter{0xC0, "\xD0\x90"},  // А
                                           Win1251Letter{0xFF, "я"}, Win1251Letter{0xA5, "Ґ"},
                                           Win1251Letter{0xB4, "ґ"}, Win1251Letter{0xAA, "Є"},
                                           Win1251Letter{0xBA, "є"}, Win1251Letter{0xB2, "І"},
                                           Win1251Letter{0xB3, "і"}, Win1251Letter{0xAF, "Ї"},
                                           Win1251Letter{0xBF, "ї"}, Win1251Letter{0x92, "’"},
                                           Win1251Letter{0xB9, "№"}, Win1251Letter{0x41, "A"}));

TEST(TextCodec, CharactersWin1251CannotHoldBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCodePage("11\xE2\x82\xAC-\xF0\x9F\x98\x80", 1251), "11\x88-?");  // € exists, emoji does not
    EXPECT_EQ(utf8ToCodePage("a\xE4\xB8\xAD" "b", 1251), "a?b");
}

struct Utf8Case {
    std::string bytes;
    bool valid;
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, Judged) {
    EXPECT_EQ(talviron::utf8::isValid(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Validity,
                         ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain", true},
                                           Utf8Case{"Шевченко", true}, Utf8Case{"\xF0\x9F\x98\x80", true},
                                           Utf8Case{"\xCF\xF0\xE8", false},         // Windows-1251 bytes
                                           Utf8Case{"\xC0\x80", false},             // overlong NUL
                                           Utf8Case{"\xED\xA0\x80", false},         // surrogate
                                           Utf8Case{"\xF4\x90\x80\x80", false},     // past U+10FFFF
                                           Utf8Case{"\xD0", false},                 // cut short
                                           Utf8Case{"\xE2\x80", false}));

TEST(TextCodec, ColumnsWithoutCharacterSetYieldValidUtf8) {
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

TEST(TextCodec, EveryCodePageOfTheCharacterSetTableConvertsHere) {
    // A wrong number in the table would only show on a school's server.
    int withCodePage = 0;
    for (int id = 0; id < 256; ++id) {
        const CharacterSet* set = characterSetById(id);
        if (!set || set->codePage == 0)
            continue;
        ++withCodePage;
        EXPECT_EQ(characterSetByName(set->name), set) << set->name;
        EXPECT_EQ(codePageToUtf8("Az", set->codePage), "Az") << set->name;
        EXPECT_EQ(utf8ToCodePage("Az", set->codePage), "Az") << set->name;
    }
    EXPECT_GT(withCodePage, 0);
    EXPECT_EQ(characterSetByName("win1251"), characterSetById(charset::Win1251));
    EXPECT_EQ(characterSetByName("WIN1251")->codePage, 1251u);
    EXPECT_EQ(characterSetByName("utf8")->bytesPerCharacter, 4);
    EXPECT_EQ(characterSetByName("UTF-8"), nullptr);
}

TEST(TextCodec, ACodePageTheSystemCannotConvertIsAConvertError) {
    for (const auto& convert : {codePageToUtf8, utf8ToCodePage}) {
        try {
            convert("x", 4242);
            ADD_FAILURE() << "no error";
        } catch (const talviron::Error& e) {
            EXPECT_EQ(e.kind(), talviron::kind::ConvertError);
            EXPECT_STREQ(e.what(), "unsupported code page 4242");
        }
    }
}

TEST(TextCodec, OtherCodePagesByTheirCharacterSet) {
    EXPECT_EQ(codePageOfCharset(48), 866u);
    EXPECT_EQ(columnTextToUtf8("\x8F\xE0\xA8", 48), "При");          // DOS866
    EXPECT_EQ(columnTextToUtf8("\xF0\xD2\xC9", 64), "При");          // KOI8U
    EXPECT_EQ(columnTextToUtf8("caf\xE9", 53), "caf\xC3\xA9");       // WIN1252
}

// Windows' converter fills the holes of its ANSI code pages with C1 controls
// or private-use characters; iconv calls them undefined. Either way the
// export must get U+FFFD, and a code page that does define C1 keeps it.
struct CodePageBytes {
    std::string bytes;
    unsigned codePage;
    std::string utf8;
};

void PrintTo(const CodePageBytes& c, std::ostream* os) {
    *os << "code page " << c.codePage << ":";
    for (unsigned char b : c.bytes)
        *os << ' ' << std::hex << std::uppercase << int(b) << std::dec;
}

class UndefinedBytes : public ::testing::TestWithParam<CodePageBytes> {};

TEST_P(UndefinedBytes, BecomeTheReplacementCharacterOnEverySystem) {
    EXPECT_EQ(codePageToUtf8(GetParam().bytes, GetParam().codePage), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Bytes, UndefinedBytes,
                         ::testing::Values(CodePageBytes{"\x98", 1251, "\xEF\xBF\xBD"},
                                           CodePageBytes{"\xCF\x98\xE5", 1251, "П\xEF\xBF\xBDе"},
                                           CodePageBytes{"\x81\x8D", 1252, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           CodePageBytes{"\xAA", 1253, "\xEF\xBF\xBD"},  // private use on Windows
                                           CodePageBytes{"\x85", 28591, "\xC2\x85"},     // C1 is defined here
                                           CodePageBytes{"\x98", 866, "Ш"}));

TEST(TextCodec, LettersTheCodePageLacksAreNotSwappedForLookalikes) {
    // Windows' "best fit" would write Muller and e.
    EXPECT_EQ(utf8ToCodePage("Müller é", 1251), "M?ller ?");
    EXPECT_EQ(utf8ToCodePage("Müller", 1252), "M\xFCller");
    EXPECT_EQ(utf8ToCodePage("\xF0\x9F\x98\x80\xF0\x9F\x98\x80ї", 1251), "??\xBF");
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

// A console gets whole characters only: what a write ends with that the next
// could still complete waits; what nothing could complete does not.
struct TailCase {
    std::string bytes;
    size_t unfinished;
};

class Utf8UnfinishedTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(Utf8UnfinishedTail, OnlyWhatMoreBytesCouldComplete) {
    EXPECT_EQ(talviron::utf8::unfinishedTail(GetParam().bytes), GetParam().unfinished);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8UnfinishedTail,
                         ::testing::Values(TailCase{"", 0}, TailCase{"Ї", 0}, TailCase{"a\xD0", 1},
                                           TailCase{"a\xE2\x82", 2},          // € cut short
                                           TailCase{"\xF0\x9F\x98", 3},       // an emoji cut short
                                           TailCase{"\xF0\x9F\x98\x80", 0},
                                           TailCase{"a\xE0\x80", 0},          // overlong: nothing mends it
                                           TailCase{"\xD0\x90\x80", 0},      // a stray continuation byte
                                           TailCase{"a\xFF", 0}));
