/*
 * Maps each error kind to its fixed name, and builds the invalid-integer error, which the caller
 * must throw itself.
 */
#include "failure/Failure.h"

namespace talviron {

const char* kindName(ErrorKind kind) noexcept {
    switch (kind) {
    case ErrorKind::ClientError: return "EIBClientError";
    case ErrorKind::InterBaseError: return "EIBInterBaseError";
    case ErrorKind::DatabaseError: return "EDatabaseError";
    case ErrorKind::ConvertError: return "EConvertError";
    case ErrorKind::InOutError: return "EInOutError";
    case ErrorKind::RangeError: return "ERangeError";
    }
    // With no default case above, compilers can warn when a new kind lacks its name.
    return "Error";
}

Error invalidInteger(const std::string& text) {
    return Error(kind::ConvertError, "\"" + text + "\" is an invalid integer");
}

}  // namespace talviron
