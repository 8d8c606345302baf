/*
 * Keeps exports in the working folder unless that is the program's own and refuses files, and
 * converts the chosen folder for std::filesystem.
 */
#include "app/ExportFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace talviron::app {

namespace {

// Only a file actually made there tells: on Windows the folder's own
// attributes say nothing about the right to add files to it.
bool canWriteIn(const QString& folder) {
    // The X's become a unique name, so no existing file is touched; the destructor removes the
    // probe on return.
    QTemporaryFile probe(folder + QStringLiteral("/.talviron-XXXXXX"));
    return probe.open();
}

bool sameFolder(const QString& a, const QString& b) {
    // A path that does not exist gives an empty canonical path, so two missing folders must not
    // count as the same.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString exportFolder(const QString& working, const QString& program, const QString& documents) {
    // The probe comes last, so a file is made only when the answer depends on it.
    if (documents.isEmpty() || !sameFolder(working, program) || canWriteIn(working))
        return working;
    return documents;
}

QString exportFolder() {
    return exportFolder(QDir::currentPath(), QCoreApplication::applicationDirPath(),
                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

std::filesystem::path nativePath(const QString& folder) {
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(folder).toStdWString());
#else
    const QByteArray utf8 = folder.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), utf8.size()));
#endif
}

}  // namespace talviron::app
