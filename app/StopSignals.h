#pragma once

class QWidget;

namespace talviron::app {

// SIGTERM, SIGINT and SIGHUP close the window as the user's close does: any
// open dialog is closed, the connection commits and detaches, the program
// ends with 0. Left alone, the Firebird client library's own handlers would
// shut the library down and leave the window running on a dead connection.
// A second signal ends the program at once. Nothing on Windows, where a GUI
// program gets no such signals and the system closes the window itself.

// First thing in main(), before QApplication starts its threads: every
// thread started later (Qt's, the client library's) inherits the block.
void blockStopSignals();

// Once the window exists: a thread of ours waits for the signals and hands
// them to the GUI thread.
void closeOnStopSignals(QWidget& window);

// What a signal does on the GUI thread; for tests.
void closeForStop(QWidget& window);

}  // namespace talviron::app
