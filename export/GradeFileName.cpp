#include "export/GradeFileName.h"

#include "db/Errors.h"
#include "db/TextCodec.h"

#include <algorithm>
#include <string_view>

namespace talviron::exporter {

namespace {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens the device instead of a file for these names, whatever
// extension follows and with any spaces before the dot.
bool isWindowsDeviceName(std::string_view fileName) {
    std::string_view base = fileName.substr(0, fileName.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper;
    for (char c : base)
        upper += asciiUpper(c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9')
        return true;
    // Windows also takes the superscript digits ¹ ² ³ for port numbers.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool makesPlainFileName(const std::string& grade, const std::string& fileName) {
    if (!db::isValidUtf8(grade) || grade.find("..") != std::string::npos)
        return false;
    for (unsigned char c : grade) {
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case '/':
        case '\\':
        case ':':
        case '<':
        case '>':
        case '"':
        case '|':
        case '?':
        case '*':
            return false;
        default:
            break;
        }
    }
    return !isWindowsDeviceName(fileName);
}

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
size_t blankAt(std::string_view text, size_t at) {
    static constexpr std::string_view wideBlanks[] = {
        "\xC2\xA0",      // U+00A0 no-break space
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\x8B",
        "\xE2\x80\xAF",  // U+202F narrow no-break space
        "\xE2\x81\xA0",  // U+2060 word joiner
        "\xE3\x80\x80",  // U+3000 ideographic space
        "\xEF\xBB\xBF",  // U+FEFF byte-order mark
    };
    const char c = text[at];
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    const std::string_view rest = text.substr(at);
    for (const std::string_view blank : wideBlanks)
        if (rest.starts_with(blank))
            return blank.size();
    return 0;
}

bool blankAtAnEnd(std::string_view text) {
    if (text.empty())
        return false;
    if (blankAt(text, 0) > 0)
        return true;
    // The last character: its lead byte is at most three bytes back.
    for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back)
        if (blankAt(text, text.size() - back) == back)
            return true;
    return false;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    const bool validUtf8 = db::isValidUtf8(text);
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !validUtf8)) {
            static constexpr char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string ExportFileName(const std::string& gradeText) {
    std::string fileName = gradeText + "students.json";
    if (!makesPlainFileName(gradeText, fileName))
        throw Error(kind::InOutError, "The grade \"" + PrintableText(gradeText) + "\" cannot be part of a file name");
    return fileName;
}

void CheckGradeText(const std::string& gradeText) {
    const std::string_view text = gradeText;
    const char* fault = nullptr;
    if (text.empty())
        fault = "is empty";
    else if (blankAtAnEnd(text))
        fault = "has blanks before or after it";
    else if ((text.front() == '+' || text.front() == '-') &&
             (allDigits(text.substr(1)) || isDecimalWithPointOrExponent(text.substr(1))))
        fault = "has a sign";
    else if (text.size() > 1 && text.front() == '0' && (isDigit(text[1]) || text[1] == 'x' || text[1] == 'X'))
        fault = "has leading zeros";
    else if (isDecimalWithPointOrExponent(text))
        fault = "has a decimal point or an exponent";
    else if (!allDigits(text))
        fault = "has characters other than the digits 0 to 9";
    else if (text.size() > MaxGradeDigits)
        fault = "is too large for a grade";
    if (fault != nullptr)
        throw Error(kind::ConvertError, "The grade \"" + PrintableText(gradeText) + "\" " + fault +
                                            ". Type the grade as a plain number, such as 11 or 9.");
}

}  // namespace talviron::exporter
