#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace talviron::exporter {

// Thrown on the export's own thread when a stop came before the file was put
// in place.
class ExportStopped : public std::runtime_error {
public:
    ExportStopped() : std::runtime_error("The export was stopped; the previous file is as it was") {}
};

// Lets another thread (a signal or console handler) stop an export. The one
// moment that matters is the rename that puts the new file in place: a stop
// that comes before it keeps the previous file, one that comes after it is
// too late and the export counts as done. Both sides take the same lock, so
// there is no moment in between.
class StopSwitch {
public:
    // Any thread. True when the export will not put its file in place; false
    // when the file is already there.
    bool stop() {
        {
            std::lock_guard lock(mutex_);
            if (placed_)
                return false;
            stopped_ = true;
        }
        woken_.notify_all();
        return true;
    }

    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    // The export's thread, between its steps.
    void throwIfStopped() const {
        if (stopped())
            throw ExportStopped();
    }

    // The export's thread: runs place() unless a stop came first; a stop()
    // meanwhile waits for it and then comes too late. A place() that returns
    // false did not put the file in place (it may try again), so a later
    // stop still counts.
    template <typename Place>
    auto place(Place&& place) {
        std::lock_guard lock(mutex_);
        if (stopped_)
            throw ExportStopped();
        if constexpr (std::is_same_v<decltype(place()), bool>) {
            const bool placed = place();
            placed_ = placed;
            return placed;
        } else {
            place();
            placed_ = true;
        }
    }

    // The export's thread, waiting before it tries again: returns after the
    // pause, or throws as soon as a stop comes.
    void pause(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex_);
        if (woken_.wait_for(lock, pause, [this] { return stopped_; }))
            throw ExportStopped();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
    bool placed_ = false;
};

}  // namespace talviron::exporter
