#include "cli/StopSignals.h"

#include "process/StopSignalSet.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <cstdlib>
#else
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

namespace talviron::cli {

namespace {

enum class Phase { Before, Exporting, Closing, After };

std::mutex mutex;
std::condition_variable doneChanged;
Phase phase = Phase::Before;
exporter::StopSwitch* stopSwitch = nullptr;
db::Session* session = nullptr;
int stoppedWith = 0;  // the exit status of the stop that came in time
bool lateStop = false;
bool stoppedClosing = false;
bool done = false;
// stop() reaches the session outside the lock (a network cancel may take
// its time); the watches wait for such a call before they let go of it.
int reaching = 0;
std::condition_variable reached;

// Any thread, with the lock held: stops the session with the lock let go
// for the call, so that nothing waits on the network under it.
void stopSession(std::unique_lock<std::mutex>& lock) {
    db::Session* target = session;
    ++reaching;
    lock.unlock();
    target->stop();
    lock.lock();
    --reaching;
    reached.notify_all();
}

// With the lock held: once no stop() is still reaching the session.
void letGoOfSession(std::unique_lock<std::mutex>& lock) {
    reached.wait(lock, [] { return reaching == 0; });
    stopSwitch = nullptr;
    session = nullptr;
}

// Any thread. Returns when the main thread is to finish on its own.
void stop(int status) {
    std::unique_lock lock(mutex);
    if (stoppedWith != 0)
        std::_Exit(stoppedWith);  // a second stop: the user does not want to wait
    switch (phase) {
    case Phase::Before:
        // Nothing has been created or read yet; the server drops the
        // half-made attachment when the socket closes.
        std::_Exit(status);
    case Phase::Exporting:
        if (stopSwitch->stop()) {
            stoppedWith = status;
            // It ends the running call within a second, whether or not the
            // server answers.
            stopSession(lock);
        } else if (lateStop) {
            std::_Exit(status);
        } else {
            lateStop = true;  // the file is in place already: too late
        }
        return;
    case Phase::Closing:
        // The file is in place: the export stands, the close ends now.
        if (stoppedClosing)
            std::_Exit(status);
        stoppedClosing = true;
        stopSession(lock);
        return;
    case Phase::After:
        // The export has ended and main() is about to return its status;
        // only a second stop (a detach that hangs) ends it at once.
        if (lateStop)
            std::_Exit(status);
        lateStop = true;
        return;
    }
}

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stop(InterruptedStatus);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        stop(HangUpStatus);
        // Windows ends the process as soon as this returns (and after
        // about 5 s anyway): give main() the time to remove its file.
        std::unique_lock lock(mutex);
        doneChanged.wait_for(lock, std::chrono::milliseconds(4500), [] { return done; });
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void putOurHandlerFirst() {
    // Handlers run last registered first; a client library that brings its
    // own must not see the event before we do.
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

void waitForSignals() {
    const sigset_t set = process::stopSignalSet();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        stop(128 + signal);
    }
}

#endif

}  // namespace

void installStopSignals() {
#ifdef _WIN32
    putOurHandlerFirst();
#else
    const sigset_t set = process::stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignals).detach();
#endif
}

StopWatch::StopWatch(exporter::StopSwitch& watched, db::Session& attached) {
#ifdef _WIN32
    putOurHandlerFirst();  // the client library is loaded by now
#endif
    std::lock_guard lock(mutex);
    stopSwitch = &watched;
    session = &attached;
    phase = Phase::Exporting;
}

StopWatch::~StopWatch() {
    std::unique_lock lock(mutex);
    letGoOfSession(lock);
    phase = Phase::After;
}

CloseWatch::CloseWatch(db::Session& attached) {
    std::lock_guard lock(mutex);
    // A stop that came too late for the export already asked for the end.
    if (lateStop) {
        stoppedClosing = true;
        attached.stop();
    }
    session = &attached;
    phase = Phase::Closing;
}

CloseWatch::~CloseWatch() {
    std::unique_lock lock(mutex);
    letGoOfSession(lock);
    phase = Phase::After;
    lateStop = lateStop || stoppedClosing;
}

bool CloseWatch::stopped() const {
    std::lock_guard lock(mutex);
    return stoppedClosing;
}

int exitStatus() {
    std::lock_guard lock(mutex);
    return stoppedWith;
}

void stopSignalsDone() noexcept {
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    doneChanged.notify_all();
}

}  // namespace talviron::cli
