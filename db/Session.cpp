#include "db/Session.h"

#include "db/CharacterSets.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace talviron::db {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kOpen = "Cannot perform operation -- DB is currently open";

// After a stop, how long the server has to answer the cancel before the
// connection is dropped on our side: a server that answers does so in a few
// milliseconds, and the whole stop must be over within two seconds.
constexpr auto StopGrace = std::chrono::milliseconds(700);

bool failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

// Each item of a failed call's status with what follows it, until `visit`
// says that was the one; true when it did. A C string takes one slot more
// than the other items (its length, then the text).
template <class Visit>
bool findInStatus(const ISC_STATUS* status, Visit&& visit) {
    if (!failed(status))
        return false;
    for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
        const ISC_STATUS type = *s++;
        const ISC_STATUS value = *s++;
        if (type == isc_arg_cstring)
            ++s;
        if (visit(type, value, s))
            return true;
    }
    return false;
}

bool holds(const ISC_STATUS* status, ISC_STATUS code) {
    return findInStatus(status, [code](ISC_STATUS type, ISC_STATUS value, const ISC_STATUS*) {
        return type == isc_arg_gds && value == code;
    });
}

// The codes by which the client library says the connection itself is gone:
// the network failed, or the server or the database was shut down under us.
bool connectionLost(const ISC_STATUS* status) {
    return findInStatus(status, [](ISC_STATUS type, ISC_STATUS value, const ISC_STATUS*) {
        if (type != isc_arg_gds)
            return false;
        switch (value) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_att_shutdown:
            return true;
        default:
            return false;
        }
    });
}

// "no permission for SELECT access to TABLE CLASS" says what the server
// refused, not what would mend it: the facts of the grant that would.
// Firebird 2.5 says "read/select" where Firebird 3 says "SELECT".
std::optional<MissingGrant::Grant> missingGrant(const ISC_STATUS* status, const Login& login) {
    std::optional<MissingGrant::Grant> grant;
    findInStatus(status, [&](ISC_STATUS type, ISC_STATUS value, const ISC_STATUS* s) {
        if (type != isc_arg_gds || value != isc_no_priv)
            return false;
        std::vector<std::string> words;
        while (words.size() < 3 && *s == isc_arg_string) {
            words.emplace_back(reinterpret_cast<const char*>(s[1]));
            s += 2;
        }
        if (words.size() < 3)
            return true;
        std::string right = words[0];
        for (char& c : right)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (right.find("SELECT") != std::string::npos)
            right = "SELECT";
        grant = MissingGrant::Grant{.user = login.user, .role = login.role, .right = right, .objectKind = words[1],
                      .object = words[2]};
        return true;
    });
    return grant;
}

// Seconds the client library waits for the attach's first exchange: the
// connect timeout, but never longer than a silence the read timeout allows.
int firstExchangeLimit(const Login& login) {
    if (login.connectTimeout > 0 && login.readTimeout > 0)
        return std::min(login.connectTimeout, login.readTimeout);
    return std::max(login.connectTimeout, 0);
}

// The login as the attach's parameter block, in the one place it is made.
std::string parameterBlock(const Login& login) {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    const auto text = [&](char item, const std::string& value, const char* name) {
        if (value.size() > 255)
            throw Error(kind::ClientError, std::string("Connection parameter too long: ") + name);
        dpb += item;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    text(isc_dpb_user_name, login.user, "user_name");
    text(isc_dpb_password, login.password, "password");
    text(isc_dpb_lc_ctype, login.charset, "lc_ctype");
    // As the server reads a name sent here: its ASCII letters in upper case,
    // like the user name's.
    if (!login.role.empty())
        text(isc_dpb_sql_role_name, login.role, "sql_role_name");
    // A zero here is not "the client library's default": the client then
    // gives the server no time at all and every connect fails with
    // "connection rejected by remote interface". So 0 sends nothing.
    if (const int limit = firstExchangeLimit(login); limit > 0) {
        // Four bytes, least significant first, as the client expects.
        const auto seconds = static_cast<std::uint32_t>(limit);
        dpb += static_cast<char>(isc_dpb_connect_timeout);
        dpb += static_cast<char>(4);
        for (int shift = 0; shift < 32; shift += 8)
            dpb += static_cast<char>((seconds >> shift) & 0xFF);
    }
    if (login.wireCrypt != WireCrypt::Enabled) {
        // The client library's own setting, for this connection alone.
        text(isc_dpb_config,
             std::string("WireCrypt = ") + (login.wireCrypt == WireCrypt::Required ? "Required" : "Disabled"),
             "config");
    }
    // The database name is UTF-8 like every text of the program. Without this
    // item fbclient.dll reads it in the ANSI code page and a school's
    // Cyrillic folder never reaches the server; the client library on other
    // systems takes the name as it is either way.
    dpb += static_cast<char>(isc_dpb_utf8_filename);
    dpb += '\0';
    return dpb;
}

// Characters of a UTF-8 text: its bytes that start one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// One attach, in a thread of its own: the client library offers no handle
// to cancel an attach with, so a caller that must not wait any longer
// abandons it, and the thread detaches whatever the attach brings later.
struct Session::Attach {
    const ClientLibrary* library;
    std::string name;
    std::string dpb;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    isc_db_handle handle = 0;
    std::vector<ISC_STATUS> status = std::vector<ISC_STATUS>(ISC_STATUS_LENGTH, 0);

    static void run(const std::shared_ptr<Attach>& self) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        isc_db_handle h = 0;
        self->library->attach_database(status, static_cast<short>(self->name.size()), self->name.data(), &h,
                                       static_cast<short>(self->dpb.size()), self->dpb.data());
        std::unique_lock lock(self->mutex);
        if (self->abandoned) {
            lock.unlock();
            if (h != 0) {
                ISC_STATUS ignored[ISC_STATUS_LENGTH];
                self->library->detach_database(ignored, &h);
            }
            return;
        }
        self->handle = h;
        std::copy(status, status + ISC_STATUS_LENGTH, self->status.begin());
        self->done = true;
        self->changed.notify_all();
    }
};

Session::Session(std::string clientLibrary, std::stop_token stop)
    : clientLibrary_(std::move(clientLibrary)), onStop_(std::move(stop), StopOnRequest{this}) {
    watchdog_ = std::thread([this] { watch(); });
}

Session::~Session() {
    // Under the watch like every other call: a silent server holds this no
    // longer than the read timeout, and a stop ends it.
    try {
        finish(false, Quiet);
    } catch (...) {
    }
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
}

const ClientLibrary& Session::library() const {
    if (!library_)
        throw Error(kind::ClientError, "Database not connected");
    return *library_;
}

bool Session::connected() const {
    std::lock_guard lock(mutex_);
    return watchedHandle_ != 0;
}

void Session::stop() noexcept {
    isc_db_handle running = 0;
    const ClientLibrary* library = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopRequested_)
            return;
        stopRequested_ = true;
        stopAt_ = Clock::now();
        // The polite way first: the server ends the statement and says so.
        // Only while a call runs, so that no cancel waits in the server for
        // the next; not for a close, which the watchdog ends at once.
        if (inCall_ && callMode_ != Closing && watchedHandle_ != 0 && library_ && library_->cancel_operation) {
            running = watchedHandle_;
            library = library_;
        }
        if (attaching_) {
            std::lock_guard attachLock(attaching_->mutex);
            attaching_->changed.notify_all();
        }
        changed_.notify_all();
    }
    // Outside every lock: the cancel goes over the network and may take its
    // time, and neither the worker nor the watchdog may wait for it. Should
    // the call have ended meanwhile, the client library answers a handle it
    // no longer knows with an error; a stopped session attaches nothing
    // new that could have been given the same handle.
    if (running != 0) {
        ISC_STATUS status[ISC_STATUS_LENGTH];
        library->cancel_operation(status, &running, fb_cancel_raise);
    }
}

bool Session::stopped() const noexcept {
    return stopRequested_.load();
}

// The watchdog: a thread for the life of the session that drops the
// connection of a call that has waited too long for the server, or that a
// stop could not end politely. Dropping means the client library's abort:
// it closes the socket on our side, so the waiting call returns at once
// whether or not the server ever answers. A fetch loop makes a call a row,
// so a call only wakes the watchdog when it sleeps without a deadline; else
// it finds the newer call when its deadline comes.
Clock::time_point Session::deadline() const {
    auto at = Clock::time_point::max();
    if (!inCall_ || watchedHandle_ == 0 || struck_ != Struck::No)
        return at;
    if (login_.readTimeout > 0)
        at = callStart_ + std::chrono::seconds(login_.readTimeout);
    if (stopRequested_) {
        // A stop that comes during a close asks for nothing more from the
        // server; otherwise the server has a moment to answer the cancel.
        const bool closingWhenStopped = callMode_ == Closing && stopAt_ >= callStart_;
        at = std::min(at, closingWhenStopped ? stopAt_ : std::max(stopAt_, callStart_) + StopGrace);
    }
    return at;
}

void Session::watch() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        const auto at = deadline();
        if (at == Clock::time_point::max()) {
            idle_ = true;
            changed_.wait(lock);
            idle_ = false;
            continue;
        }
        if (Clock::now() < at) {
            changed_.wait_until(lock, at);
            continue;
        }
        struck_ = stopRequested_ ? Struck::Stopped : Struck::Silent;
        if (library_->cancel_operation) {
            // The abort closes the attachment's socket on our side: the
            // client library then fails the blocked call with a network
            // error at once, whether or not the server ever answers, and
            // treats the attachment as gone (its handle is released by
            // lose()). It needs no answer from the server, so it cannot
            // block on the network; it runs outside the lock all the same,
            // so stop() and the worker never wait behind it. From the close
            // until the blocked call returns, the socket's number is free
            // and a socket opened meanwhile by another thread of the
            // process may get it; the client library no longer reads or
            // writes the closed one, so that socket is not touched.
            isc_db_handle h = watchedHandle_;
            const ClientLibrary* library = library_;
            lock.unlock();
            ISC_STATUS status[ISC_STATUS_LENGTH];
            library->cancel_operation(status, &h, fb_cancel_abort);
            lock.lock();
        }
    }
}

void Session::enter(Mode mode) {
    std::lock_guard lock(mutex_);
    if (stopRequested_ && mode == Throw)
        throw Stopped();
    inCall_ = true;
    callMode_ = mode;
    callStart_ = Clock::now();
    if (idle_)
        changed_.notify_all();
}

void Session::leave(const ISC_STATUS* status, Mode mode) {
    Struck struck;
    bool stopped;
    {
        std::lock_guard lock(mutex_);
        inCall_ = false;
        struck = struck_;
        stopped = stopRequested_;
    }
    if (struck != Struck::No) {
        lose();
        if (struck == Struck::Silent)
            lostBecause_ = std::make_exception_ptr(SilentServer(login_.readTimeout));
        // A stop while closing is what the user asked for.
        if (mode == Quiet || (mode == Closing && struck == Struck::Stopped))
            return;
        if (struck == Struck::Stopped)
            throw Stopped();
        std::rethrow_exception(lostBecause_);
    }
    if (!failed(status))
        return;
    if (connectionLost(status)) {
        lose();
        lostBecause_ = std::make_exception_ptr(LostConnection(library_->statusText(status), status[1]));
        if (mode == Quiet)
            return;
        std::rethrow_exception(lostBecause_);
    }
    if (mode == Quiet)
        return;
    // The server's answer to the cancel of a stop.
    if (stopped && mode == Throw && status[1] == isc_cancelled)
        throw Stopped();
    if (auto grant = missingGrant(status, login_))
        throw MissingGrant(std::move(*grant), library_->statusText(status), status[1]);
    library_->check(status);
}

void Session::requireConnected() const {
    if (connected())
        return;
    if (stopped())
        throw Stopped();
    // What ended the connection says more than that there is none.
    if (lostBecause_)
        std::rethrow_exception(lostBecause_);
    throw Error(kind::ClientError, "Database not connected");
}

// Lets go of a connection that is gone: the handles are released without
// asking the server anything it would have to answer.
void Session::lose() noexcept {
    {
        std::lock_guard lock(mutex_);
        watchedHandle_ = 0;
        struck_ = Struck::No;
    }
    if (handle_ != 0) {
        // Over a dropped socket these fail at once; they free the client
        // library's own records of the attachment and its transaction.
        ISC_STATUS ignored[ISC_STATUS_LENGTH];
        if (inTransaction())
            library_->rollback_transaction(ignored, transaction_->handle());
        library_->detach_database(ignored, &handle_);
    }
    handle_ = 0;
    ++attachment_;
}

void Session::open(const Login& login) {
    if (connected())
        throw Error(kind::ClientError, kOpen);
    login_ = login;
    lostBecause_ = nullptr;
    if (stopped())
        throw Stopped();
    library_ = &ClientLibrary::load(clientLibrary_);
    auto attach = std::make_shared<Attach>();
    attach->library = library_;
    attach->name = login.databaseName();
    attach->dpb = parameterBlock(login);
    if (attach->name.size() > 32767)
        throw Error(kind::ClientError, "Database name too long");
    const CharacterSet* set = characterSetByName(login.charset);
    const int charsetId = set ? set->id : charset::None;

    // The client library gives up on a server that does not answer the
    // first exchange after its limit; the rest of the attach (the login's
    // exchange, the attach itself) gets the read timeout.
    const int firstExchange = firstExchangeLimit(login);
    const int limit = login.readTimeout > 0 ? firstExchange + login.readTimeout : 0;
    const auto started = Clock::now();
    {
        std::lock_guard lock(mutex_);
        attaching_ = attach;
    }
    std::thread(Attach::run, attach).detach();
    bool done;
    {
        std::unique_lock lock(attach->mutex);
        // Not under mutex_: stop() takes that one first, then this one.
        const auto over = [&] { return attach->done || stopped(); };
        if (limit > 0)
            attach->changed.wait_until(lock, started + std::chrono::seconds(limit), over);
        else
            attach->changed.wait(lock, over);
        done = attach->done;
        if (!done)
            attach->abandoned = true;
    }
    {
        std::lock_guard lock(mutex_);
        attaching_.reset();
    }
    if (!done) {
        if (stopped())
            throw Stopped();
        throw SilentServer(login.readTimeout);
    }
    const ISC_STATUS* status = attach->status.data();
    if (failed(status)) {
        // The client library's text for a server that never answered reads
        // as a refusal; say what happened, and which setting decides it.
        const auto waited = Clock::now() - started;
        if (firstExchange > 0 && status[1] == isc_connect_reject &&
            waited >= std::chrono::seconds(firstExchange) - std::chrono::milliseconds(100)) {
            if (firstExchange < login.connectTimeout)
                throw SilentServer(login.readTimeout);
            throw NoAnswerAtConnect(login.connectTimeout, library_->statusText(status), status[1]);
        }
        if (login.wireCrypt == WireCrypt::Required &&
            (holds(status, isc_wirecrypt_incompatible) || holds(status, isc_miss_wirecrypt)))
            throw EncryptionRefused(library_->statusText(status), status[1]);
        if (status[1] == isc_login)
            throw RefusedLogin(login.user, login.role, characters(login.password), library_->statusText(status),
                               status[1]);
        library_->check(status);
    }
    handle_ = attach->handle;
    charsetId_ = charsetId;
    ++attachment_;
    std::lock_guard lock(mutex_);
    watchedHandle_ = handle_;
    struck_ = Struck::No;
}

void Session::close() {
    finish(true, Closing);
}

std::string Session::databaseIdentity() {
    requireConnected();
    if (library_->database_info == nullptr)
        return {};
    const ISC_SCHAR items[] = {isc_info_creation_date, isc_info_end};
    ISC_SCHAR answer[64] = {};
    bool answered = false;
    // A server too old to know the item answers with isc_info_error: the
    // identity is then unknown, and the comparison goes by names.
    callQuietly([&](ISC_STATUS* status) {
        const ISC_STATUS result = library_->database_info(status, &handle_, static_cast<short>(sizeof items), items,
                                                          static_cast<short>(sizeof answer), answer);
        answered = !failed(status);
        return result;
    });
    if (!answered || static_cast<unsigned char>(answer[0]) != isc_info_creation_date)
        return {};
    const size_t length = static_cast<unsigned char>(answer[1]) | (static_cast<unsigned char>(answer[2]) << 8);
    if (length == 0 || length > sizeof answer - 3)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string identity = "created ";
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(answer[3 + i]);
        identity += digits[byte >> 4];
        identity += digits[byte & 15];
    }
    return identity;
}

void Session::finish(bool commit, Mode mode) {
    if (handle_ == 0)
        return;
    if (inTransaction()) {
        auto end = [&](ISC_STATUS* status) {
            return commit ? library_->commit_transaction(status, transaction_->handle())
                          : library_->rollback_transaction(status, transaction_->handle());
        };
        watched(end, mode);
        if (handle_ == 0)
            return;  // lost while ending it, and let go of
    }
    auto detach = [&](ISC_STATUS* status) { return library_->detach_database(status, &handle_); };
    const auto release = [&] {
        {
            std::lock_guard lock(mutex_);
            watchedHandle_ = 0;
        }
        // Whatever the detach said, the attachment is of no further use to us.
        handle_ = 0;
        ++attachment_;
    };
    try {
        watched(detach, mode);
    } catch (...) {
        release();
        throw;
    }
    release();
}

bool Session::inTransaction() const {
    return transaction_ != nullptr && transaction_->active();
}

Transaction::Transaction(Session& session, std::string_view parameters) : session_(session) {
    session_.requireConnected();
    if (session_.inTransaction())
        throw Error(kind::ClientError, "Transaction already active");
    isc_tr_handle h = 0;
    session_.call(&ClientLibrary::start_transaction, &h, static_cast<short>(1), session_.handle(),
                  static_cast<int>(parameters.size()), parameters.empty() ? nullptr : parameters.data());
    handle_ = h;
    attachment_ = session_.attachment();
    session_.transaction_ = this;
    known_ = true;
}

Transaction::~Transaction() {
    end();
    letGo();
}

void Transaction::letGo() noexcept {
    if (known_ && session_.transaction_ == this)
        session_.transaction_ = nullptr;
    known_ = false;
}

bool Transaction::active() const {
    return handle_ != 0 && attachment_ == session_.attachment();
}

void Transaction::rollback() {
    if (!active())
        return;
    session_.call(&ClientLibrary::rollback_transaction, &handle_);
    handle_ = 0;
    letGo();
}

void Transaction::end() noexcept {
    if (!active())
        return;
    session_.callQuietly([&](ISC_STATUS* status) { return session_.library().rollback_transaction(status, &handle_); });
    handle_ = 0;
    letGo();
}

void Transaction::commit() {
    if (!active())
        return;
    session_.call(&ClientLibrary::commit_transaction, &handle_);
    handle_ = 0;
    letGo();
}

namespace {

// Read-only, and a snapshot (concurrency) that waits on lock conflicts.
constexpr char ReadOnlySnapshot[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_read, isc_tpb_wait};

}  // namespace

ReadSnapshot::ReadSnapshot(Session& session)
    : Transaction(session, std::string_view(ReadOnlySnapshot, sizeof ReadOnlySnapshot)) {}

}  // namespace talviron::db
