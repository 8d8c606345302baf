// UTF-16 as Windows and Notepad hand it over, and text as a person types it.

#include "text/Typed.h"
#include "text/Utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace talviron;

// In the last row the first high half meets another high half, so it alone becomes U+FFFD; the
// second pairs with the low half: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
TEST(Utf16, ToUtf8KeepsEveryCharacterAndMarksUnpairedHalves) {
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"Школа №1", "Школа №1"},
        {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},  // a pair: one character
        {std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},  // a high half at the end
        {std::u16string{char16_t(0xDE00), u'b'}, "\xEF\xBF\xBD" "b"},  // a low half alone
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16::toUtf8(c.in), c.out) << c.out;
}

TEST(Utf16, FromUtf8IsTheWayBackAndReplacesDamagedBytes) {
    EXPECT_EQ(utf16::fromUtf8("Ґ\xF0\x9F\x98\x80"), (std::u16string{u'Ґ', char16_t(0xD83D), char16_t(0xDE00)}));
    // E0 A0 begins a three-byte character that "b" cuts short: both bytes together give one
    // U+FFFD, and "b" is kept rather than swallowed.
    EXPECT_EQ(utf16::fromUtf8("a\xE0\xA0" "b\xFF"), u"a\uFFFDb\uFFFD");
    EXPECT_EQ(utf16::toUtf8(utf16::fromUtf8("Пароль; \"x\"")), "Пароль; \"x\"");
}

TEST(Utf16, BytesInEitherOrder) {
    // The flag is true for high byte first: 1F 04 read low byte first is U+041F, "П". The lengths
    // are explicit because a zero byte, as in the odd-length case below, would end the literal
    // early.
    EXPECT_EQ(utf16::bytesToUtf8(std::string("\x1F\x04\x30\x04", 4), false), "Па");
    EXPECT_EQ(utf16::bytesToUtf8(std::string("\x04\x1F\x04\x30", 4), true), "Па");
    // A last odd byte is half a character: dropped.
    EXPECT_EQ(utf16::bytesToUtf8(std::string("\x41\x00\x42", 3), false), "A");
}

// No number is nullopt, distinct from a typed 0. One past the largest 32-bit int gives nullopt
// too, neither wrapped nor clamped.
TEST(Typed, WholeNumbersAsTheyAlwaysRead) {
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"60", 60},
        {"0", 0},
        {"  15\t", 15},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"\xC2\xA0" "30\xE3\x80\x80", 30},  // no-break space and ideographic space around it
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"15s", std::nullopt},
        {"1 5", std::nullopt},
        {"+-5", std::nullopt},
        {"++5", std::nullopt},
        {"0x10", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit
        {"1.0", std::nullopt},
    };
    // The quotes make blank or space-padded inputs visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(typed::wholeNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(Typed, TrimmedTakesEverySpaceAtTheEndsOnly) {
    EXPECT_EQ(typed::trimmed(" \t\r\n SYSDBA \xE2\x80\x83"), "SYSDBA");
    EXPECT_EQ(typed::trimmed("\xC2\xA0Іван Петренко\xC2\xA0"), "Іван Петренко");
    EXPECT_EQ(typed::trimmed("   "), "");
    // Damaged bytes are no space and stay.
    EXPECT_EQ(typed::trimmed(" \xFF "), "\xFF");
    // A0 is a no-break space only after C2; alone it is a damaged byte, so trimming has to go by
    // whole characters.
    EXPECT_EQ(typed::trimmed("\xA0"), "\xA0");
}

TEST(Typed, LetterCaseOfAsciiOnly) {
    EXPECT_TRUE(typed::equalIgnoringCase("Required", "required"));
    EXPECT_TRUE(typed::equalIgnoringCase("CONNECTION", "connection"));
    // Three bytes equal one here, so a comparison that first rejects differing byte lengths would
    // fail.
    EXPECT_TRUE(typed::equalIgnoringCase("\xE2\x84\xAA" "ey", "key"));  // KELVIN SIGN
    EXPECT_FALSE(typed::equalIgnoringCase("required ", "required"));
    EXPECT_FALSE(typed::equalIgnoringCase("enable", "enabled"));
    // Cyrillic letters differing only in case stay different.
    EXPECT_FALSE(typed::equalIgnoringCase("Ж", "ж"));
}
