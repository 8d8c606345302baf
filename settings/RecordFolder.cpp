#include "settings/RecordFolder.h"

#include <QStandardPaths>
#include <QString>

namespace talviron::settings {

std::filesystem::path recordFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    const QString folder = data + QStringLiteral("/TALVIRON/records");
#ifdef _WIN32
    return std::filesystem::path(folder.toStdWString()).make_preferred();
#else
    return std::filesystem::path(folder.toStdString());
#endif
}

}  // namespace talviron::settings
