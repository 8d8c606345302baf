#pragma once

// Text a person typed into a settings file or onto a command line, read by
// the rules the programs have always read it with (those of Qt's QString):
// any Unicode space around it does not count, and a whole number is decimal
// digits with an optional sign.

#include <optional>
#include <string>
#include <string_view>

namespace talviron::typed {

// Blanks, tabs, line ends and the other Unicode spaces (U+00A0, U+2000 to
// U+200A, U+3000 and the like).
bool isSpace(char32_t c);

// The UTF-8 text without the spaces at either end.
std::string_view trimmed(std::string_view text);

// A whole number of type int in decimal, spaces around it allowed; nothing
// for any other text or a number out of range.
std::optional<int> wholeNumber(std::string_view text);

// Equal but for the letter case of ASCII letters (and the two signs that
// fold into ASCII letters, U+212A KELVIN and U+017F LONG S).
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace talviron::typed
