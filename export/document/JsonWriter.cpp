#include "export/document/JsonWriter.h"

#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace talviron::exporter {

namespace {

// For each byte: 0 to copy it, the letter of its two-byte escape, or 'u' for \u00xx.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

constexpr size_t MaxEscapedPerByte = 6;  // \u00xx

char* escapeByte(unsigned char c, char* to) {
    static constexpr char hex[] = "0123456789abcdef";
    const char escape = escapes[c];
    *to++ = '\\';
    if (escape == 'u') {
        *to++ = 'u';
        *to++ = '0';
        *to++ = '0';
        *to++ = hex[c >> 4];
        *to++ = hex[c & 0xF];
    } else {
        *to++ = escape;
    }
    return to;
}

// escapeJsonText and the check for valid UTF-8 in one pass over the text;
// nullptr at the first invalid sequence.
char* escapeIfValid(std::string_view text, char* to) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t run = 0, i = 0;
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            if (escapes[c] != 0) {
                std::memcpy(to, data + run, i - run);
                to = escapeByte(c, to + (i - run));
                run = i + 1;
            }
            ++i;
            continue;
        }
        // Cyrillic, most of what is not ASCII here, takes two bytes a
        // letter: those pass without the general step.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (static_cast<unsigned char>(data[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        const utf8::Step step = utf8::next(text.substr(i));
        if (!step.valid)
            return nullptr;
        i += step.length;
    }
    std::memcpy(to, data + run, i - run);
    return to + (i - run);
}
}  // namespace

char* escapeJsonText(std::string_view utf8, char* to) {
    const char* from = utf8.data();
    const char* const end = from + utf8.size();
    while (from < end) {
        // Copy the run of bytes that need nothing in one go.
        const char* run = from;
        while (run < end && escapes[static_cast<unsigned char>(*run)] == 0)
            ++run;
        std::memcpy(to, from, static_cast<size_t>(run - from));
        to += run - from;
        if (run == end)
            break;
        to = escapeByte(static_cast<unsigned char>(*run), to);
        from = run + 1;
    }
    return to;
}

JsonWriter::JsonWriter(Sink sink, size_t capacity)
    : sink_(std::move(sink)), capacity_(std::max<size_t>(capacity, 1)), buffer_(new char[capacity_]) {}

char* JsonWriter::room(size_t bytes) {
    if (capacity_ - used_ < bytes)
        flush();
    return buffer_.get() + used_;
}

void JsonWriter::flush() {
    if (used_ == 0)
        return;
    const size_t full = used_;
    used_ = 0;
    sink_(std::string_view(buffer_.get(), full));
}

void JsonWriter::rawInPieces(std::string_view json) {
    while (!json.empty()) {
        const size_t n = std::min(json.size(), capacity_ - used_);
        std::memcpy(buffer_.get() + used_, json.data(), n);
        used_ += n;
        json.remove_prefix(n);
        if (!json.empty())
            flush();
    }
}

void JsonWriter::string(std::string_view text) {
    // Nearly every text is a short name that fits the buffer however it is
    // escaped: checked and escaped in one pass, quotes included.
    if (const size_t most = text.size() * MaxEscapedPerByte + 2; most <= capacity_) {
        char* to = room(most);
        *to = '"';
        if (char* end = escapeIfValid(text, to + 1)) {
            *end++ = '"';
            used_ = static_cast<size_t>(end - buffer_.get());
            return;
        }
    }
    std::string replaced;
    if (!utf8::isValid(text)) {
        // The database layer hands over valid UTF-8 only; should a stray byte
        // slip through anyway, one odd character on a certificate beats a
        // lost export.
        replaced = utf8::replaceInvalid(text);
        text = replaced;
    }
    raw("\"");
    // In slices that fit the buffer escaped; with a buffer too small for
    // even one escape, through a scratch piece.
    const size_t slice = std::max<size_t>(capacity_ / MaxEscapedPerByte, 1);
    while (!text.empty()) {
        const std::string_view part = text.substr(0, slice);
        text.remove_prefix(part.size());
        if (part.size() * MaxEscapedPerByte <= capacity_) {
            char* to = room(part.size() * MaxEscapedPerByte);
            used_ = static_cast<size_t>(escapeJsonText(part, to) - buffer_.get());
        } else {
            char scratch[MaxEscapedPerByte];
            raw(std::string_view(scratch, static_cast<size_t>(escapeJsonText(part, scratch) - scratch)));
        }
    }
    raw("\"");
}

void JsonWriter::decimal(std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    raw(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

}  // namespace talviron::exporter
