#include "settings/Settings.h"

#include <QCoreApplication>
#include <QSettings>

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

}  // namespace

QString besideProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talviron.ini");
}

Settings read(const QString& file) {
    Settings result;
    if (file.isEmpty())
        return result;
    const QSettings ini(file, QSettings::IniFormat);
    result.defaultPassword = text(ini, QStringLiteral("connection/default_password"));
    result.connectTimeout = notNegative(ini, QStringLiteral("connection/connect_timeout"), DefaultConnectTimeout);
    result.phone = text(ini, QStringLiteral("contacts/phone"));
    result.email = text(ini, QStringLiteral("contacts/email"));
    return result;
}

}  // namespace talviron::settings
