/*
 * Looks up Firebird character sets in one constant table, by numeric id or by name. Both searches
 * walk the table from the top and hand back a pointer into it, so the result stays valid for the
 * whole run and nobody frees it. A miss is a null pointer, which callers have to test before
 * reading the id or code page.
 */
#include "db/CharacterSets.h"

#include <algorithm>
#include <array>

namespace talviron::db {

namespace {

// The sets without a code page are passed through or checked as UTF-8; the
// others are converted from their code page (Firebird's own intl names).
constexpr std::array<CharacterSet, 34> kSets{{
    {"NONE", charset::None, 0, 1},
    {"OCTETS", charset::Octets, 0, 1},
    {"ASCII", charset::Ascii, 0, 1},
    {"UNICODE_FSS", charset::UnicodeFss, 0, 3},
    {"UTF8", charset::Utf8, 0, 4},
    {"DOS437", 10, 437, 1},
    {"DOS850", 11, 850, 1},
    {"DOS865", 12, 865, 1},
    {"DOS860", 13, 860, 1},
    {"DOS863", 14, 863, 1},
    {"ISO8859_1", 21, 28591, 1},
    {"ISO8859_2", 22, 28592, 1},
    {"ISO8859_3", 23, 28593, 1},
    {"ISO8859_4", 34, 28594, 1},
    {"ISO8859_5", 35, 28595, 1},
    {"ISO8859_6", 36, 28596, 1},
    {"ISO8859_7", 37, 28597, 1},
    {"ISO8859_8", 38, 28598, 1},
    {"ISO8859_9", 39, 28599, 1},
    {"ISO8859_13", 40, 28603, 1},
    {"DOS861", 47, 861, 1},
    {"DOS866", 48, 866, 1},
    {"DOS869", 49, 869, 1},
    {"WIN1250", 51, 1250, 1},
    {"WIN1251", charset::Win1251, 1251, 1},
    {"WIN1252", 53, 1252, 1},
    {"WIN1253", 54, 1253, 1},
    {"WIN1254", 55, 1254, 1},
    {"WIN1255", 58, 1255, 1},
    {"WIN1256", 59, 1256, 1},
    {"WIN1257", 60, 1257, 1},
    {"KOI8R", 63, 20866, 1},
    {"KOI8U", 64, 21866, 1},
    {"WIN1258", 65, 1258, 1},
}};

// Folds only a to z, whatever the locale. The size test has to come first: std::equal takes its
// length from a alone and would read past a shorter b.
bool sameLetters(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return upper(x) == upper(y);
           });
}

}  // namespace

// Compares the whole number, so a column's subtype must be cut to its low byte first: 308 (0x134)
// finds nothing, 308 & 0xFF = 52 finds WIN1251.
const CharacterSet* characterSetById(int id) {
    const auto it = std::find_if(kSets.begin(), kSets.end(), [id](const CharacterSet& s) { return s.id == id; });
    return it == kSets.end() ? nullptr : &*it;
}

const CharacterSet* characterSetByName(std::string_view name) {
    const auto it =
        std::find_if(kSets.begin(), kSets.end(), [name](const CharacterSet& s) { return sameLetters(s.name, name); });
    return it == kSets.end() ? nullptr : &*it;
}

}  // namespace talviron::db
