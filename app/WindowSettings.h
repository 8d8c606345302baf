#pragma once

#include <Connection.h>

#include <QString>

namespace talviron::app {

// What the window takes from talviron.ini. The connection settings themselves
// are typed in at every run; only the password field's starting value and
// the supplier's contacts are configured per installation.
struct WindowSettings {
    QString defaultPassword;  // empty when the file or the key is missing
    QString phone;            // empty: the window keeps its designed text
    QString email;
    // How long a connect waits for a server that does not answer.
    int connectTimeoutSeconds = db::DefaultConnectTimeoutSeconds;
};

// talviron.ini beside the executable: installed with it, so every copy of the
// program finds its own school's settings without a registry or a home folder.
QString defaultSettingsFile();

// An empty path, or a file that does not exist, gives empty settings.
WindowSettings readWindowSettings(const QString& file);

}  // namespace talviron::app
