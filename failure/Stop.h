#pragma once

// What a stop ends any work with: a call of a stopped session, an export or
// its file at the next step that heeds the stop. Whoever asks for the stop
// (the window's close, talviron-export's signals) holds the std::stop_source;
// the work below it sees only the token.

#include "failure/Failure.h"

#include <stop_token>

namespace talviron {

class Stopped : public Error {
public:
    Stopped() : Error(kind::ClientError, {}) {}
};

inline void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw Stopped();
}

}  // namespace talviron
