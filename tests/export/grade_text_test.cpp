#include "export/roster/FirstNumber.h"
#include "export/roster/Grade.h"

#include "failure/Failure.h"

#include <gtest/gtest.h>

#include <string>

namespace talviron::exporter {
namespace {

struct GradeText {
    std::string text;
    std::string fault;  // empty: accepted
};

void PrintTo(const GradeText& g, std::ostream* os) { *os << '"' << PrintableText(g.text) << '"'; }

class GradeTexts : public testing::TestWithParam<GradeText> {};

// The refused texts of the first groups select grade 11 (or 10) on the
// server, measured against Firebird 3, while their file would be another one
// than "11students.json"; the server answers the others with a raw
// conversion error, or an overflow for a number too long for its column.
TEST_P(GradeTexts, OnlyAPlainDecimalNumber) {
    const GradeText& g = GetParam();
    if (g.fault.empty()) {
        const Grade grade = Grade::parse(g.text);
        EXPECT_EQ(grade.text(), g.text);
        EXPECT_EQ(std::to_string(grade.number()), g.text);
        return;
    }
    try {
        Grade::parse(g.text);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), kind::ConvertError);
        EXPECT_EQ(std::string(e.what()), "The grade \"" + PrintableText(g.text) + "\" " + g.fault +
                                             ". Type the grade as a plain number, such as 11 or 9.");
    }
}

constexpr const char* Blanks = "has blanks before or after it";
constexpr const char* Sign = "has a sign";
constexpr const char* Zeros = "has leading zeros";
constexpr const char* Fraction = "has a decimal point or an exponent";
constexpr const char* NotDigits = "has characters other than the digits 0 to 9";

INSTANTIATE_TEST_SUITE_P(
    Texts, GradeTexts,
    testing::Values(GradeText{"11", ""}, GradeText{"9", ""}, GradeText{"0", ""}, GradeText{"10", ""},
                    GradeText{"123456789", ""},
                    GradeText{"11 ", Blanks}, GradeText{" 11", Blanks}, GradeText{"\t11", Blanks},
                    GradeText{"11\n", Blanks}, GradeText{" ", Blanks},
                    GradeText{"11\u00A0", Blanks}, GradeText{"\u00A011", Blanks}, GradeText{"11\u202F", Blanks},
                    GradeText{"11\u3000", Blanks}, GradeText{"\uFEFF11", Blanks},
                    GradeText{"+11", Sign}, GradeText{"-11", Sign}, GradeText{"-0", Sign}, GradeText{"+1.1e1", Sign},
                    GradeText{"011", Zeros}, GradeText{"00", Zeros}, GradeText{"0x0B", Zeros},
                    GradeText{"11.", Fraction}, GradeText{"11.0", Fraction}, GradeText{"10.6", Fraction},
                    GradeText{"1.1e1", Fraction}, GradeText{"1E1", Fraction}, GradeText{".5", Fraction},
                    GradeText{"11e+0", Fraction},
                    // letters, Cyrillic А included, a no-break space inside,
                    // full-width and other digits, stray signs
                    GradeText{"11А", NotDigits}, GradeText{"11-А", NotDigits}, GradeText{"11A", NotDigits},
                    GradeText{"1\u00A01", NotDigits}, GradeText{"１１", NotDigits}, GradeText{"١١", NotDigits},
                    GradeText{"1-1", NotDigits}, GradeText{"11-", NotDigits}, GradeText{"11+", NotDigits},
                    GradeText{"-", NotDigits}, GradeText{"e", NotDigits}, GradeText{".", NotDigits},
                    GradeText{"x", NotDigits}, GradeText{"11 --", NotDigits}, GradeText{"1 1", NotDigits},
                    GradeText{"11e", NotDigits}, GradeText{"1.1.1", NotDigits},
                    GradeText{"11' OR '1'='1", NotDigits}, GradeText{std::string("11\0", 3), NotDigits},
                    GradeText{"\xFF", NotDigits},
                    GradeText{"", "is empty"}, GradeText{"1234567890", "is too large for a grade"},
                    GradeText{"99999999999999999999", "is too large for a grade"}));

// The registration number takes what the window's text box always took,
// and a text that is none is named in the error.
TEST(FirstNumberText, AnIntegerOrAConvertErrorNamingTheText) {
    EXPECT_EQ(parseFirstNumber("17"), 17);
    EXPECT_EQ(parseFirstNumber(" -3"), -3);
    EXPECT_EQ(parseFirstNumber("$10"), 16);
    for (const std::string text : {"", "1a", "2147483648"}) {
        try {
            parseFirstNumber(text);
            ADD_FAILURE() << "accepted \"" << text << '"';
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), kind::ConvertError);
            EXPECT_EQ(std::string(e.what()), "\"" + text + "\" is an invalid integer");
        }
    }
}

}  // namespace
}  // namespace talviron::exporter
