#include "export/roster/RosterRules.h"

namespace talviron::exporter {

std::string replaceDoubleQuotes(std::string_view text) {
    std::string result(text);
    replaceDoubleQuotesIn(result);
    return result;
}

void replaceDoubleQuotesIn(std::string& text) {
    // A double quote in a name stands for the apostrophe "’", which the
    // roster screens give no way to type; the certificate must show the real
    // one.
    size_t quote = text.find('"');
    if (quote == std::string::npos)
        return;
    std::string result(text, 0, quote);
    for (; quote < text.size(); ++quote) {
        if (text[quote] == '"')
            result += "\xE2\x80\x99";
        else
            result += text[quote];
    }
    text.swap(result);
}

std::string normaliseClassName(std::string_view nameView) {
    // The certificate service matches classes as "11А"; the school types them
    // with at most one hyphen and a couple of spaces around it. Anything
    // beyond that is kept, so two different classes never merge by accident.
    std::string name(nameView);
    if (auto hyphen = name.find('-'); hyphen != std::string::npos)
        name.erase(hyphen, 1);
    for (int pass = 0; pass < 2; ++pass) {
        if (auto space = name.find(' '); space != std::string::npos)
            name.erase(space, 1);
    }
    return name;
}

std::string sexCode(std::int32_t value) {
    // Only the low byte of the column is the code; wider values only carry
    // noise in the upper bits, and an unset sex (0 or NULL) is filed as "2".
    unsigned code = static_cast<std::uint32_t>(value) & 0xFFu;
    if (code == 0)
        code = 2;
    return std::to_string(code);
}

}  // namespace talviron::exporter
