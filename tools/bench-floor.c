/* The floor for tools/bench-export.py: the least a program can do to get the
 * roster out of the server. It attaches with user and password, reads the
 * current semester, then runs the roster statement with the semester and the
 * grade bound as parameters and fetches every row into buffers; nothing is
 * converted, kept or written.
 *
 *   bench-floor [--utf8] [--quick-exit] HOST:PATH [GRADE]
 *   (ISC_USER, ISC_PASSWORD from the environment)
 *
 * By default it asks for no connection character set, so every text column
 * arrives as it is stored, as talviron-export reads it. --utf8 asks the
 * server for UTF8 instead, which makes the server convert every text.
 * --quick-exit ends the process right after the detach, as talviron-export
 * does on Linux, without the client library's shutdown at exit (which
 * sleeps 50 ms).
 *
 * Prints the number of roster rows, so a run can be checked against the export.
 * Build: cc -O2 tools/bench-floor.c -lfbclient -o bench-floor
 */
#include <ibase.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* const semester_sql = "SELECT max(ID_C_SEM) FROM CONTACTS";
/* The same text as the export's roster statement. */
static const char* const roster_sql =
    "SELECT u.ID_C, u.FAM, u.NAME, u.OTCH, u.SEX, sc.ID_CLASS, c.NAME_VIEW "
    "FROM CONTACTS u "
    "LEFT OUTER JOIN STUD_CLASS sc ON u.ID_C = sc.ID_C "
    "LEFT OUTER JOIN CLASS c ON c.ID_CLASS = sc.ID_CLASS "
    "WHERE u.ID_C_SEM = ? AND c.ID_NUMBER = ? AND u.C_LEAVE = 0 "
    "ORDER BY c.NAME_VIEW, u.FAM, u.NAME, u.OTCH";

static ISC_STATUS status[ISC_STATUS_LENGTH];

static void check(const char* what) {
    if (status[0] == 1 && status[1] != 0) {
        const ISC_STATUS* p = status;
        char text[512];
        fprintf(stderr, "bench-floor: %s failed\n", what);
        while (fb_interpret(text, sizeof text, &p))
            fprintf(stderr, "  %s\n", text);
        exit(1);
    }
}

static void add_item(char** p, char item, const char* value) {
    size_t n = strlen(value);
    if (n > 255) {
        fprintf(stderr, "bench-floor: parameter too long\n");
        exit(2);
    }
    *(*p)++ = item;
    *(*p)++ = (char)n;
    memcpy(*p, value, n);
    *p += n;
}

/* One buffer per column by type, an indicator for each. */
static XSQLDA* output_area(isc_stmt_handle* stmt, isc_tr_handle* tr, const char* sql) {
    XSQLDA* da = (XSQLDA*)calloc(1, XSQLDA_LENGTH(8));
    da->version = SQLDA_VERSION1;
    da->sqln = 8;
    isc_dsql_prepare(status, tr, stmt, 0, sql, SQL_DIALECT_V6, da);
    check("prepare");
    if (da->sqld > da->sqln) {
        short n = da->sqld;
        free(da);
        da = (XSQLDA*)calloc(1, XSQLDA_LENGTH(n));
        da->version = SQLDA_VERSION1;
        da->sqln = n;
        isc_dsql_describe(status, stmt, SQLDA_VERSION1, da);
        check("describe");
    }
    for (short i = 0; i < da->sqld; ++i) {
        XSQLVAR* v = &da->sqlvar[i];
        size_t size = (size_t)v->sqllen + ((v->sqltype & ~1) == SQL_VARYING ? 2 : 0);
        v->sqldata = (ISC_SCHAR*)calloc(1, size + 1);
        v->sqlind = (short*)calloc(1, sizeof(short));
        v->sqltype |= 1;
    }
    return da;
}

int main(int argc, char** argv) {
    int utf8 = 0, quick_exit = 0;
    for (; argc > 1 && strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        if (strcmp(argv[1], "--utf8") == 0) {
            utf8 = 1;
        } else if (strcmp(argv[1], "--quick-exit") == 0) {
            quick_exit = 1;
        } else {
            argc = 0;
            break;
        }
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: bench-floor [--utf8] [--quick-exit] HOST:PATH [GRADE]\n");
        return 2;
    }
    const char* name = argv[1];
    const char* grade = argc > 2 ? argv[2] : "11";
    const char* user = getenv("ISC_USER") ? getenv("ISC_USER") : "SYSDBA";
    const char* password = getenv("ISC_PASSWORD") ? getenv("ISC_PASSWORD") : "";

    char dpb[600];
    char* p = dpb;
    *p++ = isc_dpb_version1;
    add_item(&p, isc_dpb_user_name, user);
    add_item(&p, isc_dpb_password, password);
    if (utf8)
        add_item(&p, isc_dpb_lc_ctype, "utf8");

    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    isc_attach_database(status, 0, name, &db, (short)(p - dpb), dpb);
    check("attach");

    /* The semester, in a transaction of its own, as the export reads it. */
    isc_start_transaction(status, &tr, 1, &db, 0, NULL);
    check("start transaction");
    isc_dsql_allocate_statement(status, &db, &stmt);
    check("allocate");
    XSQLDA* out = output_area(&stmt, &tr, semester_sql);
    isc_dsql_execute(status, &tr, &stmt, SQLDA_VERSION1, NULL);
    check("execute");
    ISC_LONG semester = 0;
    if (isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, out) == 0 && *out->sqlvar[0].sqlind >= 0)
        memcpy(&semester, out->sqlvar[0].sqldata, sizeof semester);
    check("fetch");
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    check("free");
    isc_rollback_transaction(status, &tr);
    check("rollback");

    /* The roster in a fresh transaction, both values bound. */
    isc_start_transaction(status, &tr, 1, &db, 0, NULL);
    check("start transaction");
    stmt = 0;
    isc_dsql_allocate_statement(status, &db, &stmt);
    check("allocate");
    out = output_area(&stmt, &tr, roster_sql);

    XSQLDA* in = (XSQLDA*)calloc(1, XSQLDA_LENGTH(2));
    in->version = SQLDA_VERSION1;
    in->sqln = in->sqld = 2;
    short nulls[2] = {0, 0};
    in->sqlvar[0].sqltype = SQL_LONG + 1;
    in->sqlvar[0].sqllen = sizeof(ISC_LONG);
    in->sqlvar[0].sqldata = (ISC_SCHAR*)&semester;
    in->sqlvar[0].sqlind = &nulls[0];
    in->sqlvar[1].sqltype = SQL_TEXT + 1;
    in->sqlvar[1].sqlsubtype = 4; /* UTF8, as the export binds text */
    in->sqlvar[1].sqllen = (short)strlen(grade);
    in->sqlvar[1].sqldata = (ISC_SCHAR*)grade;
    in->sqlvar[1].sqlind = &nulls[1];
    isc_dsql_execute(status, &tr, &stmt, SQLDA_VERSION1, in);
    check("execute");

    long rows = 0;
    while (isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, out) == 0)
        ++rows;
    check("fetch");
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    check("free");
    isc_commit_transaction(status, &tr);
    check("commit");
    isc_detach_database(status, &db);
    check("detach");
    printf("%ld\n", rows);
    if (quick_exit) {
        fflush(stdout);
        _exit(0);
    }
    return 0;
}
