#pragma once

// What the window and talviron-export both take as a request to stop.
// Header only: both programs include it, and neither core library needs it.

#ifndef _WIN32
#include <csignal>

namespace talviron::process {

// Ctrl-C, a kill, the terminal closing. Windows has console events instead.
inline sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace talviron::process
#endif
