// A stand-in for Firebird's client library with the functions the database
// layer resolves. Attaching always fails, and the error text repeats the
// database name it was given, so a test sees the whole way from loading the
// library to the message without a server. Plain C calls only: the library
// must load without any runtime DLL of the compiler.

#include <ibase.h>
#include <iberror.h>

#include <cstring>

extern "C" const char* talviron_fake_client_vendor();

namespace {

char attachedName[512];

ISC_STATUS fail(ISC_STATUS* status, ISC_STATUS code) {
    status[0] = isc_arg_gds;
    status[1] = code;
    status[2] = isc_arg_end;
    return code;
}

// Whether the parameter block declared the name as UTF-8, which the real
// client library on Windows needs to read a Cyrillic path.
bool utf8Name(short dpbLength, const ISC_SCHAR* dpb) {
    if (dpbLength < 1 || static_cast<unsigned char>(dpb[0]) != isc_dpb_version1)
        return false;
    for (short at = 1; at + 1 < dpbLength;) {
        const unsigned char tag = static_cast<unsigned char>(dpb[at]);
        const unsigned char length = static_cast<unsigned char>(dpb[at + 1]);
        if (tag == isc_dpb_utf8_filename)
            return true;
        at = static_cast<short>(at + 2 + length);
    }
    return false;
}

bool attachedUtf8 = false;

}  // namespace

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* status, short nameLength, const ISC_SCHAR* name,
                                                        isc_db_handle*, short dpbLength, const ISC_SCHAR* dpb) {
    attachedUtf8 = utf8Name(dpbLength, dpb);
    size_t length = nameLength > 0 ? static_cast<size_t>(nameLength) : 0;
    if (length >= sizeof attachedName)
        length = sizeof attachedName - 1;
    std::memcpy(attachedName, name, length);
    attachedName[length] = '\0';
    status[0] = isc_arg_gds;
    status[1] = isc_io_error;
    status[2] = isc_arg_string;
    status[3] = reinterpret_cast<ISC_STATUS>(attachedName);
    status[4] = isc_arg_end;
    return isc_io_error;
}

FB_DLL_EXPORT ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** vector) {
    const ISC_STATUS* v = *vector;
    if (v[0] != isc_arg_gds || v[1] == 0 || size == 0)
        return 0;
    const bool named = v[1] == isc_io_error && v[2] == isc_arg_string;
    buffer[0] = '\0';
    auto append = [&](const char* text) { std::strncat(buffer, text, size - 1 - std::strlen(buffer)); };
    append(talviron_fake_client_vendor());
    if (named) {
        append(attachedUtf8 ? ": no database (UTF-8 name) \"" : ": no database \"");
        append(reinterpret_cast<const char*>(v[3]));
        append("\"");
    } else {
        append(": not available");
    }
    *vector = v + (named ? 4 : 2);
    return static_cast<ISC_LONG>(std::strlen(buffer));
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status, isc_db_handle*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* status, isc_tr_handle*, short, ...) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* status, isc_tr_handle*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* status, isc_tr_handle*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_allocate_statement(ISC_STATUS* status, isc_db_handle*,
                                                                isc_stmt_handle*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle*, isc_stmt_handle*,
                                                     unsigned short, const ISC_SCHAR*, unsigned short, XSQLDA*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle*, unsigned short,
                                                      XSQLDA*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle*, unsigned short,
                                                           XSQLDA*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* status, isc_tr_handle*, isc_stmt_handle*,
                                                     unsigned short, const XSQLDA*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle*, unsigned short,
                                                   const XSQLDA*) {
    return fail(status, isc_unavailable);
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle*, unsigned short) {
    return fail(status, isc_unavailable);
}
