#include "app/WindowDatabase.h"

#include "failure/Failure.h"
#include "failure/Stop.h"

namespace talviron::app {

bool sameDatabase(const db::Login& a, const db::Login& b) {
    return a.databaseName() == b.databaseName();
}

struct WindowDatabase::Attached {
    explicit Attached(std::stop_token stop) : IBXdb(std::move(stop)) {}
    db::Login login;  // what it was attached with
    // The connection with its transaction and query; the window's stop
    // reaches it for as long as it lives.
    db::Session IBXdb;
    // Keeps the semester, the numbering and the pupil table between exports.
    exporter::RosterExport roster{IBXdb};
};

WindowDatabase::WindowDatabase() = default;
WindowDatabase::~WindowDatabase() = default;

std::optional<db::Login> WindowDatabase::live() const {
    if (attached_ && attached_->IBXdb.connected())
        return attached_->login;
    return std::nullopt;
}

void WindowDatabase::open(db::Session& session, const db::Login& login) {
    try {
        session.open(login);
    } catch (const Stopped&) {
        attachGivenUp_ = true;
        throw;
    }
}

bool WindowDatabase::connect(const db::Login& login) {
    // A second connect is refused by the live session itself, before
    // anything of it changes.
    if (live())
        attached_->IBXdb.open(login);
    auto fresh = std::make_unique<Attached>(stop_.get_token());
    open(fresh->IBXdb, login);
    fresh->login = login;
    attached_ = std::move(fresh);
    return attached_->IBXdb.connected();
}

exporter::ExportResult WindowDatabase::exportRoster(const db::Login& login, const exporter::ExportInputs& inputs,
                                                    exporter::ExportHooks hooks) {
    const auto current = live();
    if (!current || !sameDatabase(*current, login)) {
        auto fresh = std::make_unique<Attached>(stop_.get_token());
        try {
            open(fresh->IBXdb, login);
        } catch (const Error& e) {
            if (!current)
                throw;
            // The fields were changed after connecting: the failure says
            // which database the window names and which one stays connected.
            throw OtherDatabaseFailed(login.databaseName(), current->databaseName(), e, std::current_exception());
        }
        if (attached_) {
            // The old connection ends as the window's close would end it; it
            // only read, so a failure here changes no data.
            try {
                attached_->IBXdb.close();
            } catch (const std::exception&) {
            }
        }
        fresh->login = login;
        attached_ = std::move(fresh);
    }
    throwIfStopped(stop_.get_token());
    hooks.stop = stop_.get_token();
    try {
        return attached_->roster.run(inputs, hooks);
    } catch (const MissingGrant&) {
        // Firebird settles an attachment's rights when it attaches: the
        // grant a DBA gives now is seen only by a new one. So the next
        // export or connect attaches afresh, instead of failing the same
        // way until the window is restarted.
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
    attached_->IBXdb.close();
}

}  // namespace talviron::app
