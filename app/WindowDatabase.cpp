#include "app/WindowDatabase.h"

#include "db/Errors.h"

namespace talviron::app {

bool sameDatabase(const db::Login& a, const db::Login& b) {
    return a.databaseName() == b.databaseName();
}

struct WindowDatabase::Attached {
    db::Login login;  // what it was attached with
    // The connection with its transaction and query.
    db::Session IBXdb;
    // Keeps the semester, the numbering and the pupil table between exports.
    exporter::RosterExport roster{IBXdb};
};

// What the worker is in (its session, the export's stop switch), for stop()
// to reach from another thread for as long as this lives; one that comes
// while stopping is stopped at once. stop() calls them with the lock let
// go (a session's stop may go over the network), so this waits for such a
// call before it lets go of its item.
template <class Stoppable>
class WindowDatabase::Reachable {
public:
    Reachable(WindowDatabase& owner, Stoppable*& slot, Stoppable& item) : owner_(owner), slot_(slot) {
        bool stopNow;
        {
            std::lock_guard lock(owner_.stopMutex_);
            slot_ = &item;
            stopNow = owner_.stopping_;
        }
        if (stopNow)
            item.stop();
    }
    ~Reachable() {
        std::unique_lock lock(owner_.stopMutex_);
        owner_.reached_.wait(lock, [this] { return owner_.reaching_ == 0; });
        slot_ = nullptr;
    }
    Reachable(const Reachable&) = delete;
    Reachable& operator=(const Reachable&) = delete;

private:
    WindowDatabase& owner_;
    Stoppable*& slot_;
};

WindowDatabase::WindowDatabase() = default;
WindowDatabase::~WindowDatabase() = default;

std::optional<db::Login> WindowDatabase::live() const {
    if (attached_ && attached_->IBXdb.connected())
        return attached_->login;
    return std::nullopt;
}

// Attaches a session that stop() can reach meanwhile.
void WindowDatabase::open(db::Session& session, const db::Login& login) {
    Reachable in(*this, inUse_, session);
    try {
        session.open(login);
    } catch (const db::Stopped&) {
        attachGivenUp_ = true;
        throw;
    }
}

bool WindowDatabase::connect(const db::Login& login) {
    // A second connect is refused by the live session itself, before
    // anything of it changes.
    if (live()) {
        Reachable in(*this, inUse_, attached_->IBXdb);
        attached_->IBXdb.open(login);
    }
    auto fresh = std::make_unique<Attached>();
    open(fresh->IBXdb, login);
    fresh->login = login;
    attached_ = std::move(fresh);
    return attached_->IBXdb.connected();
}

exporter::ExportResult WindowDatabase::exportRoster(const db::Login& login, const exporter::ExportInputs& inputs,
                                                    exporter::ExportHooks hooks) {
    exporter::StopSwitch stopSwitch;
    Reachable registered(*this, stopSwitch_, stopSwitch);

    const auto current = live();
    if (!current || !sameDatabase(*current, login)) {
        auto fresh = std::make_unique<Attached>();
        try {
            open(fresh->IBXdb, login);
        } catch (const Error& e) {
            if (!current)
                throw;
            // The fields were changed after connecting: say which database
            // the window names and which one stays connected.
            // Quoted, so that a difference of a blank or a letter case
            // shows.
            const std::string named = "\"" + login.databaseName() + "\"";
            throw e.ledBy("The window names the database " + named + ", but the connection is to \"" +
                          current->databaseName() + "\". Connecting to the first failed, nothing was exported: ");
        }
        if (attached_) {
            // The old connection ends as the window's close would end it; it
            // only read, so a failure here changes no data.
            try {
                Reachable in(*this, inUse_, attached_->IBXdb);
                attached_->IBXdb.close();
            } catch (const std::exception&) {
            }
        }
        fresh->login = login;
        attached_ = std::move(fresh);
    }
    Reachable in(*this, inUse_, attached_->IBXdb);
    stopSwitch.throwIfStopped();
    hooks.stopSwitch = &stopSwitch;
    try {
        return attached_->roster.run(inputs, hooks);
    } catch (const Error& e) {
        // Firebird settles an attachment's rights when it attaches: the
        // grant a DBA gives now is seen only by a new one. So the next
        // export or connect attaches afresh, instead of failing the same
        // way until the window is restarted.
        if (e.outcome() == Outcome::MissingGrant)
            detachQuietly();
        throw;
    }
}

void WindowDatabase::detachQuietly() noexcept {
    // It only read, so a failure here changes no data.
    try {
        attached_->IBXdb.close();
    } catch (const std::exception&) {
    }
}

void WindowDatabase::close() {
    if (!attached_)
        return;
    Reachable in(*this, inUse_, attached_->IBXdb);
    attached_->IBXdb.close();
}

void WindowDatabase::stop() noexcept {
    exporter::StopSwitch* stopSwitch;
    db::Session* session;
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
        stopSwitch = stopSwitch_;
        session = inUse_;
        ++reaching_;
    }
    if (stopSwitch)
        stopSwitch->stop();
    if (session)
        session->stop();
    {
        std::lock_guard lock(stopMutex_);
        --reaching_;
    }
    reached_.notify_all();
}

}  // namespace talviron::app
