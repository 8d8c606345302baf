/*
 * Reads typed text one code point at a time, so that spaces and letters of several bytes count as
 * one character. trimmed() steps forward with utf8::next and backward with last(), and
 * wholeNumber() parses what trimmed() leaves. Bytes that are not valid UTF-8 are never taken for a
 * space.
 */
#include "text/Typed.h"

#include "text/Utf8.h"

#include <charconv>

namespace talviron::typed {

namespace {

// The code point that ends `text`, and how many bytes it takes.
utf8::Step last(std::string_view text) {
    // The text must not be empty, or the subtraction wraps around.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const utf8::Step step = utf8::next(text.substr(start));
    // The step has to reach the very end: in C2 A0 80 the space U+00A0 covers two of the three
    // bytes, so the last byte is reported as invalid and trimming stops.
    if (step.valid && start + step.length == text.size())
        return step;
    return {utf8::Replacement, 1, false, false};
}

char32_t folded(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + (U'a' - U'A');
    if (c == 0x212A)
        return U'k';
    if (c == 0x017F)
        return U's';
    return c;
}

}  // namespace

bool isSpace(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty()) {
        const utf8::Step step = utf8::next(text);
        if (!step.valid || !isSpace(step.codePoint))
            break;
        text.remove_prefix(step.length);
    }
    while (!text.empty()) {
        const utf8::Step step = last(text);
        if (!step.valid || !isSpace(step.codePoint))
            break;
        text.remove_suffix(step.length);
    }
    return text;
}

std::optional<int> wholeNumber(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a sign of its own: "+-5" is no number.
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is no digit, so "12a" is caught only by
    // comparing end.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        const utf8::Step x = utf8::next(a);
        const utf8::Step y = utf8::next(b);
        // Validity counts too: a broken sequence never equals a well-formed character, even if
        // both give the same code point.
        if (folded(x.codePoint) != folded(y.codePoint) || x.valid != y.valid)
            return false;
        // Equal characters can differ in length: "k" takes one byte, U+212A three.
        a.remove_prefix(x.length);
        b.remove_prefix(y.length);
    }
    return a.empty() && b.empty();
}

}  // namespace talviron::typed
