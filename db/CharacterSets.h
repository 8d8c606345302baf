#pragma once

#include <string_view>

namespace talviron::db {

// Firebird character set ids the code names.
namespace charset {
inline constexpr int None = 0;
inline constexpr int Octets = 1;
inline constexpr int Ascii = 2;
inline constexpr int UnicodeFss = 3;
inline constexpr int Utf8 = 4;
inline constexpr int Win1251 = 52;
}  // namespace charset

// One Firebird character set: everything the database layer needs to know of
// it, in one table (CharacterSets.cpp).
struct CharacterSet {
    std::string_view name;  // as Firebird spells it, "WIN1251"
    int id;                 // RDB$CHARACTER_SET_ID, the low byte of a column's sqlsubtype
    unsigned codePage;      // Windows code page of its bytes; 0: none we convert
    int bytesPerCharacter;  // the most one character takes
};

// Null for a character set the table does not hold.
const CharacterSet* characterSetById(int id);
// Any letter case: lc_ctype=utf8 names UTF8.
const CharacterSet* characterSetByName(std::string_view name);

}  // namespace talviron::db
