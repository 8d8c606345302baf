#pragma once

// One connection to a school database, made from a typed Login, and the
// transaction it runs: a scoped value whose type says its kind (ReadSnapshot),
// with its statements (Query). The window, the command line and the tests
// all work through one of these.
//
// From a worker thread, while another thread may want it to stop:
//
//   std::stop_source stop;                 // the program's one stop (its close box, its signals)
//   db::Session session(stop.get_token()); // lives longer than any thread that uses it
//   // the worker:
//   session.open(login);                   // attach (refused while connected); starts no transaction
//   hooks.stop = stop.get_token();
//   exporter::RosterExport(session).run(inputs, hooks);
//   // or by hand, each going before what it was made from:
//   //   db::ReadSnapshot snapshot(session); db::Query query(snapshot); ...; snapshot.commit();
//   // any other thread, at any moment, even before open() or after the work:
//   stop.request_stop();                   // returns once the session has sent its cancel
//   // the worker again, whatever it was doing:
//   session.close();                       // commit and detach, or release a lost connection
//
// What the worker sees:
//   - a stop: the running client call fails with Stopped within about a
//     second: the server is asked to cancel the statement, and when it has
//     not answered by then the connection is dropped on this side. An attach
//     under way is abandoned at once: open() throws Stopped while the attach
//     goes on in a thread of its own, which detaches whatever it gets.
//     The client library's shutdown at process exit waits for such an
//     attach, up to its own connect timeout (three minutes by default): a
//     program that gave one up ends with std::_Exit (or quick_exit) once it
//     has nothing else to finish.
//     Every later call but close() throws Stopped: a stopped session is one
//     being put away. close() after a stop still commits and detaches a
//     connection that is alive (with the same one-second bound); a stop
//     that comes while close() runs ends it at once.
//   - a server that sends nothing for login.readTimeout seconds during a
//     call (or the attach, past its connect timeout): the connection is
//     dropped on this side and the call fails with SilentServer.
//   - each failure the programs tell apart is a kind of its own
//     (failure/Failure.h) with its facts; the programs phrase them.
//   - a network or shutdown error from the client library: the session
//     counts as closed (connected() is false, its handles are released) and
//     the call fails with LostConnection; so does every later call until the
//     next open(), which attaches afresh.
//   - open() while connected: EIBClientError "Cannot perform operation -- DB
//     is currently open", and the live connection stays as it was.
// All failures are talviron::Error. connected() and stopped() may be called
// from any thread; everything else belongs to one thread at a time.

#include "db/ClientLibrary.h"
#include "failure/Failure.h"
#include "failure/Stop.h"
#include "db/Login.h"
#include "db/Query.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace talviron::db {

class Session;

// A transaction of a session, a scoped value: it starts when it is made and
// ends when it goes, rolled back unless it was committed; commit() ends it
// on purpose. Its statements (Query) belong to it and go before it does; it
// goes before its session. A session runs one at a time. Its kind is its
// type: the program reads in a ReadSnapshot.
class Transaction {
public:
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back without throwing, also on a stopped session (still under
    // the watch for silence, so a silent server cannot hold it): the work
    // of a transaction that was not committed failed or was stopped. When
    // the connection is gone the client library only lets go of its own
    // record of it.
    ~Transaction();

    Session& session() const { return session_; }
    // Until it is committed or rolled back, the session is closed or its
    // connection is lost.
    bool active() const;
    void commit();
    void rollback();

    isc_tr_handle* handle() { return &handle_; }

protected:
    // Starts it with a Firebird transaction parameter block (empty: the
    // server's default, a read-write snapshot that waits on lock conflicts).
    Transaction(Session& session, std::string_view parameters);

private:
    friend class Session;
    void end() noexcept;
    // Once ended, the session no longer knows it, and it no longer looks
    // at the session: another thread may then close the session while this
    // object still lives.
    void letGo() noexcept;

    Session& session_;
    isc_tr_handle handle_ = 0;
    std::uint64_t attachment_ = 0;  // the session's attachment the handle belongs to
    bool known_ = false;            // the session's running transaction
};

// A read-only snapshot: one consistent view of the database for every
// statement in it, and nothing it could ever write.
class ReadSnapshot : public Transaction {
public:
    explicit ReadSnapshot(Session& session);
};

class Session {
public:
    // The client library is loaded at the first open(): a machine without
    // Firebird still makes a session and gets the "not found" error there.
    // A stop of `stop`, before or while the session lives, stops it.
    explicit Session(std::string clientLibrary = ClientLibrary::defaultName(), std::stop_token stop = {});
    explicit Session(std::stop_token stop) : Session(ClientLibrary::defaultName(), std::move(stop)) {}
    // A connection still up is rolled back and detached, without throwing,
    // under the same watch as every call: bounded by the read timeout, and
    // ended by a stop.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void open(const Login& login);
    bool connected() const;
    // Commits an active transaction, then detaches; nothing when not
    // connected. A detach that fails still leaves the session closed.
    void close();

    // The login of the last open(), successful or not.
    const Login& login() const { return login_; }
    // The character set id text parameters are sent in (from the login's
    // charset; NONE for one the program does not know).
    int charsetId() const { return charsetId_; }

    // Whether a transaction of the session is running.
    bool inTransaction() const;

    // Which database this is, as far as the server tells: its creation
    // time, which a restore from a backup or a database made anew changes
    // and a copy of the file keeps. Any login may ask; no table is read.
    // Empty when the client library or the server cannot say.
    std::string databaseIdentity();

    // Any thread: whether the session was stopped; see the top of this file.
    bool stopped() const noexcept;

private:
    // The gate to the client library, for Transaction and Query alone: no
    // call of theirs goes around the watch for silence and stops.
    friend class Transaction;
    friend class Query;

    // Throws unless connected: Stopped, the error that lost the connection,
    // or "Database not connected".
    void requireConnected() const;
    const ClientLibrary& library() const;
    isc_db_handle* handle() { return &handle_; }
    // Counts attachments: a handle made under another number died with it.
    std::uint64_t attachment() const { return attachment_; }
    // Runs one client call under the watch for silence and stops, and turns
    // its error status into the error the caller throws.
    template <class Fn, class... Args>
    void call(Fn ClientLibrary::*fn, Args... args) {
        watched([&](ISC_STATUS* status) { return (library_->*fn)(status, args...); }, Throw);
    }
    // The same for a raw call: returns its result (isc_dsql_fetch's 100).
    template <class Raw>
    ISC_STATUS callRaw(Raw&& raw) {
        return watched(raw, Throw);
    }
    // A call whose failure changes nothing for the caller (freeing a
    // statement): Firebird's errors are ignored, a lost connection is still
    // noticed.
    template <class Raw>
    void callQuietly(Raw&& raw) noexcept {
        try {
            watched(raw, Quiet);
        } catch (...) {
        }
    }

    // The stop's own thread, through onStop_: returns at once, the cancel
    // sent to the server aside.
    void stop() noexcept;
    struct StopOnRequest {
        Session* session;
        void operator()() const noexcept { session->stop(); }
    };

    enum Mode { Throw, Quiet, Closing };
    enum class Struck { No, Silent, Stopped };
    struct Attach;

    template <class Raw>
    ISC_STATUS watched(Raw&& raw, Mode mode) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        enter(mode);
        const ISC_STATUS result = raw(status);
        leave(status, mode);
        return result;
    }
    void enter(Mode mode);
    void leave(const ISC_STATUS* status, Mode mode);
    void lose() noexcept;
    // Ends the transaction (commit or rollback) and detaches, each under
    // the watch.
    void finish(bool commit, Mode mode);
    void watch();
    std::chrono::steady_clock::time_point deadline() const;

    std::string clientLibrary_;
    const ClientLibrary* library_ = nullptr;
    Login login_;
    int charsetId_ = 0;
    isc_db_handle handle_ = 0;  // the worker's
    std::uint64_t attachment_ = 0;
    std::exception_ptr lostBecause_;  // since the connection was found lost, until the next open()

    // Shared with stop() and the watchdog.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    isc_db_handle watchedHandle_ = 0;  // 0 while not connected, so nothing cancels a dead handle
    bool inCall_ = false;
    Mode callMode_ = Throw;
    std::chrono::steady_clock::time_point callStart_;
    // Set under mutex_; atomic for the waits that hold another lock.
    std::atomic<bool> stopRequested_{false};
    std::chrono::steady_clock::time_point stopAt_;
    Struck struck_ = Struck::No;
    std::shared_ptr<Attach> attaching_;
    bool ending_ = false;
    bool idle_ = false;  // the watchdog waits without a deadline
    std::thread watchdog_;
    // After what stop() touches, so it is let go of (waiting for a stop
    // under way) before any of that goes.
    std::stop_callback<StopOnRequest> onStop_;

    // The transaction running now (one at a time), for a close or a lost
    // connection to end.
    Transaction* transaction_ = nullptr;
};

}  // namespace talviron::db
