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
--   1. Replace CHANGE_ME below by a password of the school's choosing, in
--      any letters. A Firebird 2.5 server counts only its first 8 bytes:
--      8 Latin letters or digits, 4 Cyrillic letters.
--   2. In CONNECT, replace localhost by the server's name as TALVIRON's
--      host field shows it, 3050 by its port if it has another one, and
--      the path by the school database's path on the server, as TALVIRON's
--      "database" field shows it.
--   3. Save it as UTF-8 (Notepad's "Save as", encoding UTF-8): the SET
--      NAMES line below then carries a password in any letters to the
--      server as TALVIRON sends it.
--
-- Run it on the server (Firebird 2.5 or 3 and newer) with isql, as SYSDBA:
--
--   Windows:  isql.exe -user SYSDBA -password <SYSDBA password> -i reader.sql
--             (isql.exe is in the Firebird folder, such as
--             "C:\Program Files\Firebird\Firebird_3_0\isql.exe")
--   Linux:    isql-fb -user SYSDBA -password <SYSDBA password> -i reader.sql
--
-- Run it again after a restore of the database from a backup made
-- elsewhere only if TALVIRON then says a grant is missing. The login is
-- there already, so CREATE USER then fails, which is harmless: Firebird 3
-- says 'violation of PRIMARY or UNIQUE KEY constraint "INTEG_2" on table
-- "PLG$SRP"', a server set up as Firebird 2.5 ones are says 'violation of
-- PRIMARY or UNIQUE KEY constraint "INTEG_2" on table "PLG$USERS"'; the
-- grants after it are given all the same.
--
-- A new password for the login, later: connect as below, then
--   ALTER USER TALVIRON_READER PASSWORD 'the new one';
--   COMMIT;
-- and write it into talviron.ini on every PC.
-- To take the login away: DROP USER TALVIRON_READER; COMMIT;
--
-- Rights through a role instead, as a DBA may give every application its
-- own: in place of the three GRANT SELECT lines at the end,
--   CREATE ROLE TALVIRON_READING;
--   COMMIT;
--   GRANT SELECT ON CONTACTS TO TALVIRON_READING;
--   GRANT SELECT ON STUD_CLASS TO TALVIRON_READING;
--   GRANT SELECT ON CLASS TO TALVIRON_READING;
--   GRANT TALVIRON_READING TO TALVIRON_READER;
--   COMMIT;
-- and role=TALVIRON_READING in talviron.ini (talviron-export: --role).

SET NAMES UTF8;
CONNECT 'localhost/3050:C:\VELINOR\DATA\SCHOOL.FDB';

-- The login lives in the server's security database, not in the school
-- database: it is made once for the whole server.
CREATE USER TALVIRON_READER PASSWORD 'CHANGE_ME';
COMMIT;

-- Reading the three tables is all it may do.
GRANT SELECT ON CONTACTS TO TALVIRON_READER;
GRANT SELECT ON STUD_CLASS TO TALVIRON_READER;
GRANT SELECT ON CLASS TO TALVIRON_READER;
COMMIT;
