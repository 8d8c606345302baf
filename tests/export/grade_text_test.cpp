#include "export/GradeFileName.h"

#include "db/Errors.h"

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

// Each refused text selects grade 11 (or 10) on the server, measured against
// Firebird 3, while its file would be another one than "11students.json".
TEST_P(GradeTexts, OnlyTheNumberAsWrittenOrNoNumberAtAll) {
    const GradeText& g = GetParam();
    if (g.fault.empty()) {
        EXPECT_NO_THROW(CheckGradeText(g.text));
        return;
    }
    try {
        CheckGradeText(g.text);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), kind::ConvertError);
        EXPECT_EQ(std::string(e.what()), "The grade \"" + PrintableText(g.text) + "\" has " + g.fault +
                                             ". Type the grade as a plain number, such as 11 or 9.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GradeTexts,
    testing::Values(GradeText{"11", ""}, GradeText{"9", ""}, GradeText{"0", ""}, GradeText{"10", ""},
                    // no number at all: the server says "conversion error"
                    GradeText{"", ""}, GradeText{"x", ""}, GradeText{"11-А", ""}, GradeText{"11 --", ""},
                    GradeText{"-", ""}, GradeText{"e", ""},
                    GradeText{"11 ", "blanks before or after it"}, GradeText{" 11", "blanks before or after it"},
                    GradeText{"\t11", "blanks before or after it"}, GradeText{"11\n", "blanks before or after it"},
                    GradeText{" ", "blanks before or after it"},
                    GradeText{"+11", "a sign"}, GradeText{"-11", "a sign"}, GradeText{"-0", "a sign"},
                    GradeText{"011", "leading zeros"}, GradeText{"00", "leading zeros"},
                    GradeText{"0x0B", "leading zeros"},
                    GradeText{"11.", "a decimal point or an exponent"},
                    GradeText{"11.0", "a decimal point or an exponent"},
                    GradeText{"10.6", "a decimal point or an exponent"},
                    GradeText{"1.1e1", "a decimal point or an exponent"},
                    GradeText{"1E1", "a decimal point or an exponent"},
                    GradeText{".5", "a decimal point or an exponent"}));

}  // namespace
}  // namespace talviron::exporter
