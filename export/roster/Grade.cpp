#include "export/roster/Grade.h"

#include "failure/Failure.h"
#include "text/Utf8.h"

namespace talviron::exporter {

namespace {

// The grade column is an INTEGER: a longer number could overflow it, and the
// server would answer with an arithmetic error instead of matching no class.
constexpr size_t MaxGradeDigits = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// What the server's conversion of text to an integer reads as a number with
// a fraction or an exponent: "11.", "11.0", ".5", "1.1e1", "1E1".
bool isDecimalWithPointOrExponent(std::string_view text) {
    const size_t exponent = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, exponent);
    const size_t point = mantissa.find('.');
    if (point != std::string_view::npos) {
        const std::string_view whole = mantissa.substr(0, point), fraction = mantissa.substr(point + 1);
        if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction)) ||
            whole.size() + fraction.size() == 0)
            return false;
    } else if (!allDigits(mantissa)) {
        return false;
    }
    if (exponent == std::string_view::npos)
        return point != std::string_view::npos;
    std::string_view power = text.substr(exponent + 1);
    if (!power.empty() && (power.front() == '+' || power.front() == '-'))
        power.remove_prefix(1);
    return allDigits(power);
}

// Blanks the server trims, the other white space a pasted text brings, and
// the Unicode spaces that look like nothing at all in the grade box (the
// no-break space of a word processor, the ideographic space of an East Asian
// keyboard, a byte-order mark).
bool isBlank(char32_t cp) {
    return cp == U' ' || (cp >= U'\t' && cp <= U'\r') || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) ||
           cp == 0x202F || cp == 0x2060 || cp == 0x3000 || cp == 0xFEFF;
}

bool blankAtAnEnd(std::string_view text) {
    const std::u32string codePoints = utf8::decode(text);
    return !codePoints.empty() && (isBlank(codePoints.front()) || isBlank(codePoints.back()));
}

// What is wrong with a grade's text, or nothing.
const char* faultOf(std::string_view text) {
    if (text.empty())
        return "is empty";
    if (blankAtAnEnd(text))
        return "has blanks before or after it";
    if ((text.front() == '+' || text.front() == '-') &&
        (allDigits(text.substr(1)) || isDecimalWithPointOrExponent(text.substr(1))))
        return "has a sign";
    if (text.size() > 1 && text.front() == '0' && (isDigit(text[1]) || text[1] == 'x' || text[1] == 'X'))
        return "has leading zeros";
    if (isDecimalWithPointOrExponent(text))
        return "has a decimal point or an exponent";
    if (!allDigits(text))
        return "has characters other than the digits 0 to 9";
    if (text.size() > MaxGradeDigits)
        return "is too large for a grade";
    return nullptr;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    const bool validUtf8 = utf8::isValid(text);
    std::string shown;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !validUtf8)) {
            static constexpr char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 0xF];
        } else {
            shown += ch;
        }
    }
    return shown;
}

Grade Grade::parse(std::string_view text) {
    if (const char* fault = faultOf(text))
        throw Error(kind::ConvertError, "The grade \"" + PrintableText(text) + "\" " + fault +
                                            ". Type the grade as a plain number, such as 11 or 9.");
    std::int32_t number = 0;
    for (const char digit : text)
        number = number * 10 + (digit - '0');
    return Grade(std::string(text), number);
}

}  // namespace talviron::exporter
