#include "app/StopSignals.h"

#include "process/StopSignalSet.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace talviron::app {

void closeForStop(QWidget& window) {
    // A dialog's own event loop would keep the program alive; each one is
    // closed as its title bar's close button would (Escape's answer).
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &window && widget->isVisible())
            widget->close();
    window.close();
}

#ifdef _WIN32

void blockStopSignals() {}
void closeOnStopSignals(QWidget&) {}

#else

void blockStopSignals() {
    const sigset_t set = process::stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void closeOnStopSignals(QWidget& window) {
    QPointer<QWidget> target(&window);
    std::thread([target] {
        const sigset_t set = process::stopSignalSet();
        bool closing = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            if (closing)
                std::_Exit(128 + signal);  // the close hangs (a dead server): the user insists
            closing = true;
            // Queued to the GUI thread, which a connect or an export never
            // holds: the close stops them, as a click on close does.
            QMetaObject::invokeMethod(
                qApp,
                [target] {
                    if (target)
                        closeForStop(*target);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

#endif

}  // namespace talviron::app
