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

fbserver_env
fbserver start >/dev/null

mkdir -p "$(dirname "$db")"
rm -f "$db"
if ! out=$(
    {
        school_database_sql "$db"
        cat "$here/sample-school.sql"
    } | isql-fb -q -b -ch UTF8 2>&1
); then
    printf '%s\n' "$out" >&2
    rm -f "$db"
    die "could not create $db"
fi
