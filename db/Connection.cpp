/*
 * Attaches to a Firebird database, runs transactions on it and takes both down in a fixed order.
 * Opening loads the client library, packs the parameter lines into a block and attaches; a nonzero
 * handle is what marks a live attachment or an active transaction. The connection keeps raw
 * pointers to its transaction and queries, so that it can settle the one and notify the others
 * before it detaches. A second copy of the handle, guarded by a mutex, lets another thread cancel
 * a running statement without racing the detach.
 */
#include "db/Connection.h"

#include "db/CharacterSets.h"
#include "db/Errors.h"
#include "db/Query.h"

#include <algorithm>

namespace talviron::db {

namespace {
const char* const kOpen = "Cannot perform operation -- DB is currently open";

// A whole number of seconds for a four-byte parameter; nothing else.
unsigned connectTimeoutSeconds(const std::string& value) {
    // Digits only, because std::stoul would also take "-5" or "30s"; at most six of them, so the
    // value ends at 999999 and cannot overflow.
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
        throw Error(kind::ClientError, "Invalid connect_timeout: \"" + value + "\" is not a number of seconds");
    return static_cast<unsigned>(std::stoul(value));
}
}  // namespace

// Waits on the lock until a cancel under way has returned, which is why it has to run before the
// detach.
void Connection::forgetCancelHandle() {
    std::lock_guard lock(cancelMutex_);
    cancelHandle_ = 0;
}

bool Connection::cancelOperation() noexcept {
    std::lock_guard lock(cancelMutex_);
    // The handle is tested first: library_ changes only while this handle is 0, so a nonzero one
    // means the pointer is set and steady.
    if (cancelHandle_ == 0 || library_ == nullptr || library_->cancel_operation == nullptr)
        return false;
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_db_handle handle = cancelHandle_;
    return library_->cancel_operation(status, &handle, fb_cancel_raise) == 0;
}

Connection::Connection(std::string clientLibrary) : clientLibrary_(std::move(clientLibrary)) {}

Connection::~Connection() {
    // The window closes the connection properly; this is the last resort for
    // error paths, so it ends without committing and without throwing.
    for (Query* q : queries_)
        q->connectionGone();
    if (handle_ != 0 && library_) {
        forgetCancelHandle();
        ISC_STATUS status[ISC_STATUS_LENGTH];
        if (defaultTransaction_ && defaultTransaction_->active()) {
            library_->rollback_transaction(status, defaultTransaction_->handle());
            defaultTransaction_->forget();
        }
        library_->detach_database(status, &handle_);
        handle_ = 0;
    }
    // Needed even if never attached: the transaction may outlive this object and must not keep a
    // pointer to it. The call comes back through unregisterTransaction(), which clears
    // defaultTransaction_.
    if (defaultTransaction_)
        defaultTransaction_->setDefaultDatabase(nullptr);
}

void Connection::refuseWhileConnected() const {
    if (connected())
        throw Error(kind::ClientError, kOpen);
}

void Connection::clearParams() {
    refuseWhileConnected();
    params_.clear();
}

void Connection::addParam(const std::string& line) {
    refuseWhileConnected();
    params_.push_back(line);
}

void Connection::setDatabaseName(const std::string& name) {
    refuseWhileConnected();
    databaseName_ = name;
}

void Connection::setClientLibrary(const std::string& name) {
    refuseWhileConnected();
    clientLibrary_ = name;
    library_ = nullptr;
}

// Does not prove an attachment: the pointer survives close() and a failed attach, so
// Transaction::start() tests connected() itself.
const ClientLibrary& Connection::library() const {
    if (!library_)
        throw Error(kind::ClientError, "Database not connected");
    return *library_;
}

// The block is a version byte, then items of tag, length byte and value. Only the first '=' splits
// a line, so "password=a=b" gives the value a=b; a line without one is a name with an empty value.
std::string Connection::parameterBlock() const {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    for (const std::string& line : params_) {
        const auto eq = line.find('=');
        const std::string name = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        char item;
        if (name == "user_name")
            item = isc_dpb_user_name;
        else if (name == "password")
            item = isc_dpb_password;
        else if (name == "lc_ctype")
            item = isc_dpb_lc_ctype;
        else if (name == "connect_timeout") {
            // A number, least significant byte first, as the client expects.
            const unsigned seconds = connectTimeoutSeconds(value);
            dpb += static_cast<char>(isc_dpb_connect_timeout);
            dpb += static_cast<char>(4);
            // 300 seconds is 0x12C and goes out as 2C 01 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                dpb += static_cast<char>((seconds >> shift) & 0xFF);
            continue;
        } else
            throw Error(kind::ClientError, "Unknown connection parameter: " + name);
        // The length has a single byte, so 256 would be written as 0.
        if (value.size() > 255)
            throw Error(kind::ClientError, "Connection parameter too long: " + name);
        dpb += item;
        dpb += static_cast<char>(value.size());
        dpb += value;
    }
    // The database name is UTF-8 like every text of the program. Without this
    // item fbclient.dll reads it in the ANSI code page and a school's
    // Cyrillic folder never reaches the server; the client library on other
    // systems takes the name as it is either way.
    dpb += static_cast<char>(isc_dpb_utf8_filename);
    dpb += '\0';
    return dpb;
}

void Connection::open() {
    if (connected())
        return;
    library_ = &ClientLibrary::load(clientLibrary_);
    const std::string dpb = parameterBlock();
    if (databaseName_.size() > 32767)
        throw Error(kind::ClientError, "Database name too long");
    // A local handle, so a failed attach throws with handle_ still 0 and connected() still false.
    isc_db_handle h = 0;
    library_->call(&ClientLibrary::attach_database, static_cast<short>(databaseName_.size()), databaseName_.data(),
                   &h, static_cast<short>(dpb.size()), dpb.data());
    handle_ = h;
    {
        std::lock_guard lock(cancelMutex_);
        cancelHandle_ = h;
    }
    charsetId_ = 0;
    // The last such line wins. "lc_ctype=" has 9 characters, so "lc_ctype=utf8" looks up "utf8"
    // and gives id 4; a name the table lacks gives NONE.
    for (const std::string& line : params_)
        if (line.rfind("lc_ctype=", 0) == 0) {
            const CharacterSet* set = characterSetByName(std::string_view(line).substr(9));
            charsetId_ = set ? set->id : charset::None;
        }
}

void Connection::forgetStatements() {
    for (Query* q : queries_)
        q->connectionGone();
}

void Connection::close() {
    if (!connected())
        return;
    // If the commit throws, close() ends here, with the connection still attached and its
    // statements untouched.
    if (defaultTransaction_ && defaultTransaction_->active())
        defaultTransaction_->commit();
    forgetStatements();
    forgetCancelHandle();
    ISC_STATUS status[ISC_STATUS_LENGTH];
    library_->detach_database(status, &handle_);
    // Whatever the detach said, the attachment is of no further use to us.
    handle_ = 0;
    // Checked last, so that even a failed detach leaves the object closed and ready for another
    // open().
    library_->check(status);
}

void Connection::registerTransaction(Transaction* t) {
    defaultTransaction_ = t;
}

// A transaction since replaced as the default must not clear its successor.
void Connection::unregisterTransaction(Transaction* t) {
    if (defaultTransaction_ == t)
        defaultTransaction_ = nullptr;
}

void Connection::registerQuery(Query* q) {
    if (std::find(queries_.begin(), queries_.end(), q) == queries_.end())
        queries_.push_back(q);
}

void Connection::unregisterQuery(Query* q) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

Transaction::~Transaction() {
    if (db_) {
        // Calls the library directly and drops the status, since rollback() would throw out of a
        // destructor.
        if (active() && db_->connected()) {
            ISC_STATUS status[ISC_STATUS_LENGTH];
            db_->library().rollback_transaction(status, &handle_);
        }
        db_->unregisterTransaction(this);
    }
}

void Transaction::setDefaultDatabase(Connection* db) {
    if (db_ == db)
        return;
    if (db_)
        db_->unregisterTransaction(this);
    db_ = db;
    if (db_)
        db_->registerTransaction(this);
}

void Transaction::start() {
    if (active())
        return;
    if (!db_ || !db_->connected())
        throw Error(kind::ClientError, "Database not connected");
    isc_tr_handle h = 0;
    // The 1 counts databases and is followed by one group of three: the handle, the parameter
    // block's length and its address.
    db_->library().call(&ClientLibrary::start_transaction, &h, 1, db_->handle(), 0, nullptr);
    handle_ = h;
}

void Transaction::rollback() {
    if (!active())
        return;
    db_->library().call(&ClientLibrary::rollback_transaction, &handle_);
    handle_ = 0;
}

// On failure call() throws before the reset below, so rollback() can still be tried.
void Transaction::commit() {
    if (!active())
        return;
    db_->library().call(&ClientLibrary::commit_transaction, &handle_);
    handle_ = 0;
}

}  // namespace talviron::db
