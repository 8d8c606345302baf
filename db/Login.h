#pragma once

#include <optional>
#include <string>

namespace talviron::db {

// The connection character set the program asks for: none, so every text
// column comes as it is stored and the program decodes it (Query.cpp asks
// the server for UTF8 only for columns of a character set it does not
// decode itself). Names stored in UTF8 columns with letters Windows-1251
// lacks (a foreign pupil's "Müller", an emoji) reach the export as they
// are, and the server spends no time converting a whole roster.
inline constexpr const char* ConnectionCharset = "none";

// Whether the connection's traffic is encrypted (Firebird 3 and newer can;
// a Firebird 2.5 server cannot). Enabled: when the server offers it, as the
// client library does by default.
enum class WireCrypt { Enabled, Required, Disabled };

// What a user gives to reach a school database, as typed values. The window,
// talviron-export and the tests all open a Session with one of these, and it
// becomes the attach's parameter block in one place (Session.cpp), so the
// server sees the same whichever of them asks.
struct Login {
    std::string host;                // "127.0.0.1", "school-server", "10.0.0.5/3051", as typed
    std::optional<int> port = std::nullopt;  // when given apart from the host: "host/port"
    std::string path;                // the database file as the server sees it
    std::string user;
    std::string password;            // sent as it is; it may hold any character
    // The SQL role the attach asks for (its rights add to the login's);
    // empty: none.
    std::string role{};
    std::string charset = ConnectionCharset;
    // Seconds the client library waits for a server that does not answer
    // the attach's first exchange, if shorter than readTimeout; 0 leaves it
    // to the client library's own setting (three minutes unless its
    // firebird.conf says otherwise) and to readTimeout.
    int connectTimeout = 0;
    // Seconds without a word from the server, at connect or in a statement,
    // before the session gives up and drops the connection; 0: never.
    int readTimeout = 0;
    // Sent to the client library only when not Enabled: a Firebird 2.5
    // client library knows no such setting and must still connect.
    WireCrypt wireCrypt = WireCrypt::Enabled;

    // Firebird's remote name: host[/port]:path, nothing else added.
    std::string databaseName() const {
        return host + (port ? "/" + std::to_string(*port) : std::string()) + ":" + path;
    }
};

}  // namespace talviron::db
