/*
 * Checks, repairs, decodes and encodes UTF-8. The reading functions walk a text with next(), which
 * gives one character or one maximal subpart at a time; isValid adds shortcuts for ASCII and
 * two-byte letters that must accept just what next() accepts. Each walk calls next() only while
 * bytes remain, since it reads the first byte unchecked, and moves on by step.length, at least 1,
 * so it ends on broken input too.
 */
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace talviron::utf8 {

bool isValid(std::string_view text) {
    // Runs over every text of a roster, so it takes eight ASCII bytes at a
    // time.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= 8) {
            std::uint64_t word;
            // Copied because the text may start at an address not aligned for a 64-bit read.
            std::memcpy(&word, text.data() + i, sizeof word);
            // The mask tests the top bit of all eight bytes, so byte order does not matter.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        // Cyrillic, most of what is not ASCII here, takes two bytes a
        // letter: those are taken without the general step.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // A lead byte that ends the text, such as a lone D0, fails the size test and goes to
        // next(), which reports it invalid.
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        const Step step = next(text.substr(i));
        if (!step.valid)
            return false;
        i += step.length;
    }
    return true;
}

std::string replaceInvalid(std::string_view text) {
    if (isValid(text))
        return std::string(text);
    std::string out;
    // Only a first guess: a single bad byte grows to three, so ten FF bytes become 30.
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const Step step = next(text.substr(i));
        if (step.valid)
            out.append(text, i, step.length);
        else
            out += ReplacementText;
        i += step.length;
    }
    return out;
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Step step = next(text.substr(i));
        out += step.codePoint;
        i += step.length;
    }
    return out;
}

// The caller keeps surrogates out: they would come out as three bytes that next() rejects. U+0416
// gives D0 (C0 | 10) and 96 (80 | 16).
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string encode(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (const char32_t cp : codePoints)
        append(out, cp);
    return out;
}

std::size_t bytesOfCharacters(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (; characters > 0 && end < text.size(); --characters)
        end += next(text.substr(end)).length;
    return end;
}

// For a text ending in E2 82, one back finds 82, which starts nothing; two back finds an
// unfinished character, so the result is 2.
std::size_t unfinishedTail(std::string_view text) {
    // A character is at most four bytes: its start is at most three back.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const Step step = next(text.substr(text.size() - back));
        if (step.unfinished && step.length == back)
            return back;
    }
    return 0;
}

}  // namespace talviron::utf8
