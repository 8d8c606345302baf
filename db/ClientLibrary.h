#pragma once

#include <ibase.h>

#include <string>

namespace talviron::db {

// The Firebird client functions we use, resolved from libfbclient at run time
// so that a machine without Firebird still starts the program and gets a clear
// message at connect instead of a loader error at launch.
struct ClientLibrary {
    using AttachFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, short, const ISC_SCHAR*, isc_db_handle*, short,
                                             const ISC_SCHAR*);
    using DetachFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*);
    using StartTransactionFn = ISC_STATUS(ISC_EXPORT_VARARG*)(ISC_STATUS*, isc_tr_handle*, short, ...);
    using EndTransactionFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_tr_handle*);
    using AllocateFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*, isc_stmt_handle*);
    using PrepareFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                                              const ISC_SCHAR*, unsigned short, XSQLDA*);
    using DescribeFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*);
    using ExecuteFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                                              const XSQLDA*);
    using FetchFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_stmt_handle*, unsigned short, const XSQLDA*);
    using FreeFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_stmt_handle*, unsigned short);
    using InterpretFn = ISC_LONG(ISC_EXPORT*)(ISC_SCHAR*, unsigned int, const ISC_STATUS**);
    using CancelFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*, ISC_USHORT);
    using DatabaseInfoFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*, short, const ISC_SCHAR*, short,
                                                   ISC_SCHAR*);

    AttachFn attach_database = nullptr;
    DetachFn detach_database = nullptr;
    StartTransactionFn start_transaction = nullptr;
    EndTransactionFn commit_transaction = nullptr;
    EndTransactionFn rollback_transaction = nullptr;
    AllocateFn dsql_allocate_statement = nullptr;
    PrepareFn dsql_prepare = nullptr;
    DescribeFn dsql_describe = nullptr;
    DescribeFn dsql_describe_bind = nullptr;
    ExecuteFn dsql_execute = nullptr;
    FetchFn dsql_fetch = nullptr;
    FreeFn dsql_free_statement = nullptr;
    InterpretFn interpret = nullptr;
    // fb_cancel_operation; null in a client library older than Firebird 2.5.
    CancelFn cancel_operation = nullptr;
    // isc_database_info; null where the library lacks it (a test's stand-in).
    DatabaseInfoFn database_info = nullptr;

    // The platform's name of the client library.
    static std::string defaultName();

    // Loads the library of that name (once per name for the life of the
    // process) or throws EIBClientError with the "not found" message.
    static const ClientLibrary& load(const std::string& name);

    // Firebird's text for an error status: every entry, one per line.
    std::string statusText(const ISC_STATUS* status) const;

    // Throws EIBInterBaseError when the status vector holds an error, with
    // Firebird's text and its first error code.
    void check(const ISC_STATUS* status) const;

    // Calls one of the functions above with a status vector of its own and
    // throws what it reports: lib.call(&ClientLibrary::commit_transaction, &handle).
    template <class Fn, class... Args>
    void call(Fn ClientLibrary::*fn, Args... args) const {
        ISC_STATUS status[ISC_STATUS_LENGTH];
        (this->*fn)(status, args...);
        check(status);
    }
};

}  // namespace talviron::db
