#!/usr/bin/env bash
# Creates (or overwrites) the sample school database at an absolute path:
#
#   tools/make-sample-db.sh /abs/path/school.fdb
#
# Starts the private server of tools/fbserver.sh if it is not running and
# leaves it running. Quiet on success, non-zero with isql's words on failure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log_name=make-sample-db.sh
# shellcheck source=tools/lib.sh
. "$here/lib.sh"

[[ $# -eq 1 ]] || die "usage: $0 /abs/path/school.fdb"
db=$1
case "$db" in
    /*) ;;
    *) die "the database path must be absolute, got '$db'" ;;
esac

eval "$("$here/fbserver.sh" env)"
"$here/fbserver.sh" start >/dev/null

mkdir -p "$(dirname "$db")"
# CREATE DATABASE refuses an existing file. Going through the server (not an
# embedded attach) makes the file belong to the server's user.
rm -f "$db"

# SET NAMES must come before CREATE DATABASE: once a connection is open it
# no longer changes anything, and the UTF-8 text below would be stored as
# raw bytes in the WIN1251 columns.
if ! out=$(
    {
        printf 'SET NAMES UTF8;\n'
        printf "CREATE DATABASE '%s' USER 'SYSDBA' PASSWORD '%s' DEFAULT CHARACTER SET WIN1251;\n" \
            "$(sql_quote "127.0.0.1/$TALVIRON_FB_PORT:$db")" "$(sql_quote "$TALVIRON_FB_PASSWORD")"
        cat "$here/school-schema.sql" "$here/sample-school.sql"
    } | isql-fb -q -b -ch UTF8 2>&1
); then
    printf '%s\n' "$out" >&2
    rm -f "$db"
    die "could not create $db"
fi
