/*
 * Runs parseInt32 over a table of texts, each paired with the number it must give or with nothing
 * when it must be refused. The test body executes once per pair and compares the two optionals
 * whole, so a wrong number and a wrongly accepted text fail the same check.
 */
#include "db/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using talviron::db::parseInt32;

struct IntCase {
    std::string text;
    // Empty when the text must be refused, which keeps a refusal apart from a text that reads as
    // 0.
    std::optional<int> value;
};

class IntegerText : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerText, ReadsOrRefuses) {
    const auto& c = GetParam();
    EXPECT_EQ(parseInt32(c.text), c.value) << "text: [" << c.text << "]";
}

// The prefix picks the base: $1F is 16 + 15 = 31, &17 is 8 + 7 = 15, %101 is 4 + 1 = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    ::testing::Values(
        IntCase{"0", 0}, IntCase{"12", 12}, IntCase{" 12", 12}, IntCase{"\t 12", 12}, IntCase{"-3", -3},
        IntCase{"+7", 7}, IntCase{"007", 7}, IntCase{"$1F", 31}, IntCase{"x10", 16}, IntCase{"X10", 16},
        IntCase{"0x1f", 31}, IntCase{"0X10", 16}, IntCase{"&17", 15}, IntCase{"%101", 5}, IntCase{"-$10", -16},
        IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1},
        IntCase{"$7FFFFFFF", 2147483647},
        // Refused: empty, trailing junk or blanks, a prefix without digits,
        // digits outside the base, blanks after the sign, and 32-bit overflow.
        IntCase{"", std::nullopt}, IntCase{" ", std::nullopt}, IntCase{"12a", std::nullopt},
        IntCase{"12 ", std::nullopt}, IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt},
        IntCase{"&8", std::nullopt}, IntCase{"%2", std::nullopt}, IntCase{"- 1", std::nullopt},
        IntCase{"1e3", std::nullopt}, IntCase{"12.0", std::nullopt}, IntCase{"2147483648", std::nullopt},
        IntCase{"-2147483649", std::nullopt}, IntCase{"$80000000", std::nullopt},
        IntCase{"99999999999999999999", std::nullopt}, IntCase{"\xEF\xBC\x91", std::nullopt}));
