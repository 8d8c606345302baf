#include "app/QtTranslation.h"
#include "app/StopSignals.h"
#include "app/Unit1.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    talviron::app::blockStopSignals();
    QApplication application(argc, argv);
    // Not setApplicationDisplayName: Qt would append it to the window's own
    // caption, which must read exactly "Експорт учнів з ВЕЛІНОР".
    QApplication::setApplicationName(QStringLiteral("TALVIRON"));
    talviron::app::installQtTranslation(application);

    TForm1 Form1;
    Form1.show();
    talviron::app::closeOnStopSignals(Form1);
    application.exec();
    // The window closed while its work still waited on a silent server:
    // ending normally would wait for that thread in the client library's
    // own shutdown, which the server may never let end.
    if (Form1.leftWorkBehind()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
