#pragma once

// Small helpers the GoogleTest suites share.

#include "db/Login.h"
#include "failure/Failure.h"
#include "support/Files.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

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

// Runs f and returns the failure of kind K it threw; fails the test when
// nothing or another failure was thrown.
template <class K>
std::optional<K> thrownAs(const std::function<void()>& f) {
    try {
        f();
    } catch (const K& e) {
        return e;
    } catch (const Error& e) {
        ADD_FAILURE() << "another failure was thrown: " << e.kind() << " " << typeid(e).name() << " " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error was thrown";
    return std::nullopt;
}

}  // namespace talviron::testing
