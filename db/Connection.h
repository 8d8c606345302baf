#pragma once

#include "db/ClientLibrary.h"

#include <mutex>
#include <string>
#include <vector>

namespace talviron::db {

// The connection character set the program asks for. UTF8, so that names
// stored in UTF8 columns with letters Windows-1251 lacks (a foreign pupil's
// "Müller", an emoji) reach the export instead of failing it; the server
// converts WIN1251 columns to UTF8 on the way.
inline constexpr const char* ConnectionCharset = "utf8";

class Query;
class Transaction;

// One attachment to a Firebird database. Its parameters are name=value lines
// (user_name, password, lc_ctype, connect_timeout in whole seconds) turned
// into the attach's parameter block in their order; its name is Firebird's "host:path". While attached it refuses
// every change of either, so the settings of the live connection can never
// drift from what the window shows was used.
class Connection {
public:
    explicit Connection(std::string clientLibrary = ClientLibrary::defaultName());
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::vector<std::string>& params() const { return params_; }
    void clearParams();
    void addParam(const std::string& line);

    const std::string& databaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& name);

    // Which client library to load; for tests and odd installations.
    void setClientLibrary(const std::string& name);

    // Attaches; nothing happens when already attached.
    void open();
    bool connected() const { return handle_ != 0; }
    // Commits the default transaction if it is active, then detaches.
    // Nothing happens when not attached.
    void close();

    Transaction* defaultTransaction() const { return defaultTransaction_; }

    // From any thread, while another one runs a statement on this
    // connection: asks the server to cancel it, which then fails with
    // Firebird's "operation was cancelled". False when there was nothing to
    // ask (not attached, or a client library without cancelling).
    bool cancelOperation() noexcept;

    // The Firebird character set id of the attachment (from lc_ctype; NONE
    // when none was given), which text parameters are sent in.
    int charsetId() const { return charsetId_; }

    // For Transaction and Query.
    const ClientLibrary& library() const;
    isc_db_handle* handle() { return &handle_; }
    void registerTransaction(Transaction* t);
    void unregisterTransaction(Transaction* t);
    void registerQuery(Query* q);
    void unregisterQuery(Query* q);

private:
    void refuseWhileConnected() const;
    std::string parameterBlock() const;
    void forgetStatements();
    void forgetCancelHandle();

    std::string clientLibrary_;
    std::vector<std::string> params_;
    std::string databaseName_;
    isc_db_handle handle_ = 0;
    const ClientLibrary* library_ = nullptr;
    int charsetId_ = 0;
    Transaction* defaultTransaction_ = nullptr;
    std::vector<Query*> queries_;
    // The handle as other threads may use it: cleared, under the lock,
    // before a detach, so no cancel is under way while the handle goes.
    std::mutex cancelMutex_;
    isc_db_handle cancelHandle_ = 0;
};

// A transaction on one connection, started with an empty parameter block, so
// Firebird's default: a snapshot (concurrency), waiting on lock conflicts.
class Transaction {
public:
    Transaction() = default;
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void setDefaultDatabase(Connection* db);
    Connection* defaultDatabase() const { return db_; }

    bool active() const { return handle_ != 0; }
    // Starts a transaction unless one is active.
    void start();
    // Rolls back the active transaction; nothing when none is active.
    void rollback();
    void commit();

    isc_tr_handle* handle() { return &handle_; }
    // The connection went away under us (detach): the handle is gone too.
    void forget() { handle_ = 0; }

private:
    Connection* db_ = nullptr;
    isc_tr_handle handle_ = 0;
};

}  // namespace talviron::db
