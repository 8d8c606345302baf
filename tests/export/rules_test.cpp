/*
 * Pins down the rules that turn roster values into the texts the export uses: double quotes in
 * names, the short form of class names, and the code for the sex. Each rule has a table of inputs
 * with expected results, run through one parameterised test. Many cases are there to show what a
 * rule must leave alone.
 */
#include "export/roster/RosterRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace talviron::exporter {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows its texts.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.input << "\" -> \"" << c.expected << '"'; }

class DoubleQuotes : public testing::TestWithParam<TextCase> {};

TEST_P(DoubleQuotes, BecomeApostropheAndNothingElseChanges) {
    EXPECT_EQ(replaceDoubleQuotes(GetParam().input), GetParam().expected);
}

// The last case passes explicit lengths because a literal would otherwise end at its NUL. The
// result is 6 bytes, as ’ takes three in UTF-8 where the quote took one.
INSTANTIATE_TEST_SUITE_P(
    Names, DoubleQuotes,
    testing::Values(TextCase{"", ""}, TextCase{"Кар\"яка", "Кар’яка"}, TextCase{"\"\"", "’’"},
                    TextCase{"\"О\"Браєн\"", "’О’Браєн’"},
                    // the ASCII apostrophe, an existing ’, backslash and « » are not double quotes
                    TextCase{"Д'Артаньян ’\\«»", "Д'Артаньян ’\\«»"},
                    TextCase{std::string("a\0\"b", 4), std::string("a\0’b", 6)}));

class ClassNames : public testing::TestWithParam<TextCase> {};

// Spaces count from the left wherever they stand: " 11 - А " loses its hyphen, then the leading
// space and one of the two in the middle, leaving "11 А ".
TEST_P(ClassNames, LoseFirstHyphenThenUpToTwoSpaces) {
    EXPECT_EQ(normaliseClassName(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ClassNames,
    testing::Values(TextCase{"11-А", "11А"}, TextCase{"11 А", "11А"}, TextCase{"11 - А", "11А"},
                    TextCase{"11А", "11А"}, TextCase{"", ""}, TextCase{"-", ""}, TextCase{"   ", " "},
                    // only the first hyphen goes, and at most two spaces
                    TextCase{"11--А", "11-А"}, TextCase{"11-А-2", "11А-2"}, TextCase{"1 1 1 А", "111 А"},
                    TextCase{" 11 - А ", "11 А "},
                    // no trimming of other white space, no case change, no look-alike dashes
                    TextCase{"11\tа", "11\tа"}, TextCase{"11\xC2\xA0" "А", "11\xC2\xA0" "А"},
                    TextCase{"11–А", "11–А"}, TextCase{"11-b", "11b"}));

struct SexCase {
    std::int32_t value;
    std::string expected;
};

void PrintTo(const SexCase& c, std::ostream* os) { *os << c.value << " -> " << c.expected; }

class SexCodes : public testing::TestWithParam<SexCase> {};

TEST_P(SexCodes, LowByteWithZeroAsTwo) { EXPECT_EQ(sexCode(GetParam().value), GetParam().expected); }

// Only the low byte counts, and it is written in decimal: 257 is 0x101 and gives 1, -255 is
// 0xFFFFFF01 and also gives 1. Where that byte is 0, as in 256, -256 and the smallest value, the
// result is 2.
INSTANTIATE_TEST_SUITE_P(
    Values, SexCodes,
    testing::Values(SexCase{0, "2"}, SexCase{1, "1"}, SexCase{2, "2"}, SexCase{3, "3"}, SexCase{10, "10"},
                    SexCase{255, "255"}, SexCase{256, "2"}, SexCase{257, "1"}, SexCase{-1, "255"},
                    SexCase{-255, "1"}, SexCase{-256, "2"},
                    SexCase{std::numeric_limits<std::int32_t>::min(), "2"},
                    SexCase{std::numeric_limits<std::int32_t>::max(), "255"}));

}  // namespace
}  // namespace talviron::exporter
