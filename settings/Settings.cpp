#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace talviron::settings {

namespace {

QString text(const QSettings& ini, const QString& key) {
    const QVariant value = ini.value(key);
    // An unquoted comma makes QSettings read a list, and a password may well
    // hold one.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

int notNegative(const QSettings& ini, const QString& key, int fallback) {
    bool ok = false;
    const int value = text(ini, key).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

Settings fromIni(const QString& path) {
    Settings result;
    const QSettings ini(path, QSettings::IniFormat);
    if (const QString user = text(ini, QStringLiteral("connection/user")).trimmed(); !user.isEmpty())
        result.user = user;
    result.defaultPassword = text(ini, QStringLiteral("connection/default_password"));
    const QString wire = text(ini, QStringLiteral("connection/wire_crypt")).trimmed();
    if (wire.compare(QLatin1String("required"), Qt::CaseInsensitive) == 0)
        result.wireCrypt = db::WireCrypt::Required;
    else if (wire.compare(QLatin1String("disabled"), Qt::CaseInsensitive) == 0)
        result.wireCrypt = db::WireCrypt::Disabled;
    else if (!wire.isEmpty() && wire.compare(QLatin1String("enabled"), Qt::CaseInsensitive) != 0)
        result.badWireCrypt = wire;
    result.connectTimeout = notNegative(ini, QStringLiteral("connection/connect_timeout"), DefaultConnectTimeout);
    result.readTimeout = notNegative(ini, QStringLiteral("connection/read_timeout"), DefaultReadTimeout);
    result.phone = text(ini, QStringLiteral("contacts/phone"));
    result.email = text(ini, QStringLiteral("contacts/email"));
    return result;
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
    if (file.isEmpty())
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    in.close();
    const QByteArray utf8 = decodeText(bytes).toUtf8();
    if (utf8 == bytes || bytes.startsWith("\xEF\xBB\xBF"))
        return fromIni(file);
    // QSettings reads INI files only as UTF-8 and only from a file: another
    // encoding goes through a UTF-8 copy in the user's own temporary folder,
    // which lives only while it is read.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(utf8) != utf8.size() || !copy.flush())
        return fromIni(file);
    return fromIni(copy.fileName());
}

}  // namespace talviron::settings
