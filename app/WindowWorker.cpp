#include "app/WindowWorker.h"

#include "db/ClientLibrary.h"

#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace talviron::app {

struct WindowWorker::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    // Null once the window has let go: replies then go nowhere.
    WindowWorker* owner = nullptr;
    bool running = false;
    std::optional<std::string> closeError;
    // Touched only by the one thread that runs work, and by stop().
    WindowDatabase database;
};

WindowWorker::WindowWorker(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

WindowWorker::~WindowWorker() {
    if (!closed_)
        shared_->database.stop();
    letGo();
}

void WindowWorker::letGo() {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void WindowWorker::launch(std::function<void(Shared&)> body) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->running = true;
    }
    try {
        // Detached: the thread holds the shared part for as long as it runs,
        // so nothing it uses can go away under it.
        std::thread([shared = shared_, body = std::move(body)] {
            body(*shared);
            std::lock_guard lock(shared->mutex);
            shared->running = false;
            shared->idle.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard lock(shared_->mutex);
        shared_->running = false;
        throw;
    }
}

void WindowWorker::start(Job job) {
    if (busy_)
        return;
    launch([job = std::move(job)](Shared& shared) {
        // A reply is queued to the GUI thread, in order, as long as the
        // window is there to take it; one queued after close() is dropped
        // there.
        const auto post = [&shared](Reply reply) {
            std::lock_guard lock(shared.mutex);
            if (WindowWorker* owner = shared.owner)
                QMetaObject::invokeMethod(
                    owner,
                    [owner, reply = std::move(reply)] {
                        if (!owner->closed_)
                            reply(*owner);
                    },
                    Qt::QueuedConnection);
        };
        Reply outcome = job(shared.database, post);
        post([outcome = std::move(outcome)](WindowWorker& self) {
            self.busy_ = false;
            outcome(self);
        });
    });
    busy_ = true;
}

void WindowWorker::connectTo(const settings::Connection& route) {
    start([route](WindowDatabase& database, const auto&) -> Reply {
        try {
            const bool up = database.connect(route.login);
            return [up](WindowWorker& self) { emit self.connected(up); };
        } catch (...) {
            return [failure = settings::phrase(std::current_exception(), {.route = &route})](WindowWorker& self) {
                emit self.connectFailed(failure);
            };
        }
    });
}

void WindowWorker::exportRoster(const settings::Connection& route, const exporter::ExportInputs& inputs) {
    start([route, inputs](WindowDatabase& database, const std::function<void(Reply)>& post) -> Reply {
        exporter::ExportHooks hooks;
        hooks.semesterRead = [&post] { post([](WindowWorker& self) { emit self.semesterRead(); }); };
        hooks.rosterStarting = [&post] { post([](WindowWorker& self) { emit self.rosterStarting(); }); };
        try {
            auto result = database.exportRoster(route.login, inputs, hooks);
            return [result = std::move(result)](WindowWorker& self) { emit self.exported(result); };
        } catch (...) {
            return [failure = settings::phrase(std::current_exception(), {.route = &route})](WindowWorker& self) {
                emit self.exportFailed(failure);
            };
        }
    });
}

bool WindowWorker::leftWorkBehind() const {
    return leftBehind_ || shared_->database.attachGivenUp();
}

bool WindowWorker::waitUntilIdle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_until(lock, deadline, [this] { return !shared_->running; });
}

std::optional<std::string> WindowWorker::close(std::chrono::milliseconds limit) {
    if (closed_)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    closed_ = true;
    busy_ = true;
    shared_->database.stop();
    // The commit and detach run on a thread too: a server that went silent
    // would otherwise hold the window open for as long as it keeps silent.
    if (waitUntilIdle(deadline)) {
        launch([](Shared& shared) {
            std::optional<std::string> error;
            try {
                shared.database.close();
            } catch (...) {
                error = settings::phrase(std::current_exception()).message;
            }
            std::lock_guard lock(shared.mutex);
            shared.closeError = std::move(error);
        });
        if (waitUntilIdle(deadline)) {
            std::lock_guard lock(shared_->mutex);
            return shared_->closeError;
        }
    }
    leftBehind_ = true;
    letGo();
    return std::nullopt;
}

}  // namespace talviron::app
