#pragma once

// Small helpers the GoogleTest suites share.

#include "failure/Failure.h"
#include "db/Login.h"
#include "support/Files.h"
#include "support/TestDatabase.h"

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

}  // namespace talviron::testing
