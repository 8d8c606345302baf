/*
 * Converts between UTF-16 and UTF-8, joining and splitting surrogate pairs by hand. bytesToUtf8()
 * first assembles bytes into units in the given byte order, then leaves the rest to toUtf8(). A
 * surrogate without its partner becomes the replacement text, so one bad unit does not spoil its
 * neighbours.
 */
#include "text/Utf16.h"

#include "text/Utf8.h"

namespace talviron::utf16 {

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            utf8::append(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHigh(c) || isLow(c)) {
            out += utf8::ReplacementText;
        } else {
            utf8::append(out, c);
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const utf8::Step step = utf8::next(text);
        const char32_t c = step.codePoint;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        text.remove_prefix(step.length);
    }
    return out;
}

std::string bytesToUtf8(std::string_view bytes, bool bigEndian) {
    // An odd last byte makes no unit and is left out.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Bytes 10 04 are U+0410 in little-endian order and U+1004 in big-endian.
        units[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    return toUtf8(units);
}

}  // namespace talviron::utf16
