#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talviron::db {

// Reads a 32-bit signed integer the way the school staff's older tools did:
// leading blanks and tabs, an optional sign, then decimal digits or a base
// prefix ("$", "x", "X", "0x", "0X" hexadecimal; "&" octal; "%" binary).
// Anything else, an empty text, or a value outside the 32-bit range gives
// nothing.
std::optional<std::int32_t> parseInt32(std::string_view text);

}  // namespace talviron::db
