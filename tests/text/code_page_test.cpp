#include "text/CodePage.h"

#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace talviron;
using codepage::fromUtf8;
using codepage::toUtf8;

struct Win1251Letter {
    unsigned char byte;
    const char* utf8;
};

class Win1251Decoding : public ::testing::TestWithParam<Win1251Letter> {};

TEST_P(Win1251Decoding, GivesTheUkrainianLetterAndBack) {
    const auto& c = GetParam();
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(toUtf8(byte, 1251), c.utf8);
    EXPECT_EQ(fromUtf8(c.utf8, 1251), byte);
}

INSTANTIATE_TEST_SUITE_P(Letters, Win1251Decoding,
                         ::testing::Values(Win1251Letter{0xC0, "\xD0\x90"},  // А
                                           Win1251Letter{0xFF, "я"}, Win1251Letter{0xA5, "Ґ"},
                                           Win1251Letter{0xB4, "ґ"}, Win1251Letter{0xAA, "Є"},
                                           Win1251Letter{0xBA, "є"}, Win1251Letter{0xB2, "І"},
                                           Win1251Letter{0xB3, "і"}, Win1251Letter{0xAF, "Ї"},
                                           Win1251Letter{0xBF, "ї"}, Win1251Letter{0x92, "’"},
                                           Win1251Letter{0xB9, "№"}, Win1251Letter{0x41, "A"}));

TEST(CodePage, CharactersWin1251CannotHoldBecomeQuestionMarks) {
    EXPECT_EQ(fromUtf8("11\xE2\x82\xAC-\xF0\x9F\x98\x80", 1251), "11\x88-?");  // € exists, emoji does not
    EXPECT_EQ(fromUtf8("a\xE4\xB8\xAD" "b", 1251), "a?b");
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

TEST(CodePage, OneTheSystemCannotConvertIsNamed) {
    for (const auto& convert : {codepage::toUtf8, codepage::fromUtf8}) {
        try {
            convert("x", 4242);
            ADD_FAILURE() << "no error";
        } catch (const codepage::Unsupported& e) {
            EXPECT_EQ(e.codePage(), 4242u);
            EXPECT_STREQ(e.what(), "unsupported code page 4242");
        }
    }
}

// A single-byte code page's table must say for every byte what the system
// converter says for the whole text; a code page whose converter joins
// letters with marks has none.
TEST(CodePageDecoder, AgreesWithTheWholeTextConversionForEveryByte) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    for (unsigned cp : {437u, 866u, 1250u, 1251u, 1252u, 1255u, 1258u, 20866u, 28591u}) {
        SCOPED_TRACE("code page " + std::to_string(cp));
        const codepage::Decoder decoder(cp);
        EXPECT_EQ(decoder.byTable(), cp != 1255 && cp != 1258);
        std::string out = "kept:";
        decoder.append(out, everyByte);
        EXPECT_EQ(out, "kept:" + codepage::toUtf8(everyByte, cp));
    }
    // Undefined bytes as Firebird's conversion to UTF8 gives them.
    std::string out;
    codepage::Decoder(1251, codepage::Decoder::Undefined::Nul).append(out, "\xCF\x98");
    EXPECT_EQ(out, std::string("\xD0\x9F\0", 3));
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
    EXPECT_EQ(toUtf8(GetParam().bytes, GetParam().codePage), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Bytes, UndefinedBytes,
                         ::testing::Values(CodePageBytes{"\x98", 1251, "\xEF\xBF\xBD"},
                                           CodePageBytes{"\xCF\x98\xE5", 1251, "П\xEF\xBF\xBDе"},
                                           CodePageBytes{"\x81\x8D", 1252, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           CodePageBytes{"\xAA", 1253, "\xEF\xBF\xBD"},  // private use on Windows
                                           CodePageBytes{"\x85", 28591, "\xC2\x85"},     // C1 is defined here
                                           CodePageBytes{"\x98", 866, "Ш"}));

TEST(CodePage, LettersTheCodePageLacksAreNotSwappedForLookalikes) {
    // Windows' "best fit" would write Muller and e.
    EXPECT_EQ(fromUtf8("Müller é", 1251), "M?ller ?");
    EXPECT_EQ(fromUtf8("Müller", 1252), "M\xFCller");
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80ї", 1251), "??\xBF");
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
