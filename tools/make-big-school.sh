#!/usr/bin/env bash
# Creates (replacing) a school database with many pupils of grade 11 in the
# current semester, for load tests and benchmarks:
#   tools/make-big-school.sh /abs/path.fdb PUPILS CLASSES
# Pupils are spread evenly over the classes "11-0000", "11-0001", ...; every
# tenth pupil of the old semester or marked as left adds rows the roster must
# skip. Uses the private server of tools/fbserver.sh (which must be running).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log_name=make-big-school.sh
# shellcheck source=tools/lib.sh
. "$here/lib.sh"

path=${1:?database path}
pupils=${2:?number of pupils}
classes=${3:?number of classes}

[[ $path == /* ]] || die "the path must be absolute"
[[ $pupils =~ ^[0-9]+$ && $classes =~ ^[1-9][0-9]*$ ]] || die "bad numbers"

rm -f "$path"
mkdir -p "$(dirname "$path")"
script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
    school_database_sql "$path"
} >"$script"
cat >>"$script" <<SQL
CREATE INDEX STUD_CLASS_C ON STUD_CLASS (ID_C);
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < $classes) DO BEGIN
    INSERT INTO CLASS VALUES (:i, 11, '11-' || LPAD(:i, 4, '0'));
    i = i + 1;
  END
  i = 0;
  WHILE (i < $pupils) DO BEGIN
    INSERT INTO CONTACTS VALUES (:i, 'Прізвище-' || :i, 'Ім''я', 'Олександрівна', MOD(:i, 3), 42, 0);
    INSERT INTO STUD_CLASS VALUES (:i, MOD(:i, $classes));
    i = i + 1;
  END
  i = 0;
  WHILE (i < $pupils / 10) DO BEGIN
    INSERT INTO CONTACTS VALUES ($pupils + :i, 'Вибулий-' || :i, 'Ім''я', 'Батькович', 1, 42 - MOD(:i, 2),
      1 - MOD(:i, 2));
    INSERT INTO STUD_CLASS VALUES ($pupils + :i, MOD(:i, $classes));
    i = i + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
FIREBIRD=${FIREBIRD:-} isql-fb -q -b -i "$script" >/dev/null
