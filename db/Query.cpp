/*
 * Runs one DSQL statement at a time against Firebird and hands out the current row as text or
 * integers. Opening prepares the statement if needed, binds the stored parameters, executes and
 * fetches the first row; each further step forward overwrites the same column buffers. The client
 * library writes rows through raw pointers into those buffers, so the output descriptor and the
 * column list must be replaced together. The statement handle counts only while the session's
 * attachment number is the one it was allocated under. Reading needs an open query standing on a
 * row.
 */
#include "db/Query.h"

#include "db/Session.h"

#include "failure/Failure.h"
#include "db/IntegerText.h"
#include "db/ColumnText.h"
#include "text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace talviron::db {

namespace {

// Room for this many columns at first; a wider result is described again.
constexpr short kInitialColumns = 8;

// Width of the text that other types (dates, scaled numbers, floats) are
// turned into by the server.
constexpr short kCoercedTextLength = 64;

// The most bytes a CHAR or VARCHAR value can hold.
constexpr int kLongestText = 32765;

// The low bit of sqltype is the nullable flag and is masked off. A NUMERIC column arrives as an
// integer type with a nonzero scale; it is not counted here, so prepare() has the server render it
// with its decimal point.
bool isIntegerType(const XSQLVAR& v) {
    const int t = v.sqltype & ~1;
    return (t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64) && v.sqlscale == 0;
}

bool isTextType(const XSQLVAR& v) {
    const int t = v.sqltype & ~1;
    return t == SQL_TEXT || t == SQL_VARYING;
}

}  // namespace

// An XSQLDA ends in an array of column entries, so its size depends on their number and it lives
// in a raw zeroed block. sqln is the room allocated, while sqld is the count the client library
// reports.
struct Query::Descriptor {
    explicit Descriptor(short n) : storage(static_cast<size_t>(XSQLDA_LENGTH(n)), 0) {
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = n;
    }
    XSQLDA* sqlda() { return reinterpret_cast<XSQLDA*>(storage.data()); }
    // operator new aligns the block for the pointers that XSQLDA holds.
    std::vector<char> storage;
};

// What one output column is and where its value lands. The fetch writes to data and indicator by
// address, so a Column must not move once prepare() has put those addresses in the descriptor.
struct Query::Column {
    std::string name;
    int type = 0;       // sqltype without the nullable bit, after any coercion
    int charset = 0;    // for text
    bool coercedText = false;
    ColumnDecoder decoder;  // for text
    std::vector<char> data;
    short indicator = 0;
};

Query::Query(Transaction& transaction, std::string name)
    : session_(transaction.session()), transaction_(transaction), name_(std::move(name)) {}

Query::~Query() {
    unprepare();
}

const ClientLibrary& Query::lib() const {
    return session_.library();
}

Transaction& Query::transaction() const {
    return transaction_;
}

// The session raises its attachment number whenever a connection is opened, closed or lost. A
// handle from an earlier attachment is therefore never passed to the client library, even after a
// reconnect.
bool Query::liveStatement() const {
    return stmt_ != 0 && attachment_ == session_.attachment();
}

// Parameter values stay as they were; only clearParams() removes them.
void Query::setSQL(const std::string& sql) {
    close();
    unprepare();
    sql_ = sql;
}

// Setting a position past the end fills the gap with empty entries, which open() sends as NULL.
// The value is only stored here, so a query that is already open does not see it until it is
// closed and opened again.
void Query::setParam(size_t index, std::int32_t value) {
    if (params_.size() <= index)
        params_.resize(index + 1);
    params_[index] = value;
}

void Query::setParam(size_t index, const std::string& utf8) {
    if (params_.size() <= index)
        params_.resize(index + 1);
    params_[index] = utf8;
}

void Query::clearParams() {
    params_.clear();
}

// Also called by the destructor, hence the quiet call. The handle is forgotten whatever the server
// answers, and a handle of an older attachment is forgotten without any call.
void Query::unprepare() {
    if (liveStatement())
        session_.callQuietly([&](ISC_STATUS* status) { return lib().dsql_free_statement(status, &stmt_, DSQL_drop); });
    stmt_ = 0;
    prepared_ = false;
    active_ = false;
    eof_ = true;
    out_.reset();
    columns_.clear();
}

// Builds the new descriptor and columns in locals and stores them only after the server calls have
// succeeded, so out_ and columns_ always describe the same statement.
void Query::prepare() {
    Transaction& tr = transaction();
    if (!liveStatement()) {
        stmt_ = 0;
        session_.call(&ClientLibrary::dsql_allocate_statement, session_.handle(), &stmt_);
        attachment_ = session_.attachment();
    }
    auto out = std::make_unique<Descriptor>(kInitialColumns);
    // The length goes to the client library as an unsigned short; a longer text would be silently
    // cut by the cast.
    if (sql_.size() > 65535)
        throw Error(kind::DatabaseError, name_ + " : Statement too long");
    session_.call(&ClientLibrary::dsql_prepare, tr.handle(), &stmt_, static_cast<unsigned short>(sql_.size()),
               sql_.data(), static_cast<unsigned short>(SQL_DIALECT_V6), out->sqlda());
    // With 12 columns the first descriptor has room for 8 and comes back with sqld 12 and sqln 8.
    // The statement is already prepared, so describing it again into a larger block is enough.
    if (out->sqlda()->sqld > out->sqlda()->sqln) {
        out = std::make_unique<Descriptor>(out->sqlda()->sqld);
        session_.call(&ClientLibrary::dsql_describe, &stmt_, static_cast<unsigned short>(SQLDA_VERSION1), out->sqlda());
    }

    XSQLDA* da = out->sqlda();
    std::vector<Column> columns(static_cast<size_t>(da->sqld));
    for (short i = 0; i < da->sqld; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        Column& c = columns[static_cast<size_t>(i)];
        // The alias rather than the column's own name, so a field is found by the name given with
        // AS in the select list.
        c.name.assign(v.aliasname, static_cast<size_t>(v.aliasname_length));
        if (!isIntegerType(v) && !isTextType(v) && (v.sqltype & ~1) != SQL_BLOB) {
            // Let the server render dates, scaled numbers and the like as text.
            v.sqltype = static_cast<short>(SQL_VARYING | (v.sqltype & 1));
            v.sqllen = kCoercedTextLength;
            v.sqlscale = 0;
            c.coercedText = true;
        }
        c.type = v.sqltype & ~1;
        c.charset = v.sqlsubtype & 0xFF;
        if (!c.coercedText && (c.type == SQL_TEXT || c.type == SQL_VARYING) && !decodedHere(c.charset)) {
            // Text we do not turn into UTF-8 ourselves comes as UTF8 from
            // the server, which then needs room for four bytes a character.
            const CharacterSet* set = characterSetById(c.charset);
            // sqllen counts bytes. A VARCHAR(20) in a two-byte character set has 40, which makes
            // 20 characters and asks for 80 bytes as UTF8. The cap keeps the result within the
            // short that sqllen is.
            const int characters = v.sqllen / (set ? set->bytesPerCharacter : 1);
            v.sqlsubtype = static_cast<short>(charset::Utf8);
            v.sqllen = static_cast<short>(std::min(characters * 4, kLongestText));
            c.charset = charset::Utf8;
        }
        // Coerced values are digits, signs and punctuation: the same in every
        // character set.
        if (c.type == SQL_TEXT || c.type == SQL_VARYING)
            c.decoder = ColumnDecoder(c.coercedText ? charset::None : c.charset, ColumnDecoder::Undefined::AsServer);
        // A VARCHAR value is preceded by a two-byte length, and one spare byte is added to each
        // buffer. A coerced column thus gets 64 + 2 + 1 = 67 bytes. appendTextOf() takes the spare
        // byte off again for CHAR, so the two must change together.
        size_t size = static_cast<size_t>(v.sqllen);
        if (c.type == SQL_VARYING)
            size += 2;
        c.data.assign(size + 1, 0);
    }
    columns_ = std::move(columns);
    // The addresses are taken from columns_ itself. Adding to or resizing columns_ after this loop
    // would leave the descriptor pointing at freed memory.
    for (short i = 0; i < da->sqld; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        Column& c = columns_[static_cast<size_t>(i)];
        v.sqldata = c.data.data();
        // Every column gets an indicator; the nullable bit tells the client
        // that we read it.
        v.sqltype = static_cast<short>(v.sqltype | 1);
        v.sqlind = &c.indicator;
    }
    out_ = std::move(out);
    prepared_ = true;
    // A FieldRef carries the number current when it was made, so any new prepare makes it invalid,
    // even one of the same text after a reconnect.
    ++statementNumber_;
}

// Opening an open query does nothing and leaves it on its current row. Otherwise the first row is
// fetched before returning, so eof() already tells whether the result is empty.
void Query::open() {
    if (active_ && liveStatement())
        return;
    session_.requireConnected();
    Transaction& tr = transaction();
    if (!tr.active())
        throw Error(kind::ClientError, "Transaction not active");
    if (!prepared_ || !liveStatement())
        prepare();

    // Parameters: describe what the statement takes, then hand over our values
    // as integers or as text and let the server convert them.
    Descriptor in(1);
    // Room for one entry is enough, as only the count in sqld is read from this descriptor.
    session_.call(&ClientLibrary::dsql_describe_bind, &stmt_, static_cast<unsigned short>(SQLDA_VERSION1), in.sqlda());
    const short wanted = in.sqlda()->sqld;
    std::unique_ptr<Descriptor> bind;
    // These three hold the values that the bind descriptor points to. They get their full size now
    // and must neither grow nor go away before dsql_execute has returned.
    std::vector<std::string> texts(static_cast<size_t>(wanted));
    std::vector<ISC_LONG> ints(static_cast<size_t>(wanted));
    std::vector<short> nulls(static_cast<size_t>(wanted), 0);
    if (wanted > 0) {
        // With three markers and two values the message names parameter 3. Surplus values are
        // ignored.
        if (static_cast<size_t>(wanted) > params_.size())
            throw Error(kind::DatabaseError,
                        name_ + " : Parameter " + std::to_string(params_.size() + 1) + " has no value");
        bind = std::make_unique<Descriptor>(wanted);
        XSQLDA* da = bind->sqlda();
        da->sqld = wanted;
        for (short i = 0; i < wanted; ++i) {
            XSQLVAR& v = da->sqlvar[i];
            const auto& p = params_[static_cast<size_t>(i)];
            const auto k = static_cast<size_t>(i);
            if (std::holds_alternative<std::int32_t>(p)) {
                ints[k] = std::get<std::int32_t>(p);
                // Adding 1 sets the nullable bit, which makes the client library look at the
                // indicator.
                v.sqltype = SQL_LONG + 1;
                v.sqlscale = 0;
                v.sqllen = sizeof(ISC_LONG);
                v.sqldata = reinterpret_cast<ISC_SCHAR*>(&ints[k]);
            } else if (std::holds_alternative<std::string>(p)) {
                // Sent in the connection's character set, or as UTF8 on a
                // connection without one; the server takes it from there.
                const int cs = session_.charsetId() == charset::None ? charset::Utf8 : session_.charsetId();
                // The length is checked after the conversion, since that can change the number of
                // bytes and sqllen, a short, must hold the result.
                texts[k] = utf8ToCharset(std::get<std::string>(p), cs);
                if (texts[k].size() > 32765)
                    throw Error(kind::DatabaseError, name_ + " : Parameter value too long");
                v.sqltype = SQL_TEXT + 1;
                v.sqlsubtype = static_cast<short>(cs);
                v.sqllen = static_cast<short>(texts[k].size());
                v.sqldata = texts[k].data();
            } else {
                // A position never set is sent as NULL: the indicator is -1, and the integer type
                // is there only because the entry needs one.
                v.sqltype = SQL_LONG + 1;
                v.sqllen = sizeof(ISC_LONG);
                nulls[k] = -1;
                v.sqldata = reinterpret_cast<ISC_SCHAR*>(&ints[k]);
            }
            v.sqlind = &nulls[k];
        }
    }
    session_.call(&ClientLibrary::dsql_execute, tr.handle(), &stmt_, static_cast<unsigned short>(SQLDA_VERSION1),
               static_cast<const XSQLDA*>(bind ? bind->sqlda() : nullptr));
    // Set before the first fetch because close() returns at once on an inactive query; the handler
    // below would otherwise leave the cursor open on the server.
    active_ = true;
    eof_ = false;
    try {
        fetch();
    } catch (...) {
        close();
        throw;
    }
}

// Reads the next row into the buffers of columns_. The raw result code is needed because 100 means
// there are no more rows, which is not an error.
void Query::fetch() {
    // Some errors, such as a parameter the server cannot convert, only show
    // up here, at the first fetch.
    const ISC_STATUS rc = session_.callRaw(
        [&](ISC_STATUS* status) { return lib().dsql_fetch(status, &stmt_, SQLDA_VERSION1, out_->sqlda()); });
    if (rc == 100)
        eof_ = true;
}

void Query::next() {
    if (!active_ || eof_)
        return;
    fetch();
}

// Frees only the cursor (DSQL_close, not DSQL_drop). The statement stays prepared, so opening it
// again on the same attachment skips prepare().
void Query::close() {
    if (!active_)
        return;
    active_ = false;
    eof_ = true;
    // A cursor that is already gone (lost connection, failed fetch) leaves
    // nothing for us to close.
    if (liveStatement())
        session_.callQuietly([&](ISC_STATUS* status) { return lib().dsql_free_statement(status, &stmt_, DSQL_close); });
}

std::vector<std::string> Query::fieldNames() const {
    std::vector<std::string> names;
    for (const Column& c : columns_)
        names.push_back(c.name);
    return names;
}

// Ignores case for ASCII letters only. When two columns share a name, as in a join, the first one
// is taken.
size_t Query::columnIndex(std::string_view field) const {
    auto upper = [](char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; };
    for (size_t k = 0; k < columns_.size(); ++k) {
        const std::string& name = columns_[k].name;
        if (name.size() != field.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < field.size() && same; ++i)
            same = upper(name[i]) == upper(field[i]);
        if (same)
            return k;
    }
    throw Error(kind::DatabaseError, name_ + " : Field not found : \"" + std::string(field) + "\"");
}

// The name is looked up before the end of the rows is checked, so a misspelled field is reported
// as such even on an empty result.
const Query::Column& Query::currentColumn(std::string_view field) const {
    if (!active_)
        throw Error(kind::DatabaseError, name_ + " : Dataset not open");
    const Column& c = columns_[columnIndex(field)];
    if (eof_)
        throw Error(kind::DatabaseError, name_ + " : No current record");
    return c;
}

// Needs an open query but no current row, so references can be fetched before a loop that may run
// zero times.
Query::FieldRef Query::field(std::string_view name) const {
    if (!active_)
        throw Error(kind::DatabaseError, name_ + " : Dataset not open");
    FieldRef ref;
    ref.index = columnIndex(name);
    ref.statement = statementNumber_;
    return ref;
}

// Compares numbers instead of names, which spares the search through the columns on every row.
const Query::Column& Query::currentColumn(FieldRef field) const {
    if (!active_)
        throw Error(kind::DatabaseError, name_ + " : Dataset not open");
    if (field.statement != statementNumber_ || field.index >= columns_.size())
        throw Error(kind::DatabaseError, name_ + " : Field of another statement");
    if (eof_)
        throw Error(kind::DatabaseError, name_ + " : No current record");
    return columns_[field.index];
}

bool Query::isNull(std::string_view field) const {
    return currentColumn(field).indicator < 0;
}

bool Query::isNull(FieldRef field) const {
    return currentColumn(field).indicator < 0;
}

std::string Query::fieldAsString(std::string_view field) const {
    std::string text;
    appendTextOf(currentColumn(field), text);
    return text;
}

std::string Query::fieldAsString(FieldRef field) const {
    std::string text;
    appendTextOf(currentColumn(field), text);
    return text;
}

void Query::appendFieldText(FieldRef field, std::string& out) const {
    appendTextOf(currentColumn(field), out);
}

std::int32_t Query::fieldAsInteger(std::string_view field) const {
    return integerOf(currentColumn(field));
}

std::int32_t Query::fieldAsInteger(FieldRef field) const {
    return integerOf(currentColumn(field));
}

// SMALLINT and INTEGER columns share integerOf(), while BIGINT is copied out directly, since
// integerOf() would refuse a value beyond 32 bits.
std::int64_t Query::fieldAsInt64(FieldRef field) const {
    const Column& c = currentColumn(field);
    if (c.indicator < 0)
        return 0;
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
        return integerOf(c);
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, c.data.data(), sizeof v);
        return v;
    }
    default: {
        std::string text;
        appendTextOf(c, text);
        std::int64_t v = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text must be digits with an optional minus: "12.50" stops at the point and is
        // refused. Unlike parseInt32(), from_chars accepts no plus sign, base prefix or leading
        // blanks.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            throw invalidInteger(text);
        return v;
    }
    }
}

// Adds nothing for NULL, so the caller needs isNull() to tell it from an empty text. Numbers are
// copied out with memcpy because the buffer is a plain char array.
void Query::appendTextOf(const Column& c, std::string& out) const {
    if (c.indicator < 0)
        return;
    switch (c.type) {
    case SQL_SHORT: {
        ISC_SHORT v;
        std::memcpy(&v, c.data.data(), sizeof v);
        out += std::to_string(v);
        return;
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, c.data.data(), sizeof v);
        out += std::to_string(v);
        return;
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, c.data.data(), sizeof v);
        out += std::to_string(v);
        return;
    }
    case SQL_TEXT: {
        std::string_view bytes(c.data.data(), c.data.size() - 1);
        if (c.coercedText) {
            out += bytes;
            return;
        }
        // The server pads CHAR(n) to its width in bytes; in a multi-byte
        // character set that is n characters plus padding for the bytes the
        // characters did not use. The value is the first n characters.
        const CharacterSet* set = characterSetById(c.charset);
        const size_t maxBytes = set ? static_cast<size_t>(set->bytesPerCharacter) : 1;
        // A CHAR(5) at four bytes a character arrives as 20 bytes, and 20 / 4 gives back the 5.
        // For "Ünal" that keeps six bytes: five for its letters and one blank.
        if (maxBytes > 1)
            bytes = bytes.substr(0, utf8::bytesOfCharacters(bytes, bytes.size() / maxBytes));
        c.decoder.append(out, bytes);
        return;
    }
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, c.data.data(), sizeof len);
        c.decoder.append(out, std::string_view(c.data.data() + 2, len));
        return;
    }
    // BLOB columns end up here, as prepare() neither coerces them nor reads their contents.
    default:
        throw Error(kind::DatabaseError, name_ + " : Field \"" + c.name + "\" cannot be read as text");
    }
}

// NULL reads as 0. A BIGINT of 3000000000 becomes text, fails in parseInt32() and is thrown as an
// invalid integer. Text columns accept what parseInt32() does, so "$1F" reads as 31.
std::int32_t Query::integerOf(const Column& c) const {
    if (c.indicator < 0)
        return 0;
    switch (c.type) {
    case SQL_SHORT: {
        ISC_SHORT v;
        std::memcpy(&v, c.data.data(), sizeof v);
        return v;
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, c.data.data(), sizeof v);
        return v;
    }
    default: {
        // Text, 64-bit and everything else goes through its text form, so a
        // value that does not fit in 32 bits is an error, not a wrapped number.
        std::string text;
        appendTextOf(c, text);
        if (auto v = parseInt32(text))
            return *v;
        throw invalidInteger(text);
    }
    }
}

}  // namespace talviron::db
