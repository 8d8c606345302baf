/*
 * Runs statements against scratch Firebird databases and checks what a query hands back: text as
 * UTF-8, integers, nulls, bound parameters, error texts and snapshot isolation. Opened carries a
 * test through the chain the layer needs, a session, then a snapshot on it, then a statement on
 * that snapshot, and begin() builds the last two on demand. The suite shares one database that the
 * tests only read; a test that needs other data creates a database of its own. Some tests repeat
 * under three connection character sets, which must not change the results.
 */
#include "failure/Failure.h"
#include "db/CharacterSets.h"
#include "db/Query.h"
#include "db/Session.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace talviron;
using namespace talviron::db;
using talviron::testing::thrown;
namespace tt = talviron::testing;

namespace {

// A session opened on a test database, with short names for its parts:
// a snapshot made at the first statement, and its statement.
struct Opened {
    // Members are destroyed in reverse order, so the statement goes before its snapshot and the
    // snapshot before its session. Reordering these three would break that.
    Session session;
    std::optional<ReadSnapshot> snapshot;
    std::optional<Query> statement;

    // Only connects; no transaction runs until begin() is called.
    explicit Opened(const std::filesystem::path& path, const std::string& charset = ConnectionCharset) {
        Login login = tt::sysdbaLogin(path);
        login.charset = charset;
        session.open(login);
    }

    // The snapshot, started unless one runs.
    ReadSnapshot& begin() {
        // After a commit the session has no transaction although both optionals are still filled.
        // The statement is dropped first because emplace destroys the old snapshot it was built
        // on.
        if (!session.inTransaction()) {
            statement.reset();
            snapshot.emplace(session);
            statement.emplace(*snapshot);
        }
        return *snapshot;
    }
    // A new snapshot, the last one rolled back.
    void fresh() {
        // With the snapshot gone the session is out of its transaction, so begin() takes its
        // starting branch and does not return the old one.
        statement.reset();
        snapshot.reset();
        begin();
    }
    // Needs an earlier begin(), fresh() or single(); before that the optional is empty and must
    // not be dereferenced.
    Query& q() { return *statement; }

    // The single-row cycle.
    void single(const std::string& sql) {
        // Joins a running snapshot and does not start a new one, so repeated calls see the same
        // state of the data.
        begin();
        q().setSQL(sql);
        q().open();
    }
};

class QueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // In TEXTS, row 1 fills every column, row 2 has UTF-8 bytes in N where row 1 has
        // Windows-1251 ones, row 3 has text that is no number, row 4 is null but for its ID, and
        // row 5 has letters outside Windows-1251.
        path_ = tt::createDatabase("query", std::string(tt::schoolSchema()) + R"(
CREATE TABLE TEXTS (ID INTEGER, W VARCHAR(40) CHARACTER SET WIN1251, C CHAR(4) CHARACTER SET WIN1251,
  U VARCHAR(40) CHARACTER SET UTF8, N VARCHAR(40) CHARACTER SET NONE, O VARCHAR(40) CHARACTER SET OCTETS,
  I INTEGER, S SMALLINT, B BIGINT, D DATE, M NUMERIC(9,2));
COMMIT;
INSERT INTO TEXTS (ID, W, C, U, N, O, I, S, B, D, M) VALUES (1, 'АҐЄІЇ', 'Ї', 'Шевченко', x'CFE5F2F0E5EDEAEE',
  x'CFE5F2F0E5EDEAEE', -42, 7, 5000000000, '2026-06-01', 12.5);
INSERT INTO TEXTS (ID, N, W) VALUES (2, 'Петренко', '12');
INSERT INTO TEXTS (ID, W) VALUES (3, 'abc');
INSERT INTO TEXTS (ID) VALUES (4);
INSERT INTO TEXTS (ID, U) VALUES (5, 'Müller 😀 Ян');
CREATE TABLE WIDE (C1 INTEGER, C2 INTEGER, C3 INTEGER, C4 INTEGER, C5 INTEGER, C6 INTEGER, C7 INTEGER,
  C8 INTEGER, C9 INTEGER, C10 INTEGER, C11 INTEGER, C12 VARCHAR(10));
INSERT INTO WIDE VALUES (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'дванадцять');
)");
    }
    static inline std::filesystem::path path_;
};


}  // namespace

TEST_F(QueryTest, SemesterOfAnEmptyTableIsNullAndReadsAsZero) {
    Opened s(path_);
    EXPECT_FALSE(s.session.inTransaction());
    s.single("SELECT max(ID_C_SEM) FROM CONTACTS");
    EXPECT_TRUE(s.session.inTransaction());
    // An aggregate without GROUP BY gives one row even over an empty table, so there is a current
    // record and its value is null.
    ASSERT_FALSE(s.q().eof());
    EXPECT_EQ(s.q().fieldNames(), std::vector<std::string>{"MAX"});
    // Field names match in any letter case.
    for (const char* name : {"MAX", "max", "Max"}) {
        EXPECT_TRUE(s.q().isNull(name));
        EXPECT_EQ(s.q().fieldAsInteger(name), 0);
        EXPECT_EQ(s.q().fieldAsString(name), "");
    }
    s.q().close();
    EXPECT_TRUE(s.session.inTransaction()) << "the transaction outlives the statement";
}

TEST_F(QueryTest, MissingFieldNamesTheQueryAndTheField) {
    Opened s(path_);
    s.single("SELECT max(ID_C_SEM) FROM CONTACTS");
    const Error e = thrown([&] { s.q().fieldAsInteger("MAXX"); });
    EXPECT_EQ(e.kind(), kind::DatabaseError);
    EXPECT_STREQ(e.what(), "IBXq : Field not found : \"MAXX\"");
}

// The parameter is the connection's character set, so each TEST_P below runs once for each value
// in the instantiation.
class ConnectionCharsets : public QueryTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ConnectionCharsets, TextArrivesAsUtf8WhateverTheColumnsCharacterSet) {
    Opened s(path_, GetParam());
    s.single("SELECT * FROM TEXTS WHERE ID = 1");
    EXPECT_EQ(s.q().fieldAsString("W"), "АҐЄІЇ");
    // The letter А is U+0410, which UTF-8 writes as D0 90. Checking the bytes proves the encoding
    // without relying on how this source is compiled.
    EXPECT_EQ(s.q().fieldAsString("W").substr(0, 2), "\xD0\x90");
    // The column is CHAR(4), so one letter comes with three blanks: the width counts characters,
    // not UTF-8 bytes.
    EXPECT_EQ(s.q().fieldAsString("C"), "Ї   ") << "CHAR keeps its padding";
    EXPECT_EQ(s.q().fieldAsString("U"), "Шевченко");
    EXPECT_EQ(s.q().fieldAsString("N"), "Петренко") << "Windows-1251 bytes in a NONE column";
    EXPECT_EQ(s.q().fieldAsString("O"), "Петренко");
    EXPECT_EQ(s.q().fieldAsString("I"), "-42");
    EXPECT_EQ(s.q().fieldAsInteger("I"), -42);
    EXPECT_EQ(s.q().fieldAsInteger("S"), 7);
    EXPECT_EQ(s.q().fieldAsString("B"), "5000000000");
    EXPECT_EQ(s.q().fieldAsString("D"), "2026-06-01");
    // The column's scale of 2 decides the digits, so the stored 12.5 reads as 12.50.
    EXPECT_EQ(s.q().fieldAsString("M"), "12.50");
    EXPECT_EQ(thrown([&] { s.q().fieldAsInteger("B"); }).kind(), kind::ConvertError) << "no silent wrap to 32 bits";

    // A new text may be set while the previous statement is still open.
    s.q().setSQL("SELECT N FROM TEXTS WHERE ID = 2");
    s.q().open();
    // Column N gave the same word from Windows-1251 bytes in row 1, so the decoding has to follow
    // the bytes of the value, not the column.
    EXPECT_EQ(s.q().fieldAsString("N"), "Петренко") << "UTF-8 bytes in a NONE column";
}

// A loop over many rows finds its fields once and reads them by position; it
// must read exactly what the lookup by name reads, row after row.
TEST_P(ConnectionCharsets, FieldsFoundOnceReadAsByName) {
    Opened s(path_, GetParam());
    // Row 5 holds letters Windows-1251 lacks.
    s.single("SELECT * FROM TEXTS WHERE ID < 5 ORDER BY ID");
    const std::vector<std::string> names = s.q().fieldNames();
    // The number, or the error that reading it as a number gives.
    const auto integerOrError = [](auto read) -> std::string {
        // Some reads must fail, such as W of row 3 or B of row 1. Turning the error into text lets
        // both ways of reading be compared on failure too.
        try {
            return std::to_string(read());
        } catch (const Error& e) {
            return std::string(kindName(e.kind())) + ": " + e.what();
        }
    };
    // Looked up once, before the loop, and used for all the rows after it.
    std::vector<Query::FieldRef> fields;
    for (const std::string& name : names)
        fields.push_back(s.q().field(name));
    int rows = 0;
    std::string appended = "x";
    for (; !s.q().eof(); s.q().next(), ++rows) {
        for (size_t k = 0; k < names.size(); ++k) {
            SCOPED_TRACE(names[k] + " of row " + std::to_string(rows + 1));
            EXPECT_EQ(s.q().isNull(fields[k]), s.q().isNull(names[k]));
            EXPECT_EQ(s.q().fieldAsString(fields[k]), s.q().fieldAsString(names[k]));
            // Cuts back to the leading x, so a call that overwrote the string instead of appending
            // would show.
            appended.resize(1);
            s.q().appendFieldText(fields[k], appended);
            EXPECT_EQ(appended, "x" + s.q().fieldAsString(names[k])) << "appends to what is there";
            EXPECT_EQ(integerOrError([&] { return s.q().fieldAsInteger(fields[k]); }),
                      integerOrError([&] { return s.q().fieldAsInteger(names[k]); }));
        }
    }
    // Rows 1 to 4; this also catches a loop that ended early and compared too little.
    EXPECT_EQ(rows, 4);

    // The same statement opened again keeps its fields; another one does not.
    s.q().close();
    s.q().open();
    EXPECT_EQ(s.q().fieldAsInteger(fields[0]), 1);
    // The new statement has an ID column first as well, yet the old reference must be refused: it
    // belongs to its statement, not to a name or position.
    s.q().setSQL("SELECT ID FROM TEXTS ORDER BY ID");
    s.q().open();
    const Error stale = thrown([&] { s.q().fieldAsInteger(fields[0]); });
    EXPECT_EQ(stale.kind(), kind::DatabaseError);
    EXPECT_STREQ(stale.what(), "IBXq : Field of another statement");
    EXPECT_STREQ(thrown([&] { s.q().field("NOPE"); }).what(), "IBXq : Field not found : \"NOPE\"");
    const Query::FieldRef id = s.q().field("id");
    // Past the last row the field is still known but has no record, which is a different error
    // from the closed dataset below.
    while (!s.q().eof())
        s.q().next();
    EXPECT_STREQ(thrown([&] { s.q().fieldAsInteger(id); }).what(), "IBXq : No current record");
    s.q().close();
    EXPECT_STREQ(thrown([&] { s.q().fieldAsInteger(id); }).what(), "IBXq : Dataset not open");
    // A second statement on the running snapshot, with no SQL set. The unopened state must be
    // reported, not the unknown name.
    Query unopened(s.begin());
    const Error notOpen = thrown([&] { unopened.field("SEMESTER"); });
    EXPECT_EQ(std::string(kindName(notOpen.kind())) + ": " + notOpen.what(), "EDatabaseError: IBXq : Dataset not open");
}

TEST_F(QueryTest, NullAndIntegerRulesForTextColumns) {
    Opened s(path_);
    s.single("SELECT W, I FROM TEXTS WHERE ID = 4");
    // A null reads as an empty string or 0 whatever the column's type, so isNull is what tells it
    // from a real zero or empty text.
    EXPECT_EQ(s.q().fieldAsString("W"), "");
    EXPECT_EQ(s.q().fieldAsInteger("W"), 0);
    EXPECT_EQ(s.q().fieldAsInteger("I"), 0);
    EXPECT_EQ(s.q().fieldAsString("I"), "");

    s.q().setSQL("SELECT W FROM TEXTS WHERE ID = 2");
    s.q().open();
    // Text that holds a number converts, by contrast with abc below.
    EXPECT_EQ(s.q().fieldAsInteger("W"), 12);

    s.q().setSQL("SELECT W FROM TEXTS WHERE ID = 3");
    s.q().open();
    const Error e = thrown([&] { s.q().fieldAsInteger("W"); });
    EXPECT_EQ(e.kind(), kind::ConvertError);
    EXPECT_STREQ(e.what(), "\"abc\" is an invalid integer");
}

TEST_P(ConnectionCharsets, ParametersAreBoundNotPasted) {
    Opened s(path_, GetParam());
    s.begin();
    // Parameters are numbered from 0 in the order of the question marks.
    s.q().setSQL("SELECT ID FROM TEXTS WHERE W = ? AND ID = ?");
    s.q().setParam(0, std::string("АҐЄІЇ"));
    s.q().setParam(1, 1);
    s.q().open();
    ASSERT_FALSE(s.q().eof());
    EXPECT_EQ(s.q().fieldAsInteger("ID"), 1);
    s.q().next();
    EXPECT_TRUE(s.q().eof());

    // Pasted into the text, this value would give W = 'x' OR '1'='1' AND ID = 1. AND binds tighter
    // than OR, so row 1 would match and the result would not be empty. Parameter 1 is not set
    // again and the SQL stays the same.
    s.q().setParam(0, std::string("x' OR '1'='1"));
    s.q().close();
    s.q().open();
    EXPECT_TRUE(s.q().eof()) << "a quote in the value is only a character";
}

INSTANTIATE_TEST_SUITE_P(Connection, ConnectionCharsets, ::testing::Values("none", "utf8", "win1251"));

TEST_F(QueryTest, LettersWindows1251LacksSurviveUnlessTheConnectionAsksForIt) {
    for (const char* charset : {"none", "utf8"}) {
        Opened s(path_, charset);
        s.single("SELECT U FROM TEXTS WHERE ID = 5");
        EXPECT_EQ(s.q().fieldAsString("U"), "Müller 😀 Ян") << charset;
    }

    // On this connection the server itself has to convert to Windows-1251, which has no ü or
    // emoji, so it reports an error instead of losing letters. The open is kept out of single() to
    // catch the error there.
    Opened old(path_, "win1251");
    old.begin();
    old.q().setSQL("SELECT U FROM TEXTS WHERE ID = 5");
    const Error e = thrown([&] { old.q().open(); });
    EXPECT_NE(std::string(e.what()).find("Cannot transliterate"), std::string::npos) << e.what();
}

// The program reads Windows-1251, UTF8 and NONE columns as they are stored
// and decodes them itself, and has the server convert every other character
// set: either way a column must give what the server's conversion on a UTF8
// connection gives, for every byte (Windows-1251 leaves 0x98 undefined, and
// the server makes U+0000 of it; its KOI8-U has letters iconv's lacks).
TEST_F(QueryTest, EveryByteReadsAsAUtf8ConnectionReadsIt) {
    std::string columns, values;
    std::vector<std::string> names;
    // One column for each known character set that has a code page, named after the set. Each gets
    // one more value, so the column list and the value list stay the same length.
    for (int id = 0; id < 256; ++id) {
        const CharacterSet* set = characterSetById(id);
        if (!set || set->codePage == 0)
            continue;
        names.push_back(std::string(set->name));
        columns += ", " + names.back() + " VARCHAR(1) CHARACTER SET " + std::string(set->name);
        values += ", :c";
    }
    // CHAR: the server pads what it converts to the room of UTF8 characters.
    columns += ", PADDED CHAR(2) CHARACTER SET KOI8U, NAMES VARCHAR(8) CHARACTER SET NONE";
    // PADDED takes the same byte as the others. NAMES takes the byte and an x (ASCII 120), so from
    // byte 128 up its text is not valid UTF-8.
    values += ", :c, :c || ASCII_CHAR(120)";
    // The block inserts one row per byte value, with B holding the value. It contains semicolons
    // of its own, hence the other terminator around it.
    const auto path = tt::createDatabase("every-byte", "CREATE TABLE BYTES (B INTEGER" + columns + R"();
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 0;
  DECLARE c CHAR(1) CHARACTER SET NONE;
BEGIN
  WHILE (i < 256) DO BEGIN
    c = ASCII_CHAR(:i);
    INSERT INTO BYTES VALUES (:i)" + values + R"();
    i = :i + 1;
  END
END^
SET TERM ; ^
)");
    names.insert(names.end(), {"PADDED", "NAMES"});
    // Without this an almost empty list of sets would let the comparison pass while checking next
    // to nothing.
    ASSERT_GT(names.size(), 20u);
    Opened asStored(path), converted(path, "utf8");
    for (Opened* s : {&asStored, &converted})
        s->single("SELECT * FROM BYTES ORDER BY B");
    // Both results are ordered by B and move in step, so rows is also the byte being compared. The
    // loop stops at the shorter one; the checks after it make sure that both had 256 rows.
    int rows = 0;
    for (; !asStored.q().eof() && !converted.q().eof(); asStored.q().next(), converted.q().next(), ++rows)
        for (const std::string& name : names)
            EXPECT_EQ(asStored.q().fieldAsString(name), converted.q().fieldAsString(name)) << name << " byte " << rows;
    EXPECT_EQ(rows, 256);
    EXPECT_TRUE(asStored.q().eof() && converted.q().eof());

    // The loop only compares two readings with each other; these pin the actual letters. Byte 152
    // is 0x98 and byte 174 is 0xAE.
    asStored.q().setSQL("SELECT WIN1251, KOI8U, PADDED FROM BYTES WHERE B = 152 OR B = 174 ORDER BY B");
    asStored.q().open();
    // Built by length, because a literal "\0" would convert to an empty string.
    EXPECT_EQ(asStored.q().fieldAsString("WIN1251"), std::string(1, '\0'));
    asStored.q().next();
    EXPECT_EQ(asStored.q().fieldAsString("KOI8U"), "ў");
    // One letter and one blank fill the CHAR(2).
    EXPECT_EQ(asStored.q().fieldAsString("PADDED"), "ў ");
}

TEST_F(QueryTest, TextTheServerCannotConvertFailsAndTheTransactionGoesOn) {
    Opened s(path_);
    s.begin();
    s.q().setSQL("SELECT ID FROM TEXTS WHERE ID = ?");
    // Text bound against an INTEGER column is left to the server to convert, so the failure comes
    // from open() with the server's own message.
    s.q().setParam(0, std::string("abc"));
    const Error e = thrown([&] { s.q().open(); });
    EXPECT_EQ(e.kind(), kind::InterBaseError);
    EXPECT_NE(std::string(e.what()).find("conversion error"), std::string::npos) << e.what();
    EXPECT_TRUE(s.session.inTransaction());
    // The statement is used again in the same transaction without setting its SQL, so the failed
    // open must leave both usable.
    s.q().setParam(0, std::string("1"));
    s.q().open();
    EXPECT_EQ(s.q().fieldAsInteger("ID"), 1);
}

TEST_F(QueryTest, StatementErrorsCarryFirebirdsText) {
    Opened s(path_);
    s.single("SELECT 1 FROM RDB$DATABASE");
    s.q().setSQL("SELECT X FROM NO_SUCH_TABLE");
    const Error e = thrown([&] { s.q().open(); });
    EXPECT_EQ(e.kind(), kind::InterBaseError);
    // The parts of Firebird's message are joined with line breaks, so the table's name stands on
    // its own line.
    EXPECT_NE(std::string(e.what()).find("Table unknown\nNO_SUCH_TABLE"), std::string::npos) << e.what();
}

TEST_F(QueryTest, OpeningInAnEndedTransactionIsRefused) {
    Opened s(path_);
    // Only the transaction ends; the statement object stays, so q() is still valid. single() would
    // not do here, since its begin() would start a new transaction and hide the refusal.
    s.begin().commit();
    s.q().setSQL("SELECT 1 FROM RDB$DATABASE");
    const Error e = thrown([&] { s.q().open(); });
    EXPECT_EQ(e.kind(), kind::ClientError);
    EXPECT_STREQ(e.what(), "Transaction not active");
}

TEST_F(QueryTest, AWideResultIsDescribedAgain) {
    Opened s(path_);
    s.single("SELECT * FROM WIDE");
    EXPECT_EQ(s.q().fieldNames().size(), 12u);
    // Fields near the end of the twelve are read, since they are the ones that go wrong if the
    // room for columns is too small.
    EXPECT_EQ(s.q().fieldAsInteger("C11"), 11);
    EXPECT_EQ(s.q().fieldAsString("c12"), "дванадцять");
}

TEST_F(QueryTest, EmptyResultIsAtEndAtOnce) {
    Opened s(path_);
    s.single("SELECT ID FROM TEXTS WHERE ID < 0");
    // True before any next(), so a loop that tests eof() first handles an empty result without a
    // special case.
    EXPECT_TRUE(s.q().eof());
}

TEST_F(QueryTest, OnlyAFreshTransactionSeesWhatOthersCommitted) {
    // A database of its own: rows added to CONTACTS in the shared one would break the test that
    // needs that table empty.
    const auto path = tt::createDatabase("snapshot", std::string(tt::schoolSchema()) +
                                                          "INSERT INTO CONTACTS (ID_C, ID_C_SEM) VALUES (1, 41);\n");
    Opened s(path);
    s.single("SELECT max(ID_C_SEM) FROM CONTACTS");
    EXPECT_EQ(s.q().fieldAsInteger("MAX"), 41);
    s.q().close();

    // Comes from outside this session while its snapshot is still running; closing the statement
    // above did not end it.
    tt::runSql(path, "INSERT INTO CONTACTS (ID_C, ID_C_SEM) VALUES (2, 42);");

    // The same transaction still sees its snapshot ...
    s.single("SELECT max(ID_C_SEM) FROM CONTACTS");
    EXPECT_EQ(s.q().fieldAsInteger("MAX"), 41);
    // ... the fresh-transaction cycle sees the new pupil.
    s.fresh();
    // fresh() has already replaced the statement, so the SQL must be set again.
    s.q().setSQL("SELECT max(ID_C_SEM) FROM CONTACTS");
    s.q().open();
    EXPECT_EQ(s.q().fieldAsInteger("MAX"), 42);
}
