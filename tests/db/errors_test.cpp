#include "db/Errors.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace talviron;

// The names are what users and their IT staff read and search for; a kind
// printed as a number, or renamed, would break both.
TEST(Error, EveryKindShowsItsKnownName) {
    const std::pair<ErrorKind, const char*> names[] = {
        {kind::ClientError, "EIBClientError"}, {kind::InterBaseError, "EIBInterBaseError"},
        {kind::DatabaseError, "EDatabaseError"}, {kind::ConvertError, "EConvertError"},
        {kind::InOutError, "EInOutError"},     {kind::RangeError, "ERangeError"},
    };
    for (const auto& [kind, name] : names) {
        const Error e(kind, "the message");
        EXPECT_EQ(e.shown(), std::string(name) + ": the message");
        std::ostringstream printed;
        printed << e.kind();
        EXPECT_EQ(printed.str(), name);
        EXPECT_EQ(e.iscCode(), 0);
    }
}
