-- The three tables of a school database that the export reads, with the
-- columns it reads. One file for the sample school (make-sample-db.sh), the
-- generated big school (make-big-school.sh) and the tests' databases
-- (tests/support/TestDatabase.cpp).

CREATE TABLE CONTACTS (
    ID_C     INTEGER NOT NULL PRIMARY KEY,
    FAM      VARCHAR(60),
    NAME     VARCHAR(60),
    OTCH     VARCHAR(60),
    SEX      SMALLINT,
    ID_C_SEM INTEGER,
    C_LEAVE  SMALLINT DEFAULT 0
);

CREATE TABLE CLASS (
    ID_CLASS  INTEGER NOT NULL PRIMARY KEY,
    ID_NUMBER INTEGER,
    NAME_VIEW VARCHAR(20)
);

CREATE TABLE STUD_CLASS (
    ID_C     INTEGER,
    ID_CLASS INTEGER
);

COMMIT;
