#pragma once

// Small helpers the GoogleTest suites share.

#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Login.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace talviron::testing {

// Runs f and returns the error it threw; fails the test when nothing was thrown.
inline Error thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error was thrown";
    return Error(kind::ClientError, "nothing was thrown");
}

// The connect button's login, for SYSDBA with the given password.
inline void setConnection(db::Connection& db, const std::string& host, const std::filesystem::path& path,
                          const std::string& password, const std::string& charset = db::ConnectionCharset) {
    db::setLogin(db, {.host = host, .path = path.string(), .user = "SYSDBA", .password = password, .charset = charset});
}

}  // namespace talviron::testing
