#pragma once

#include "db/ClientLibrary.h"
#include "db/ColumnText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace talviron::db {

class Session;
class Transaction;

// One reusable DSQL statement of a session: set the text, bind "?"
// parameters, open, walk forward row by row, read fields by name (or by a
// FieldRef found once), close. It never starts a transaction of its own: the
// session's transaction must already be active when it opens. A session has
// one (Session::query()); a test may make more, which must go before the
// session does.
class Query {
public:
    explicit Query(Session& session, std::string name = "IBXq");
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& name() const { return name_; }
    Transaction& transaction() const;

    // Replaces the statement; closes the query and drops the prepared form.
    void setSQL(const std::string& sql);
    const std::string& sql() const { return sql_; }

    // Parameters by the position of their "?" marker, from 0. Text is UTF-8
    // and goes to the server in the connection character set.
    void setParam(size_t index, std::int32_t value);
    void setParam(size_t index, const std::string& utf8);
    void clearParams();

    void open();
    bool active() const { return active_; }
    bool eof() const { return eof_; }
    void next();
    void close();

    std::vector<std::string> fieldNames() const;
    bool isNull(std::string_view field) const;
    std::int32_t fieldAsInteger(std::string_view field) const;
    std::string fieldAsString(std::string_view field) const;

    // A field of the open statement, looked up by name once and then read on
    // every row by its position. It belongs to the statement it was found in:
    // after the statement is set again it is refused.
    class FieldRef {
        friend class Query;
        size_t index = 0;
        std::uint64_t statement = 0;
    };
    FieldRef field(std::string_view name) const;
    bool isNull(FieldRef field) const;
    std::int32_t fieldAsInteger(FieldRef field) const;
    // Every integer column (SMALLINT, INTEGER, BIGINT) as its value, NULL as
    // 0; text as a decimal number. For keys, which must never be cut to 32 bits.
    std::int64_t fieldAsInt64(FieldRef field) const;
    std::string fieldAsString(FieldRef field) const;
    // Appends the text of the field (empty for NULL) to out; with room in out
    // a text column costs no allocation.
    void appendFieldText(FieldRef field, std::string& out) const;

private:
    struct Column;
    struct Descriptor;

    const ClientLibrary& lib() const;
    // Our statement handle, when it still belongs to the session's attachment.
    bool liveStatement() const;
    void prepare();
    void unprepare();
    void fetch();
    size_t columnIndex(std::string_view field) const;
    const Column& currentColumn(std::string_view field) const;
    const Column& currentColumn(FieldRef field) const;
    std::int32_t integerOf(const Column& c) const;
    void appendTextOf(const Column& c, std::string& out) const;

    Session& session_;
    std::string name_;
    std::string sql_;
    std::vector<std::variant<std::monostate, std::int32_t, std::string>> params_;
    isc_stmt_handle stmt_ = 0;
    std::uint64_t attachment_ = 0;  // the session's attachment the handle belongs to
    bool prepared_ = false;
    std::uint64_t statementNumber_ = 0;  // counts prepares, so a FieldRef knows its statement
    bool active_ = false;
    bool eof_ = true;
    std::unique_ptr<Descriptor> out_;
    std::vector<Column> columns_;
};

}  // namespace talviron::db
