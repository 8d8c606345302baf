#include "app/WindowDatabase.h"

#include "db/Errors.h"

namespace talviron::app {

std::string databaseName(const db::Login& login) {
    return login.databaseName();
}

bool sameLogin(const db::Login& a, const db::Login& b) {
    return a.host == b.host && a.path == b.path && a.user == b.user && a.password == b.password &&
           a.charset == b.charset;
}

struct WindowDatabase::Attached {
    db::Login login;
    db::Session IBXdb;
    // Keeps the semester, the numbering and the pupil table between exports.
    exporter::RosterExport roster{IBXdb};

    explicit Attached(db::Login l) : login(std::move(l)) {}
};

WindowDatabase::WindowDatabase() = default;
WindowDatabase::~WindowDatabase() = default;

std::unique_ptr<WindowDatabase::Attached> WindowDatabase::attach(const db::Login& login) {
    auto fresh = std::make_unique<Attached>(login);
    fresh->IBXdb.open(login);
    return fresh;
}

bool WindowDatabase::connect(const db::Login& login) {
    // A second connect is refused by the live connection itself, before
    // anything of it changes.
    if (attached_ && attached_->IBXdb.connected())
        attached_->IBXdb.open(login);
    auto fresh = attach(login);
    attached_ = std::move(fresh);
    return attached_->IBXdb.connected();
}

std::optional<db::Login> WindowDatabase::live() const {
    if (attached_ && attached_->IBXdb.connected())
        return attached_->login;
    return std::nullopt;
}

exporter::ExportResult WindowDatabase::exportRoster(const db::Login& login, const exporter::ExportInputs& inputs,
                                                    exporter::ExportHooks hooks) {
    exporter::StopSwitch stopSwitch;
    {
        std::lock_guard lock(stopMutex_);
        stopSwitch_ = &stopSwitch;
        running_ = nullptr;
    }
    struct Unregister {
        WindowDatabase& self;
        ~Unregister() {
            std::lock_guard lock(self.stopMutex_);
            self.stopSwitch_ = nullptr;
            self.running_ = nullptr;
        }
    } unregister{*this};

    const auto current = live();
    if (!current || !sameLogin(*current, login)) {
        std::unique_ptr<Attached> fresh;
        try {
            fresh = attach(login);
        } catch (const Error& e) {
            if (!current)
                throw;
            // The fields were changed after connecting: say which database
            // the window names and which one stays connected.
            throw Error(e.kind(),
                        "The window names the database " + databaseName(login) + ", but the connection is to " +
                            databaseName(*current) + ". Connecting to " + databaseName(login) +
                            " failed, nothing was exported: " + e.what(),
                        e.iscCode());
        }
        if (attached_) {
            // The old connection goes as the window's close would end it; it
            // only read, so whatever fails here changes no data.
            try {
                attached_->IBXdb.close();
            } catch (const std::exception&) {
            }
        }
        attached_ = std::move(fresh);
    }
    stopSwitch.throwIfStopped();
    {
        std::lock_guard lock(stopMutex_);
        running_ = &attached_->IBXdb;
    }
    hooks.stopSwitch = &stopSwitch;
    return attached_->roster.run(inputs, hooks);
}

void WindowDatabase::close() {
    if (attached_)
        attached_->IBXdb.close();
}

void WindowDatabase::stop() noexcept {
    std::lock_guard lock(stopMutex_);
    if (stopSwitch_)
        stopSwitch_->stop();
    if (running_)
        running_->stop();
}

}  // namespace talviron::app
