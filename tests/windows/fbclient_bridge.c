/*
 * Test-only fbclient.dll for Wine: a Wine built-in DLL that forwards each
 * call of the Firebird client API the program uses to the Linux client
 * library, so that the Windows programs under test reach the private Linux
 * test server. Never shipped.
 *
 * Built with winegcc, which defines _WIN32: ibase.h would then declare the
 * Linux library's functions with the Windows calling convention, so it is not
 * included. The Linux functions are called through pointers marked sysv_abi;
 * the exported ones use the Windows convention. The types below have the same
 * sizes on both sides (64-bit status words, 32-bit handles), so pointers to
 * status vectors, handles and descriptor areas pass through unchanged.
 */
#include <windef.h>
#include <winbase.h>

#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef intptr_t status_t;
typedef unsigned int handle_t;

#define SYSV __attribute__((sysv_abi))

typedef struct {
    handle_t* db;
    long tpb_length;
    const char* tpb;
} teb_t;

static struct {
    status_t (SYSV* attach)(status_t*, short, const char*, handle_t*, short, const char*);
    status_t (SYSV* detach)(status_t*, handle_t*);
    status_t (SYSV* start_multiple)(status_t*, handle_t*, short, void*);
    status_t (SYSV* commit)(status_t*, handle_t*);
    status_t (SYSV* rollback)(status_t*, handle_t*);
    status_t (SYSV* allocate)(status_t*, handle_t*, handle_t*);
    status_t (SYSV* prepare)(status_t*, handle_t*, handle_t*, unsigned short, const char*, unsigned short, void*);
    status_t (SYSV* describe)(status_t*, handle_t*, unsigned short, void*);
    status_t (SYSV* describe_bind)(status_t*, handle_t*, unsigned short, void*);
    status_t (SYSV* execute)(status_t*, handle_t*, handle_t*, unsigned short, const void*);
    status_t (SYSV* fetch)(status_t*, handle_t*, unsigned short, const void*);
    status_t (SYSV* free_statement)(status_t*, handle_t*, unsigned short);
    int (SYSV* interpret)(char*, unsigned int, const status_t**);
    status_t (SYSV* cancel)(status_t*, handle_t*, unsigned short);
    status_t (SYSV* database_info)(status_t*, handle_t*, short, const char*, short, char*);
    int (SYSV* shutdown)(unsigned int, int);
} fb;

static int loaded;

/* Fails like a missing library would: the program then reports that. */
static int load(void) {
    if (loaded)
        return loaded > 0;
    const char* name = getenv("TALVIRON_BRIDGE_FBCLIENT");
    void* h = dlopen(name && *name ? name : "libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        fprintf(stderr, "fbclient bridge: %s\n", dlerror());
        loaded = -1;
        return 0;
    }
#define RESOLVE(field, symbol) *(void**)&fb.field = dlsym(h, symbol)
    RESOLVE(attach, "isc_attach_database");
    RESOLVE(detach, "isc_detach_database");
    RESOLVE(start_multiple, "isc_start_multiple");
    RESOLVE(commit, "isc_commit_transaction");
    RESOLVE(rollback, "isc_rollback_transaction");
    RESOLVE(allocate, "isc_dsql_allocate_statement");
    RESOLVE(prepare, "isc_dsql_prepare");
    RESOLVE(describe, "isc_dsql_describe");
    RESOLVE(describe_bind, "isc_dsql_describe_bind");
    RESOLVE(execute, "isc_dsql_execute");
    RESOLVE(fetch, "isc_dsql_fetch");
    RESOLVE(free_statement, "isc_dsql_free_statement");
    RESOLVE(interpret, "fb_interpret");
    RESOLVE(cancel, "fb_cancel_operation");
    RESOLVE(database_info, "isc_database_info");
    RESOLVE(shutdown, "fb_shutdown");
#undef RESOLVE
    loaded = 1;
    return 1;
}

/* isc_network_error with a text, for a bridge that could not load. */
static status_t unavailable(status_t* status) {
    status[0] = 1;
    status[1] = 335544721;
    status[2] = 0;
    return status[1];
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

status_t WINAPI bridge_attach_database(status_t* s, short n, const char* name, handle_t* db, short dl,
                                       const char* dpb) {
    return load() ? fb.attach(s, n, name, db, dl, dpb) : unavailable(s);
}
status_t WINAPI bridge_detach_database(status_t* s, handle_t* db) {
    return load() ? fb.detach(s, db) : unavailable(s);
}
/* Variadic on both sides: (db handle pointer, TPB length, TPB) per database.
 * Each variadic slot of the Windows convention is 8 bytes; the short length
 * arrives widened to an int. Passed on as isc_start_multiple. */
status_t WINAPIV bridge_start_transaction(status_t* s, handle_t* tr, short count, ...) {
    if (!load())
        return unavailable(s);
    teb_t teb[16];
    if (count < 0 || count > 16)
        count = 16;
    __ms_va_list args;
    __ms_va_start(args, count);
    for (short i = 0; i < count; ++i) {
        teb[i].db = va_arg(args, handle_t*);
        teb[i].tpb_length = va_arg(args, int);
        teb[i].tpb = va_arg(args, const char*);
    }
    __ms_va_end(args);
    return fb.start_multiple(s, tr, count, teb);
}
status_t WINAPI bridge_commit_transaction(status_t* s, handle_t* tr) {
    return load() ? fb.commit(s, tr) : unavailable(s);
}
status_t WINAPI bridge_rollback_transaction(status_t* s, handle_t* tr) {
    return load() ? fb.rollback(s, tr) : unavailable(s);
}
status_t WINAPI bridge_dsql_allocate_statement(status_t* s, handle_t* db, handle_t* st) {
    return load() ? fb.allocate(s, db, st) : unavailable(s);
}
status_t WINAPI bridge_dsql_prepare(status_t* s, handle_t* tr, handle_t* st, unsigned short n, const char* sql,
                                    unsigned short dialect, void* da) {
    return load() ? fb.prepare(s, tr, st, n, sql, dialect, da) : unavailable(s);
}
status_t WINAPI bridge_dsql_describe(status_t* s, handle_t* st, unsigned short v, void* da) {
    return load() ? fb.describe(s, st, v, da) : unavailable(s);
}
status_t WINAPI bridge_dsql_describe_bind(status_t* s, handle_t* st, unsigned short v, void* da) {
    return load() ? fb.describe_bind(s, st, v, da) : unavailable(s);
}
status_t WINAPI bridge_dsql_execute(status_t* s, handle_t* tr, handle_t* st, unsigned short v, const void* da) {
    return load() ? fb.execute(s, tr, st, v, da) : unavailable(s);
}
status_t WINAPI bridge_dsql_fetch(status_t* s, handle_t* st, unsigned short v, const void* da) {
    return load() ? fb.fetch(s, st, v, da) : unavailable(s);
}
status_t WINAPI bridge_dsql_free_statement(status_t* s, handle_t* st, unsigned short option) {
    return load() ? fb.free_statement(s, st, option) : unavailable(s);
}
int WINAPI bridge_interpret(char* buffer, unsigned int size, const status_t** vector) {
    if (!load()) {
        snprintf(buffer, size, "fbclient bridge: Linux client library not loaded");
        *vector += 2;
        return (int)strlen(buffer);
    }
    return fb.interpret(buffer, size, vector);
}
status_t WINAPI bridge_cancel_operation(status_t* s, handle_t* db, unsigned short option) {
    return load() && fb.cancel ? fb.cancel(s, db, option) : unavailable(s);
}
status_t WINAPI bridge_database_info(status_t* s, handle_t* db, short items_length, const char* items,
                                     short buffer_length, char* buffer) {
    return load() && fb.database_info ? fb.database_info(s, db, items_length, items, buffer_length, buffer)
                                      : unavailable(s);
}
int WINAPI bridge_shutdown(unsigned int timeout, int reason) {
    return load() && fb.shutdown ? fb.shutdown(timeout, reason) : 0;
}
