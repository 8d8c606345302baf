#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talviron::exporter {

// Every double quote becomes the right single quotation mark U+2019, the
// apostrophe of Ukrainian names (Кар"яка → Кар’яка).
std::string replaceDoubleQuotes(std::string_view text);
// The same, in place; a text without a double quote is left untouched.
void replaceDoubleQuotesIn(std::string& text);

// "11-А", "11 А" and "11 - А" all become "11А": the first hyphen, then the
// first space, then the first space again are removed; nothing else changes.
std::string normaliseClassName(std::string_view nameView);

// The low eight bits as an unsigned code, 0 mapped to 2, in decimal.
std::string sexCode(std::int32_t value);

}  // namespace talviron::exporter
