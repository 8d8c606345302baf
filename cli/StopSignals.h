#pragma once

// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and closing
// the console) taken by talviron-export itself. Left to their defaults they
// would kill the program halfway, and the Firebird client library installs
// handlers of its own that shut the library down under the running export.
//
// What a stop does depends on how far the run has come:
//   before the work (parsing, connecting): nothing exists yet, the program
//     ends at once with 128 + the signal number;
//   once the work has started: the run's one stop is requested. The session
//     stops (the running call ends within a second) and the export ends with
//     Stopped at its next step: the temporary file goes, the previous
//     file stays, and main() returns exitStatus(). Once the new file is in
//     place the stop is too late for the export, which has succeeded; the
//     connection's close after it then ends at once and the program ends
//     with the export's own status.
// A second stop while the first is being handled ends the program at once.

#include <stop_token>

namespace talviron::cli {

// The statuses, as shells report a death by these signals.
inline constexpr int InterruptedStatus = 130;  // SIGINT; Ctrl-C and Ctrl-Break on Windows
inline constexpr int TerminatedStatus = 143;   // SIGTERM
inline constexpr int HangUpStatus = 129;       // SIGHUP; the console closed on Windows

// First thing in main(), before any other thread exists: on POSIX the
// signals are blocked here, which every later thread (the client library's
// included) inherits, and a thread of ours waits for them.
void installStopSignals();

// The run's one stop, for the session, the export and its file to listen
// to.
std::stop_token stopToken();

// Connected: from now on a stop asks the work to stop instead of ending the
// program.
void workStarts();

// 128 + the number of the signal that stopped the run; 0 when none did.
int exitStatus();

// The last thing main() does: a console that is being closed (Windows)
// waits for this before the system ends the process.
void stopSignalsDone() noexcept;

}  // namespace talviron::cli
