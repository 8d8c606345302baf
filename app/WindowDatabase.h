#pragma once

// The window's side of the school database: its one connection and the
// export state kept from one export to the next. It runs on the window's
// worker thread, so nothing of Qt is in it; the window hands it typed inputs
// read from its fields and shows what comes back.

#include "db/Login.h"
#include "db/Session.h"
#include "export/RosterExport.h"
#include "export/StopSwitch.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace talviron::app {

// "host:path", as Firebird and the user name a database.
std::string databaseName(const db::Login& login);

// Whether two logins reach the same database as the same user.
bool sameLogin(const db::Login& a, const db::Login& b);

class WindowDatabase {
public:
    WindowDatabase();
    ~WindowDatabase();
    WindowDatabase(const WindowDatabase&) = delete;
    WindowDatabase& operator=(const WindowDatabase&) = delete;

    // The connect button: attaches with `login`. A live connection refuses,
    // whatever the login, with the connection's own EIBClientError. True
    // when the connection reports itself attached.
    bool connect(const db::Login& login);

    // The export button, for the database the window's fields name: when the
    // live connection is to another database or as another user (or there
    // is none, since it was lost), that one is attached first and replaces
    // it; should that fail, the live connection stays and nothing is read.
    exporter::ExportResult exportRoster(const db::Login& login, const exporter::ExportInputs& inputs,
                                        exporter::ExportHooks hooks);

    // The window closes: commits what an export left running and detaches.
    void close();

    // The login of the live connection; nothing when none is up.
    std::optional<db::Login> live() const;

    // Any thread: ends a running export as soon as it can (the file stays as
    // it was). An attach in progress cannot be cut short.
    void stop() noexcept;

private:
    struct Attached;
    static std::unique_ptr<Attached> attach(const db::Login& login);

    std::unique_ptr<Attached> attached_;
    // What stop() reaches from another thread, set while an export runs.
    mutable std::mutex stopMutex_;
    exporter::StopSwitch* stopSwitch_ = nullptr;
    db::Session* running_ = nullptr;
};

}  // namespace talviron::app
