#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talviron::db {

// Reads a 32-bit signed integer from what a user typed, with the base
// prefixes of Pascal's StrToInt that school staff meet in their other tools:
// leading blanks and tabs, an optional sign, then decimal digits or a base
// prefix ("$", "x", "X", "0x", "0X" hexadecimal; "&" octal; "%" binary).
// Anything else, an empty text, or a value outside the 32-bit range gives
// nothing.
std::optional<std::int32_t> parseInt32(std::string_view text);

}  // namespace talviron::db
