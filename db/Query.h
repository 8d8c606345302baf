#pragma once

#include "db/Connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace talviron::db {

// One reusable DSQL statement: set the text, bind "?" parameters, open, walk
// forward row by row, read fields by name, close. It never starts a
// transaction of its own: the connection's default transaction must already
// be active when it opens.
class Query {
public:
    explicit Query(std::string name = "IBXq");
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& name() const { return name_; }

    // Binds the closed query to a connection and so to its default
    // transaction; nothing happens when it already uses that connection.
    void setDatabase(Connection* db);
    Connection* database() const { return db_; }
    Transaction* transaction() const { return db_ ? db_->defaultTransaction() : nullptr; }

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

    // The connection detached: our statement handle died with it.
    void connectionGone();

private:
    struct Column;
    struct Descriptor;

    const ClientLibrary& lib() const;
    void prepare();
    void unprepare();
    void fetch();
    const Column& column(std::string_view field) const;
    const Column& currentColumn(std::string_view field) const;

    std::string name_;
    Connection* db_ = nullptr;
    std::string sql_;
    std::vector<std::variant<std::monostate, std::int32_t, std::string>> params_;
    isc_stmt_handle stmt_ = 0;
    bool prepared_ = false;
    bool active_ = false;
    bool eof_ = true;
    std::unique_ptr<Descriptor> out_;
    std::vector<Column> columns_;
};

}  // namespace talviron::db
