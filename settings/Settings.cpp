#include "settings/Settings.h"

#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <variant>

namespace talviron::settings {

namespace {

// How the value of one key is read and checked. A new kind of value (a
// choice among words, say) is one more struct here and one more case in
// applyKey.
struct Text {
    QString Settings::*member;
};
// A password: used only when the file shows it as the settings format reads
// it, and never shown.
struct Secret {
    QString Settings::*member;
    bool Settings::*refused;
};
// Whole seconds, 0 to LongestTimeout.
struct Seconds {
    int Settings::*member;
    int fallback;
};

struct Key {
    const char* name;  // "section/key"
    std::variant<Text, Secret, Seconds> rule;
};

const Key Keys[] = {
    {"connection/user", Text{&Settings::user}},
    {"connection/role", Text{&Settings::role}},
    {"connection/default_password", Secret{&Settings::defaultPassword, &Settings::passwordRefused}},
    {"connection/connect_timeout", Seconds{&Settings::connectTimeout, DefaultConnectTimeout}},
    {"connection/read_timeout", Seconds{&Settings::readTimeout, DefaultReadTimeout}},
    {"connection/wire_crypt", Text{&Settings::wireCryptText}},
    {"contacts/phone", Text{&Settings::phone}},
    {"contacts/email", Text{&Settings::email}},
};

// What a value of talviron.ini reads as for a person who follows the rules
// at the top of the file: blanks around it do not count, nor does a comment
// after a blank and ";"; a value wholly in double quotes is what lies
// between them; "\\" stands for one backslash and "\"" for a double quote.
// Anything else stands for itself. `rule` names the first rule the text
// breaks, or stays empty.
struct Written {
    QString value;
    QString rule;
};
Written asWritten(const QString& raw);

const QString Goes = QStringLiteral("the program goes on without a default password and with the usual timeouts");

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The settings format trims blanks and tabs only, not every Unicode space.
QString trimmedBlanks(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isBlank(s[start]))
        ++start;
    while (end > start && isBlank(s[end - 1]))
        --end;
    return s.sliced(start, end - start);
}

bool hasControl(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString keyName(const char* name) {
    const QString full = QString::fromLatin1(name);
    return full.sliced(full.indexOf(QLatin1Char('/')) + 1);
}

void applyKey(const Key& key, const IniFile& ini, Settings& out) {
    const QString name = QString::fromLatin1(key.name);
    const qsizetype slash = name.indexOf(u'/');
    const IniValue* found = ini.find(QStringView(name).first(slash), QStringView(name).sliced(slash + 1));
    if (!found)
        return;
    const QString& value = found->value;
    const QString shownKey = keyName(key.name);
    // What the file's own line shows, for the messages: the value as read
    // may run on over the lines after it (an open double quote), and those
    // may hold the password.
    const QString asShown = trimmedBlanks(found->line);
    std::visit(
        [&](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, Text>) {
                // A one-line text; one that runs over lines shows what
                // follows it in the file.
                if (hasControl(value)) {
                    out.problems << QStringLiteral("talviron.ini: %1 is not used: it runs over more than one line "
                                                   "(a double quote without its pair?).")
                                        .arg(shownKey);
                    return;
                }
                out.*rule.member = value;
            } else if constexpr (std::is_same_v<Rule, Secret>) {
                const Written written = asWritten(found->line);
                if (written.rule.isEmpty() && written.value == value) {
                    out.*rule.member = value;
                    return;
                }
                out.*rule.refused = true;
                out.problems << QStringLiteral("talviron.ini: %1 is not used, because %2.")
                                    .arg(shownKey, written.rule.isEmpty()
                                                       ? QStringLiteral("it would be read as another text than it shows "
                                                                        "(blanks beside a comma, a leading @): put the "
                                                                        "whole value in double quotes")
                                                       : written.rule);
            } else {
                bool number = false;
                const int seconds = trimmedBlanks(value).toInt(&number);
                if (number && seconds >= 0 && seconds <= LongestTimeout) {
                    out.*rule.member = seconds;
                    return;
                }
                out.problems << (number ? QStringLiteral("talviron.ini: %1=%2 is out of range (0 to %3 seconds); %4 is "
                                                         "used.")
                                              .arg(shownKey, asShown)
                                              .arg(LongestTimeout)
                                              .arg(rule.fallback)
                                        : QStringLiteral("talviron.ini: %1=%2 is not a whole number of seconds; %3 is "
                                                         "used.")
                                              .arg(shownKey, asShown)
                                              .arg(rule.fallback));
            }
        },
        key.rule);
}

void fromIni(const IniFile& ini, Settings& out) {
    for (const Key& key : Keys)
        applyKey(key, ini, out);
    if (out.user = out.user.trimmed(); out.user.isEmpty())
        out.user = QString::fromLatin1(DefaultUser);
    out.role = out.role.trimmed();
    const QString wire = out.wireCryptText.trimmed();
    if (wire.compare(QLatin1String("required"), Qt::CaseInsensitive) == 0)
        out.wireCrypt = db::WireCrypt::Required;
    else if (wire.compare(QLatin1String("disabled"), Qt::CaseInsensitive) == 0)
        out.wireCrypt = db::WireCrypt::Disabled;
    else if (!wire.isEmpty() && wire.compare(QLatin1String("enabled"), Qt::CaseInsensitive) != 0)
        out.badWireCrypt = wire;
    // Line numbers only, as such a line may be a password typed without its
    // key.
    if (!ini.strayLines().isEmpty()) {
        QStringList numbers;
        for (int n : ini.strayLines())
            numbers << QString::number(n);
        out.problems << QStringLiteral("talviron.ini: line %1 is neither [section], key=value nor a ; comment; "
                                       "it is ignored.")
                            .arg(numbers.join(QStringLiteral(", ")));
    }
}

QString decodeAnsi(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    // The system's ANSI code page, the one Notepad saved the file in.
    QStringDecoder ansi(QStringConverter::System);
#else
    // Linux has no ANSI code page: its 8-bit encoding is UTF-8, which these
    // bytes are not. A file that is not UTF-8 comes from a Windows PC of a
    // Ukrainian school, whose ANSI code page is Windows-1251.
    QStringDecoder ansi("windows-1251");
#endif
    if (!ansi.isValid())
        return QString::fromUtf8(bytes);
    return ansi.decode(bytes);
}

Written asWritten(const QString& raw) {
    Written w;
    const auto breaks = [&w](const char* rule) {
        if (w.rule.isEmpty())
            w.rule = QString::fromUtf8(rule);
    };
    const char* const quoteRule =
        "a double quote stands inside the value: put the whole value in double quotes and write each \" in it as \\\"";
    const char* const backslashRule =
        "a backslash stands before another character than \\ or \": the settings format would read \\b, \\t, \\n "
        "and the like as control characters and drop other such pairs; inside double quotes write each \\ as \\\\";
    const QString text = trimmedBlanks(raw);
    qsizetype i = 0;
    // One character of the value, with the two escapes a person writes.
    const auto take = [&] {
        const QChar c = text[i++];
        if (c != QLatin1Char('\\')) {
            w.value += c;
            return;
        }
        if (i < text.size() && (text[i] == QLatin1Char('\\') || text[i] == QLatin1Char('"'))) {
            w.value += text[i++];
            return;
        }
        breaks(backslashRule);
        w.value += c;
    };
    if (text.startsWith(QLatin1Char('"'))) {
        i = 1;
        while (i < text.size() && text[i] != QLatin1Char('"'))
            take();
        if (i == text.size()) {
            breaks("a double quote opens the value but none closes it: end the value with \"");
            return w;
        }
        const QString after = trimmedBlanks(text.sliced(i + 1));
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(';')))
            breaks(quoteRule);
        return w;
    }
    while (i < text.size()) {
        if (text[i] == QLatin1Char('"'))
            breaks(quoteRule);
        if (text[i] == QLatin1Char(';')) {
            if (i > 0 && isBlank(text[i - 1]))
                break;  // a comment after the value
            breaks("a ; stands inside the value, where the settings format ends it: put the whole value in double "
                   "quotes");
        }
        take();
    }
    w.value = trimmedBlanks(w.value);
    return w;
}

}  // namespace

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.sliced(2));
    // Skips a UTF-8 byte-order mark; marks the result when a byte sequence
    // is not UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? decodeAnsi(bytes) : text;
}

QString besideProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talviron.ini");
}

Settings read(const QString& file) {
    Settings result;
    if (file.isEmpty())
        return result;
    result.file = file;
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (!QFileInfo::exists(file)) {
        result.state = FileState::Missing;
        result.problems << QStringLiteral("No talviron.ini at %1: %2.").arg(shown, Goes);
        return result;
    }
    QFile in(file);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        result.state = FileState::Unreadable;
        result.problems << QStringLiteral("talviron.ini at %1 cannot be read (%2): %3.").arg(shown, in.errorString(), Goes);
        return result;
    }
    in.close();
    const QString decoded = decodeText(bytes);
    const IniFile ini = IniFile::parse(decoded);
    if (ini.holdsNothing()) {
        result.state = FileState::Empty;
        result.problems << QStringLiteral("talviron.ini at %1 is empty%2: %3.")
                               .arg(shown, decoded.trimmed().isEmpty()
                                               ? QString()
                                               : QStringLiteral(" (comments and sections only)"),
                                    Goes);
        return result;
    }
    result.state = FileState::Read;
    fromIni(ini, result);
    return result;
}

}  // namespace talviron::settings
