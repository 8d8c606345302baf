#pragma once

#include <QCoreApplication>

namespace talviron::app {

// Qt draws some texts itself: the context menu of every text field (Undo,
// Cut, Copy, Paste, Select All), the file dialog, standard buttons. This
// puts them in Ukrainian, like the rest of the window, from Qt's own
// translation (qtbase_uk.qm): beside the program in translations\ on
// Windows, where no Qt is installed, and from Qt's folder elsewhere. False
// when the file is missing; the texts then stay English.
bool installQtTranslation(QCoreApplication& application);

}  // namespace talviron::app
