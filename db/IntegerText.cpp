/*
 * Turns typed text into a 32-bit integer in one pass from left to right: blanks, sign, base
 * prefix, then digits to the very end. Bad input is reported through an empty optional, so nothing
 * here throws.
 */
#include "db/IntegerText.h"

namespace talviron::db {

std::optional<std::int32_t> parseInt32(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < s.size()) {
        const char c = s[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // Catches an empty text and also a sign or prefix with no digits after it, such as "-" or
    // "0x".
    if (i >= s.size())
        return std::nullopt;
    // The magnitude of the most negative value is one more than the largest.
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        // At most 2147483648 * 16 + 15 before the check below, so 64 bits cannot overflow however
        // long the text is.
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    // Negated in 64 bits because 2147483648, allowed after a minus, does not fit in a positive
    // int32_t.
    const auto signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(signedValue);
}

}  // namespace talviron::db
