#pragma once

#include "db/Connection.h"

#include <optional>
#include <string>

namespace talviron::db {

// What a user gives to reach a school database. The window, talviron-export
// and the tests all connect through this, so the parameters the server sees
// are the same whichever of them asks.
struct Login {
    std::string host;      // "127.0.0.1", "school-server", "10.0.0.5/3051"
    std::string path;      // the database file as the server sees it
    std::string user;
    std::string password;  // sent as it is; it may hold any character
    std::string charset = ConnectionCharset;
    // Seconds an attach waits for a server that does not answer; none: the
    // client library's own default (no limit on most installations).
    std::optional<int> connectTimeout = std::nullopt;
};

// Gives the connection the login's parameter lines and its database name,
// "host:path", replacing whatever it had. Throws while connected, before
// anything of the live connection changes.
void setLogin(Connection& db, const Login& login);

}  // namespace talviron::db
