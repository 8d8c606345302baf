#include "cli/StopSignals.h"

#include "process/StopSignalSet.h"

#include <condition_variable>
#include <cstdlib>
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

std::mutex mutex;
std::condition_variable doneChanged;
bool working = false;
int stoppedWith = 0;  // the exit status of the first stop
bool done = false;
std::stop_source source;

// Any thread. Returns when the main thread is to finish on its own.
void stop(int status) {
    {
        std::lock_guard lock(mutex);
        // Before the work nothing has been created or read yet; the server
        // drops a half-made attachment when the socket closes.
        if (!working)
            std::_Exit(status);
        if (stoppedWith != 0)
            std::_Exit(stoppedWith);  // a second stop: the user does not want to wait
        stoppedWith = status;
    }
    // Outside the lock: the session's cancel goes over the network, and
    // main() must not wait for it to read the status.
    source.request_stop();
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

std::stop_token stopToken() {
    return source.get_token();
}

void workStarts() {
#ifdef _WIN32
    putOurHandlerFirst();  // the client library is loaded by now
#endif
    std::lock_guard lock(mutex);
    working = true;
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
