#pragma once

// What the programs say of a failure, for tests that hold the words the
// user sees (link talviron_settings).

#include "settings/Messages.h"

#include <exception>
#include <string>

namespace talviron::testing {

// The message of `failure` as both programs phrase it, kept as its kind K.
template <class K>
std::string said(const K& failure, const settings::Scene& scene = {}) {
    return settings::phrase(std::make_exception_ptr(failure), scene).message;
}

}  // namespace talviron::testing
