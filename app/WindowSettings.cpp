#include "WindowSettings.h"

#include <QCoreApplication>
#include <QSettings>

namespace talviron::app {

namespace {

QString textValue(const QSettings& ini, const QString& key) {
    const QVariant value = ini.value(key);
    // An unquoted comma makes QSettings read a list, and a password may well
    // hold one.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

}  // namespace

QString defaultSettingsFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talviron.ini");
}

WindowSettings readWindowSettings(const QString& file) {
    WindowSettings result;
    // A missing file reads as an empty one: the shipped password is a
    // convenience, not something the program needs to start.
    if (file.isEmpty())
        return result;
    const QSettings ini(file, QSettings::IniFormat);
    result.defaultPassword = textValue(ini, QStringLiteral("connection/default_password"));
    result.phone = textValue(ini, QStringLiteral("contacts/phone"));
    result.email = textValue(ini, QStringLiteral("contacts/email"));
    bool ok = false;
    const int seconds = ini.value(QStringLiteral("connection/connect_timeout")).toInt(&ok);
    if (ok && seconds >= 0)
        result.connectTimeoutSeconds = seconds;
    return result;
}

}  // namespace talviron::app
