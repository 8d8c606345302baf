#include "settings/IniFile.h"

#include <QStringList>

#include <algorithm>

namespace talviron::settings {

namespace {

bool isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r';
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || isLineEnd(c);
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

int octalDigit(QChar c) {
    return c >= u'0' && c <= u'7' ? c.unicode() - u'0' : -1;
}

// One line as the format sees it: it may run over several lines of the
// file (inside double quotes, or after a backslash at a line's end), and a
// ";" outside quotes ends it.
struct Line {
    qsizetype start;
    qsizetype end;
    qsizetype equals;  // the first "=" outside quotes, from start; -1: none
};

// The next line from `at`, comment lines skipped; false at the end.
bool nextLine(const QString& text, qsizetype& at, Line& line) {
    const qsizetype n = text.size();
    qsizetype i = at;
    while (i < n && isSpace(text[i]))
        ++i;
    qsizetype start = i;
    qsizetype equals = -1;
    bool quoted = false;
    while (i < n) {
        const QChar c = text[i++];
        if (c == u'=') {
            if (!quoted && equals == -1)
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
                const QChar first = text[i++];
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
QString unescapedName(QStringView raw) {
    QString out;
    qsizetype i = 0;
    while (i < raw.size()) {
        const QChar c = raw[i];
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == raw.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        const int digits = raw[i + 1] == u'U' ? 4 : 2;
        const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = first + digits <= raw.size();
        char16_t code = 0;
        for (qsizetype d = first; ok && d < first + digits; ++d) {
            const int value = hexDigit(raw[d]);
            ok = value >= 0;
            code = char16_t(code * 16 + std::max(value, 0));
        }
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

// Blanks at the end of an unquoted value are not part of it; those before
// `limit` came from an escape or a quote and are.
void chopBlanks(QString& text, qsizetype limit) {
    qsizetype end = text.size();
    while (end > limit && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    text.truncate(end);
}

// The texts of a value: one, or several when an unquoted "," made a list.
QStringList unescapedTexts(QStringView raw) {
    QStringList texts;
    QString text;
    bool inQuotes = false;
    bool quotedValue = false;
    qsizetype limit = 0;
    const qsizetype n = raw.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && (raw[i] == u' ' || raw[i] == u'\t'))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        const QChar c = raw[i];
        if (c == u'\\') {
            if (++i >= n) {
                texts << text;  // a backslash at the very end: the value stays as it is
                return texts;
            }
            const QChar escape = raw[i++];
            static const char16_t simple[][2] = {{u'a', u'\a'}, {u'b', u'\b'}, {u'f', u'\f'}, {u'n', u'\n'},
                                                 {u'r', u'\r'}, {u't', u'\t'}, {u'v', u'\v'}, {u'"', u'"'},
                                                 {u'?', u'?'},  {u'\'', u'\''}, {u'\\', u'\\'}};
            const auto known = std::find_if(std::begin(simple), std::end(simple),
                                            [&](const auto& pair) { return escape == QChar(pair[0]); });
            if (known != std::end(simple)) {
                text += QChar((*known)[1]);
            } else if (escape == u'x' && i >= n) {
                texts << text;
                return texts;
            } else if ((escape == u'x' && hexDigit(raw[i]) >= 0) || octalDigit(escape) >= 0) {
                const bool hex = escape == u'x';
                const auto digit = [hex](QChar d) { return hex ? hexDigit(d) : octalDigit(d); };
                char16_t code = hex ? 0 : char16_t(octalDigit(escape));
                while (i < n && digit(raw[i]) >= 0)
                    code = char16_t(code * (hex ? 16 : 8) + digit(raw[i++]));
                text += QChar(code);
            } else if (isLineEnd(escape) && i < n && isLineEnd(raw[i]) && raw[i] != escape) {
                ++i;  // a line end of two characters joins the next line as one
            }
            // Any other escaped character is dropped.
            limit = text.size();
        } else if (c == u'"') {
            ++i;
            quotedValue = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                limit = text.size();
            }
        } else if (c == u',' && !inQuotes) {
            if (!quotedValue)
                chopBlanks(text, limit);
            texts << text;
            text.clear();
            quotedValue = false;
            limit = 0;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < n && raw[j] != u'\\' && raw[j] != u'"' && raw[j] != u',')
                ++j;
            text += raw.sliced(i, j - i);
            i = j;
        }
    }
    if (!quotedValue)
        chopBlanks(text, limit);
    texts << text;
    return texts;
}

// How many items "@Rect(1 2 3 4)" and the like hold: blanks part them.
qsizetype typedArguments(QStringView text, qsizetype open) {
    return text.sliced(open + 1).count(u' ') + 1;
}

// A value starting with "@" is one of the format's typed values. Those that
// are no text (a rectangle, a serialized variant, "@Invalid()") read as an
// empty text; "@@" stands for one "@".
QString typedText(const QString& text) {
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QString::fromUtf8(text.sliced(11).chopped(1).toLatin1());
        if (text.startsWith(QLatin1String("@String(")))
            return text.sliced(8).chopped(1);
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")) ||
            (text.startsWith(QLatin1String("@Rect(")) && typedArguments(text, 5) == 4) ||
            (text.startsWith(QLatin1String("@Size(")) && typedArguments(text, 5) == 2) ||
            (text.startsWith(QLatin1String("@Point(")) && typedArguments(text, 6) == 2) ||
            text == QLatin1String("@Invalid()"))
            return QString();
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

QString valueOf(QStringView raw) {
    QStringList texts = unescapedTexts(raw);
    if (texts.size() == 1)
        return typedText(texts.front());
    // A list in which any item is a typed value is a list of values, which
    // is no text at all; otherwise only "@@" is undone.
    for (const QString& item : texts)
        if (item.startsWith(u'@') && !item.startsWith(QLatin1String("@@")))
            return QString();
    for (QString& item : texts)
        if (item.startsWith(QLatin1String("@@")))
            item.remove(0, 1);
    return texts.join(u',');
}

// The number, from 1, of the file's line that holds `at`; CR LF is one end.
class LineNumbers {
public:
    explicit LineNumbers(const QString& text) {
        starts_ << 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (isLineEnd(text[i]))
                starts_ << i + 1;
        }
    }
    int of(qsizetype at) const {
        return int(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    }

private:
    QList<qsizetype> starts_;
};

}  // namespace

IniFile IniFile::parse(const QString& text) {
    IniFile file;
    const LineNumbers numbers(text);
    QString section;
    qsizetype at = 0;
    Line line{};
    while (nextLine(text, at, line)) {
        const QStringView whole = QStringView(text).sliced(line.start, line.end - line.start);
        if (whole.startsWith(u'[')) {
            // "[name" without its "]" names the section all the same, but
            // is a line the format finds wrong.
            qsizetype close = whole.indexOf(u']');
            if (close < 0) {
                file.strayLines_ << numbers.of(line.start);
                close = whole.size();
            }
            const QStringView name = whole.sliced(1, close - 1).trimmed();
            if (name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare(QLatin1String("%general"), Qt::CaseInsensitive) == 0)
                section = name.sliced(1).toString();
            else
                section = unescapedName(name);
            continue;
        }
        if (line.equals < 0) {
            file.strayLines_ << numbers.of(line.start);
            continue;
        }
        const qsizetype valueAt = line.start + line.equals + 1;
        qsizetype lineEnd = valueAt;
        while (lineEnd < text.size() && !isLineEnd(text[lineEnd]))
            ++lineEnd;
        file.entries_.append({section, unescapedName(whole.first(line.equals).trimmed()),
                              {valueOf(whole.sliced(line.equals + 1)), text.sliced(valueAt, lineEnd - valueAt)}});
    }
    return file;
}

const IniValue* IniFile::find(QStringView section, QStringView key) const {
    for (auto entry = entries_.crbegin(); entry != entries_.crend(); ++entry)
        if (entry->section.compare(section, Qt::CaseInsensitive) == 0 &&
            entry->key.compare(key, Qt::CaseInsensitive) == 0)
            return &entry->value;
    return nullptr;
}

}  // namespace talviron::settings
