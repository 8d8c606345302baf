#pragma once

// UTF-8 as every part of the program reads and writes it: the database
// layer, the export, the messages. One rule for what is well-formed and one
// for what takes the place of what is not, so that a text shown to the user
// is the text the file holds.
//
// The rule for bytes that are not UTF-8 is Unicode's "maximal subpart" one
// (also the W3C's and nlohmann::json's): each longest run that starts like a
// character and breaks off, or a single byte that starts nothing, becomes
// one U+FFFD. "\xE0\xA0A" is two characters, U+FFFD and "A"; "\xFF\xFF" is
// two U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace talviron::utf8 {

inline constexpr char32_t Replacement = 0xFFFD;
inline constexpr std::string_view ReplacementText = "\xEF\xBF\xBD";

// One step through a text.
struct Step {
    char32_t codePoint;  // Replacement when the bytes are no character
    std::size_t length;  // bytes taken, at least 1
    bool valid;          // a well-formed character
    // Not valid only because the text ends too soon: more bytes could
    // still complete it.
    bool unfinished;
};

// The character at the start of a text that is not empty, or the maximal
// subpart that stands in for one.
inline Step next(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true, false};
    std::size_t length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {  // C0 and C1 would only start overlong forms
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // overlong below
        if (lead == 0xED)
            high = 0x9F;  // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;  // overlong below
        if (lead == 0xF4)
            high = 0x8F;  // past U+10FFFF above
    } else {
        return {Replacement, 1, false, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size())
            return {Replacement, k, false, true};
        const unsigned char c = byte(k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return {Replacement, k, false, false};
        value = (value << 6) | (c & 0x3F);
    }
    return {value, length, true, false};
}

// Whether every byte belongs to a well-formed character.
bool isValid(std::string_view text);

// The text with each maximal subpart replaced by U+FFFD; valid text comes
// back unchanged.
std::string replaceInvalid(std::string_view text);

// The code points of a text, each maximal subpart as U+FFFD.
std::u32string decode(std::string_view text);

// A code point up to U+10FFFF as UTF-8, appended to `out`.
void append(std::string& out, char32_t codePoint);
std::string encode(std::u32string_view codePoints);

// How many bytes the first `characters` characters of a text take (each
// maximal subpart counting as one character).
std::size_t bytesOfCharacters(std::string_view text, std::size_t characters);

// The length of a character at the end of the text that more bytes could
// still complete; 0 when the text ends on a whole character or on bytes
// that no more bytes could mend.
std::size_t unfinishedTail(std::string_view text);

}  // namespace talviron::utf8
