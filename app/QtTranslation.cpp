/*
 * Loads Qt's own Ukrainian texts and installs them for as long as the application lives.
 */
#include "app/QtTranslation.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace talviron::app {

bool installQtTranslation(QCoreApplication& application) {
#ifdef Q_OS_WIN
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    // installTranslator takes no ownership, so the application as parent keeps the translator
    // alive and frees it.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_uk"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace talviron::app
