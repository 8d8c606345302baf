#include "settings/IniFile.h"

#include "text/Typed.h"
#include "text/Utf16.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace talviron::settings {

namespace {

// The format works on UTF-16 code units, as Qt's does: an escape such as
// "\x41" or "%U0041" stands for one unit.
using Text = std::u16string;
using View = std::u16string_view;
using Index = std::ptrdiff_t;
constexpr Index None = -1;

Index size(View text) {
    return Index(text.size());
}

View sliced(View text, Index from, Index n) {
    return text.substr(std::size_t(from), std::size_t(n));
}

View sliced(View text, Index from) {
    return text.substr(std::size_t(from));
}

bool startsWith(View text, View start) {
    return text.substr(0, start.size()) == start;
}

bool endsWith(View text, View end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// What QString::trimmed() takes away: every Unicode space.
View trimmed(View text) {
    while (!text.empty() && typed::isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && typed::isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isLineEnd(char16_t c) {
    return c == u'\n' || c == u'\r';
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || isLineEnd(c);
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

int octalDigit(char16_t c) {
    return c >= u'0' && c <= u'7' ? c - u'0' : -1;
}

// One line as the format sees it: it may run over several lines of the
// file (inside double quotes, or after a backslash at a line's end), and a
// ";" outside quotes ends it.
struct Line {
    Index start;
    Index end;
    Index equals;  // the first "=" outside quotes, from start; None: none
};

// The next line from `at`, comment lines skipped; false at the end.
bool nextLine(View text, Index& at, Line& line) {
    const Index n = size(text);
    Index i = at;
    while (i < n && isSpace(text[i]))
        ++i;
    Index start = i;
    Index equals = None;
    bool quoted = false;
    while (i < n) {
        const char16_t c = text[i++];
        if (c == u'=') {
            if (!quoted && equals == None)
                equals = i - 1 - start;
        } else if (isLineEnd(c)) {
            if (i == start + 1)
                ++start;
            else if (!quoted) {
                --i;
                break;
            }
        } else if (c == u'\\') {
            // The escaped character is the line's, whatever it is; a line end
            // of two characters counts as one.
            if (i < n) {
                const char16_t first = text[i++];
                if (i < n && isLineEnd(first) && isLineEnd(text[i]) && text[i] != first)
                    ++i;
            }
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u';') {
            if (i == start + 1) {
                // A comment line, with the blank lines after it.
                while (i < n && !isLineEnd(text[i]))
                    ++i;
                while (i < n && isSpace(text[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;  // a comment after the value: the next line starts there
                break;
            }
        }
    }
    at = i;
    if (i <= start)
        return false;
    line = {start, i, equals};
    return true;
}

// A section's or key's name: "\" stands for "/", "%XX" and "%UXXXX" for the
// character of that code.
Text unescapedName(View raw) {
    Text out;
    Index i = 0;
    while (i < size(raw)) {
        const char16_t c = raw[i];
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == size(raw) - 1) {
            out += c;
            ++i;
            continue;
        }
        const int digits = raw[i + 1] == u'U' ? 4 : 2;
        const Index first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = first + digits <= size(raw);
        char16_t code = 0;
        for (Index d = first; ok && d < first + digits; ++d) {
            const int value = hexDigit(raw[d]);
            ok = value >= 0;
            code = char16_t(code * 16 + std::max(value, 0));
        }
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += code;
        i = first + digits;
    }
    return out;
}

// Blanks at the end of an unquoted value are not part of it; those before
// `limit` came from an escape or a quote and are.
void chopBlanks(Text& text, Index limit) {
    Index end = size(text);
    while (end > limit && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    text.resize(std::size_t(end));
}

// The texts of a value: one, or several when an unquoted "," made a list.
std::vector<Text> unescapedTexts(View raw) {
    std::vector<Text> texts;
    Text text;
    bool inQuotes = false;
    bool quotedValue = false;
    Index limit = 0;
    const Index n = size(raw);
    Index i = 0;
    const auto skipBlanks = [&] {
        while (i < n && (raw[i] == u' ' || raw[i] == u'\t'))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        const char16_t c = raw[i];
        if (c == u'\\') {
            if (++i >= n) {
                texts.push_back(text);  // a backslash at the very end: the value stays as it is
                return texts;
            }
            const char16_t escape = raw[i++];
            static const char16_t simple[][2] = {{u'a', u'\a'}, {u'b', u'\b'}, {u'f', u'\f'}, {u'n', u'\n'},
                                                 {u'r', u'\r'}, {u't', u'\t'}, {u'v', u'\v'}, {u'"', u'"'},
                                                 {u'?', u'?'},  {u'\'', u'\''}, {u'\\', u'\\'}};
            const auto known = std::find_if(std::begin(simple), std::end(simple),
                                            [&](const auto& pair) { return escape == pair[0]; });
            if (known != std::end(simple)) {
                text += (*known)[1];
            } else if (escape == u'x' && i >= n) {
                texts.push_back(text);
                return texts;
            } else if ((escape == u'x' && hexDigit(raw[i]) >= 0) || octalDigit(escape) >= 0) {
                const bool hex = escape == u'x';
                const auto digit = [hex](char16_t d) { return hex ? hexDigit(d) : octalDigit(d); };
                char16_t code = hex ? 0 : char16_t(octalDigit(escape));
                while (i < n && digit(raw[i]) >= 0)
                    code = char16_t(code * (hex ? 16 : 8) + digit(raw[i++]));
                text += code;
            } else if (isLineEnd(escape) && i < n && isLineEnd(raw[i]) && raw[i] != escape) {
                ++i;  // a line end of two characters joins the next line as one
            }
            // Any other escaped character is dropped.
            limit = size(text);
        } else if (c == u'"') {
            ++i;
            quotedValue = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                limit = size(text);
            }
        } else if (c == u',' && !inQuotes) {
            if (!quotedValue)
                chopBlanks(text, limit);
            texts.push_back(text);
            text.clear();
            quotedValue = false;
            limit = 0;
            ++i;
            skipBlanks();
        } else {
            Index j = i + 1;
            while (j < n && raw[j] != u'\\' && raw[j] != u'"' && raw[j] != u',')
                ++j;
            text += sliced(raw, i, j - i);
            i = j;
        }
    }
    if (!quotedValue)
        chopBlanks(text, limit);
    texts.push_back(text);
    return texts;
}

// How many items "@Rect(1 2 3 4)" and the like hold: blanks part them.
Index typedArguments(View text, Index open) {
    const View inside = sliced(text, open + 1);
    return Index(std::count(inside.begin(), inside.end(), u' ')) + 1;
}

// A value starting with "@" is one of the format's typed values. Those that
// are no text (a rectangle, a serialized variant, "@Invalid()") read as an
// empty text; "@@" stands for one "@".
Text typedText(const Text& text) {
    if (!startsWith(text, u"@"))
        return text;
    if (endsWith(text, u")")) {
        if (startsWith(text, u"@ByteArray(")) {
            // The bytes between the brackets as Latin-1 ("?" for what is
            // none), read as UTF-8.
            std::string bytes;
            for (const char16_t unit : sliced(text, 11, size(text) - 12))
                bytes += unit <= 0xFF ? char(unit) : '?';
            return utf16::fromUtf8(bytes);
        }
        if (startsWith(text, u"@String("))
            return Text(sliced(text, 8, size(text) - 9));
        if (startsWith(text, u"@Variant(") || startsWith(text, u"@DateTime(") ||
            (startsWith(text, u"@Rect(") && typedArguments(text, 5) == 4) ||
            (startsWith(text, u"@Size(") && typedArguments(text, 5) == 2) ||
            (startsWith(text, u"@Point(") && typedArguments(text, 6) == 2) || text == u"@Invalid()")
            return Text();
    }
    if (startsWith(text, u"@@"))
        return text.substr(1);
    return text;
}

Text valueOf(View raw) {
    std::vector<Text> texts = unescapedTexts(raw);
    if (texts.size() == 1)
        return typedText(texts.front());
    // A list in which any item is a typed value is a list of values, which
    // is no text at all; otherwise only "@@" is undone.
    for (const Text& item : texts)
        if (startsWith(item, u"@") && !startsWith(item, u"@@"))
            return Text();
    Text joined;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (k > 0)
            joined += u',';
        joined += startsWith(texts[k], u"@@") ? View(texts[k]).substr(1) : View(texts[k]);
    }
    return joined;
}

// The number, from 1, of the file's line that holds `at`; CR LF is one end.
class LineNumbers {
public:
    explicit LineNumbers(View text) {
        starts_.push_back(0);
        for (Index i = 0; i < size(text); ++i) {
            if (text[i] == u'\r' && i + 1 < size(text) && text[i + 1] == u'\n')
                ++i;
            if (isLineEnd(text[i]))
                starts_.push_back(i + 1);
        }
    }
    int of(Index at) const {
        return int(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    }

private:
    std::vector<Index> starts_;
};

bool equalIgnoringCase(View a, View b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
               return fold(x) == fold(y);
           });
}

}  // namespace

IniFile IniFile::parse(std::string_view utf8) {
    IniFile file;
    const Text owned = utf16::fromUtf8(utf8);
    const View text = owned;
    const LineNumbers numbers(text);
    Text section;
    Index at = 0;
    Line line{};
    while (nextLine(text, at, line)) {
        const View whole = sliced(text, line.start, line.end - line.start);
        if (startsWith(whole, u"[")) {
            // "[name" without its "]" names the section all the same, but
            // is a line the format finds wrong.
            Index close = Index(whole.find(u']'));
            if (close == Index(View::npos)) {
                file.strayLines_.push_back(numbers.of(line.start));
                close = size(whole);
            }
            const View name = trimmed(sliced(whole, 1, close - 1));
            if (equalIgnoringCase(name, u"general"))
                section.clear();
            else if (equalIgnoringCase(name, u"%general"))
                section = Text(sliced(name, 1));
            else
                section = unescapedName(name);
            continue;
        }
        if (line.equals < 0) {
            file.strayLines_.push_back(numbers.of(line.start));
            continue;
        }
        const Index valueAt = line.start + line.equals + 1;
        Index lineEnd = valueAt;
        while (lineEnd < size(text) && !isLineEnd(text[lineEnd]))
            ++lineEnd;
        file.entries_.push_back({utf16::toUtf8(section),
                                 utf16::toUtf8(unescapedName(trimmed(whole.substr(0, std::size_t(line.equals))))),
                                 {utf16::toUtf8(valueOf(sliced(whole, line.equals + 1))),
                                  utf16::toUtf8(sliced(text, valueAt, lineEnd - valueAt))}});
    }
    return file;
}

const IniValue* IniFile::find(std::string_view section, std::string_view key) const {
    for (auto entry = entries_.crbegin(); entry != entries_.crend(); ++entry)
        if (typed::equalIgnoringCase(entry->section, section) && typed::equalIgnoringCase(entry->key, key))
            return &entry->value;
    return nullptr;
}

}  // namespace talviron::settings
