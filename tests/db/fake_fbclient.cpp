// A stand-in for Firebird's client library with the functions the database
// layer resolves. Attaching fails, and the error text repeats the database
// name it was given, so a test sees the whole way from loading the library
// to the message without a server. Plain C calls only: the library must
// load without any runtime DLL of the compiler.
//
// A database path "show-parameters" fails the attach with a text that holds
// the attach's parameter block in hexadecimal, so a test sees what the
// database layer asks the client library for.
//
// A database path "fail-with-CODE[,CODE...]" attaches instead, and then the
// next transaction start fails with a status vector of those Firebird error
// codes, whose text names the attach it failed on ("attach 2"): a test can
// give the database layer any status a server or the network may.

#include <ibase.h>
#include <iberror.h>

#include <cstdio>
#include <cstdlib>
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

// Two hexadecimal digits a byte, for "show-parameters".
char parametersShown[2 * 32768 + 1];

void showParameters(short dpbLength, const ISC_SCHAR* dpb) {
    static const char digits[] = "0123456789abcdef";
    int at = 0;
    for (short i = 0; i < dpbLength && at + 2 < static_cast<int>(sizeof parametersShown); ++i) {
        parametersShown[at++] = digits[static_cast<unsigned char>(dpb[i]) >> 4];
        parametersShown[at++] = digits[static_cast<unsigned char>(dpb[i]) & 0xF];
    }
    parametersShown[at] = '\0';
}

// The codes the next transaction start fails with, and how many attaches
// succeeded so far.
constexpr int MaxCodes = 2;  // 7 slots each, and the end, in a status of 20
ISC_STATUS failCodes[MaxCodes];
int failCodeCount = 0;
int attaches = 0;
constexpr ISC_STATUS Injected = -1;  // marks the text fb_interpret gives for the injected codes

bool injectedFailure(const char* name) {
    failCodeCount = 0;
    const char* at = std::strstr(name, "fail-with-");
    if (at == nullptr)
        return false;
    for (const char* p = at + std::strlen("fail-with-"); *p != '\0' && failCodeCount < MaxCodes;) {
        char* end = nullptr;
        failCodes[failCodeCount++] = static_cast<ISC_STATUS>(std::strtol(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
    }
    return failCodeCount > 0;
}

}  // namespace

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* status, short nameLength, const ISC_SCHAR* name,
                                                        isc_db_handle* handle, short dpbLength, const ISC_SCHAR* dpb) {
    attachedUtf8 = utf8Name(dpbLength, dpb);
    size_t length = nameLength > 0 ? static_cast<size_t>(nameLength) : 0;
    if (length >= sizeof attachedName)
        length = sizeof attachedName - 1;
    std::memcpy(attachedName, name, length);
    attachedName[length] = '\0';
    if (std::strstr(attachedName, "show-parameters") != nullptr) {
        showParameters(dpbLength, dpb);
        status[0] = isc_arg_gds;
        status[1] = isc_bad_dpb_content;
        status[2] = isc_arg_string;
        status[3] = reinterpret_cast<ISC_STATUS>(parametersShown);
        status[4] = isc_arg_end;
        return isc_bad_dpb_content;
    }
    if (injectedFailure(attachedName)) {
        *handle = static_cast<isc_db_handle>(++attaches);
        status[0] = isc_arg_gds;
        status[1] = 0;
        status[2] = isc_arg_end;
        return 0;
    }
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
    if (v[2] == isc_arg_number && v[3] == Injected) {
        char text[64];
        std::snprintf(text, sizeof text, ": error %ld on attach %d", static_cast<long>(v[1]), attaches);
        append(text);
        *vector = v + 4;
        return static_cast<ISC_LONG>(std::strlen(buffer));
    }
    if (v[1] == isc_bad_dpb_content && v[2] == isc_arg_string) {
        append(": parameters ");
        append(reinterpret_cast<const char*>(v[3]));
        *vector = v + 4;
        return static_cast<ISC_LONG>(std::strlen(buffer));
    }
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

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status, isc_db_handle* handle) {
    if (*handle == 0)
        return fail(status, isc_unavailable);
    *handle = 0;
    status[0] = isc_arg_gds;
    status[1] = 0;
    status[2] = isc_arg_end;
    return 0;
}

FB_DLL_EXPORT ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* status, isc_tr_handle*, short, ...) {
    if (failCodeCount == 0)
        return fail(status, isc_unavailable);
    // Each code as Firebird sends it, with a number argument that says
    // whose text fb_interpret is to give, and a C-string argument, which
    // takes a slot more than the others (its length, then the text).
    static const char detail[] = "fake";
    int at = 0;
    for (int i = 0; i < failCodeCount; ++i) {
        status[at++] = isc_arg_gds;
        status[at++] = failCodes[i];
        status[at++] = isc_arg_number;
        status[at++] = Injected;
        status[at++] = isc_arg_cstring;
        status[at++] = static_cast<ISC_STATUS>(sizeof detail - 1);
        status[at++] = reinterpret_cast<ISC_STATUS>(detail);
    }
    status[at] = isc_arg_end;
    return failCodes[0];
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
