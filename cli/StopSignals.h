#pragma once

// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and closing
// the console) taken by talviron-export itself. Left to their defaults they
// would kill the program halfway, and the Firebird client library installs
// handlers of its own that shut the library down under the running export.
//
// What a stop does depends on how far the export has come:
//   before the export (parsing, connecting): nothing exists yet, the program
//     ends at once with 128 + the signal number;
//   during the export: the session is stopped (the running call ends within
//     a second), the export ends with ExportStopped or db::Stopped, the
//     temporary file goes,
//     the previous file stays, and main() returns exitStatus();
//   once the new file is in place: the stop is too late for the export,
//     which has succeeded; while the connection closes after it, the stop
//     ends that close at once and the program ends with the export's own
//     status.
// A second stop while the first is being handled ends the program at once.

#include "db/Session.h"
#include "export/StopSwitch.h"

namespace talviron::cli {

// The statuses, as shells report a death by these signals.
inline constexpr int InterruptedStatus = 130;  // SIGINT; Ctrl-C and Ctrl-Break on Windows
inline constexpr int TerminatedStatus = 143;   // SIGTERM
inline constexpr int HangUpStatus = 129;       // SIGHUP; the console closed on Windows

// First thing in main(), before any other thread exists: on POSIX the
// signals are blocked here, which every later thread (the client library's
// included) inherits, and a thread of ours waits for them.
void installStopSignals();

// While it lives, a stop goes to this export and its session. Declared
// after the session, so that it ends before the session does.
class StopWatch {
public:
    StopWatch(exporter::StopSwitch& stopSwitch, db::Session& session);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;
};

// While it lives, a stop ends the session's close at once (the export has
// already succeeded). Declared after the session, like StopWatch.
class CloseWatch {
public:
    explicit CloseWatch(db::Session& session);
    ~CloseWatch();
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;
    // Whether a stop came while it lived.
    bool stopped() const;
};

// 128 + the number of the signal that stopped the export; 0 when none did.
int exitStatus();

// The last thing main() does: a console that is being closed (Windows)
// waits for this before the system ends the process.
void stopSignalsDone() noexcept;

}  // namespace talviron::cli
