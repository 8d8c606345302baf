#pragma once

// The window's side of the school database: its one connection (a session)
// and the export state kept from one export to the next. It runs on the
// window's worker thread, so nothing of Qt is in it; the window hands it
// typed inputs read from its fields and shows what comes back.

#include "db/Login.h"
#include "db/Session.h"
#include "export/RosterExport.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>

namespace talviron::app {

// Whether two logins reach the same database: the same connect string, as
// the client library receives it. The user and the password do not decide
// which pupils are read.
bool sameDatabase(const db::Login& a, const db::Login& b);

class WindowDatabase {
public:
    WindowDatabase();
    ~WindowDatabase();
    WindowDatabase(const WindowDatabase&) = delete;
    WindowDatabase& operator=(const WindowDatabase&) = delete;

    // The connect button: attaches with `login`. A live connection refuses,
    // whatever the login, with the session's own EIBClientError; one found
    // lost counts as closed. True when the session reports itself attached.
    bool connect(const db::Login& login);

    // The export button, for the database the window's fields name: when the
    // live connection is to another database (or there is none, since it
    // was lost), that one is attached first and replaces it; should that
    // fail, the live connection stays and nothing is read. A login changed
    // alone keeps the live connection, as a connect would.
    exporter::ExportResult exportRoster(const db::Login& login, const exporter::ExportInputs& inputs,
                                        exporter::ExportHooks hooks);

    // An export that fails for a missing grant detaches: the next export
    // or connect attaches afresh, and sees what the DBA has granted since.
    //
    // The window closes: commits what an export left running and detaches.
    void close();

    // Any thread, once, when the window closes: whatever runs now or later
    // ends as soon as it can (an attach is left to itself, an export keeps
    // the previous file). Every session and export of this object listens
    // to the one stop.
    void stop() noexcept { stop_.request_stop(); }

    // Any thread: an attach was given up while it still waited on the
    // server. The client library's own shutdown at exit would wait for it.
    bool attachGivenUp() const noexcept { return attachGivenUp_; }

private:
    struct Attached;

    std::optional<db::Login> live() const;
    void detachQuietly() noexcept;
    void open(db::Session& session, const db::Login& login);

    std::stop_source stop_;
    std::unique_ptr<Attached> attached_;
    std::atomic<bool> attachGivenUp_{false};
};

}  // namespace talviron::app
