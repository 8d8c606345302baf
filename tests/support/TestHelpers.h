#pragma once

// Small helpers the GoogleTest suites share.

#include <Connection.h>
#include <Errors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace talviron::testing {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs f and returns the error it threw; fails the test when nothing was thrown.
inline Error thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error was thrown";
    return Error("", "");
}

// The connect button's parameters, for SYSDBA with the given password.
inline void setConnection(db::Connection& db, const std::string& host, const std::filesystem::path& path,
                          const std::string& password, const std::string& charset = db::ConnectionCharsetParam) {
    db.clearParams();
    db.addParam("user_name=SYSDBA");
    db.addParam("password=" + password);
    db.addParam(charset);
    db.setDatabaseName(host + ":" + path.string());
}

}  // namespace talviron::testing
