-- A Firebird login for TALVIRON that can read the pupils and nothing else.
--
-- TALVIRON needs to read three tables of the school database: CONTACTS,
-- STUD_CLASS and CLASS. The SYSDBA login can change everything in the
-- school system, marks included; its password does not belong in a file
-- that every user of a PC can read. Run this script once, on the server,
-- as SYSDBA; then put the new login into talviron.ini:
--
--   [connection]
--   user=TALVIRON_READER
--   default_password=<the password chosen below>
--
-- Before running it:
--   1. Replace CHANGE_ME below by a password of the school's choosing
--      (letters and digits; a Firebird 2.5 server counts only the first 8
--      characters).
--   2. Replace the path in CONNECT by the school database's path on the
--      server, as TALVIRON's "database" field shows it.
--
-- Run it on the server (Firebird 2.5 or 3 and newer) with isql, as SYSDBA:
--
--   Windows:  isql.exe -user SYSDBA -password <SYSDBA password> -i reader.sql
--             (isql.exe is in the Firebird folder, such as
--             "C:\Program Files\Firebird\Firebird_3_0\isql.exe")
--   Linux:    isql-fb -user SYSDBA -password <SYSDBA password> -i reader.sql
--
-- Run it again after a restore of the database from a backup made
-- elsewhere only if TALVIRON then says a grant is missing; CREATE USER
-- then says the user exists, which is harmless.
-- To take the login away: DROP USER TALVIRON_READER; COMMIT;

CONNECT 'localhost:C:\VELINOR\DATA\SCHOOL.FDB';

-- The login lives in the server's security database, not in the school
-- database: it is made once for the whole server.
CREATE USER TALVIRON_READER PASSWORD 'CHANGE_ME';
COMMIT;

-- Reading the three tables is all it may do.
GRANT SELECT ON CONTACTS TO TALVIRON_READER;
GRANT SELECT ON STUD_CLASS TO TALVIRON_READER;
GRANT SELECT ON CLASS TO TALVIRON_READER;
COMMIT;
