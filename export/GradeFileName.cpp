#include "export/GradeFileName.h"

#include "db/Errors.h"
#include "db/TextCodec.h"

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Everything the server's conversion of text to an integer gets past:
// digits, a sign, a decimal point and an exponent.
bool looksNumeric(const std::string& text) {
    bool digit = false;
    for (char c : text) {
        if (isDigit(c))
            digit = true;
        else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    return digit;
}

// Blanks the server trims, and the other white space a pasted text brings.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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
    const char* fault = nullptr;
    if (!gradeText.empty() && (isBlank(gradeText.front()) || isBlank(gradeText.back())))
        fault = "blanks before or after it";
    else if (!gradeText.empty() && (gradeText.front() == '+' || gradeText.front() == '-') &&
             looksNumeric(gradeText.substr(1)))
        fault = "a sign";
    else if (gradeText.size() > 1 && gradeText.front() == '0' &&
             (isDigit(gradeText[1]) || gradeText[1] == 'x' || gradeText[1] == 'X'))
        fault = "leading zeros";
    else if (looksNumeric(gradeText) &&
             gradeText.find_first_not_of("0123456789") != std::string::npos)
        fault = "a decimal point or an exponent";
    if (fault != nullptr)
        throw Error(kind::ConvertError, "The grade \"" + PrintableText(gradeText) + "\" has " + fault +
                                            ". Type the grade as a plain number, such as 11 or 9.");
}

}  // namespace talviron::exporter
