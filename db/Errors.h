#pragma once

#include <stdexcept>
#include <string>

namespace talviron {

// Every failure of the program is one of these: a kind name the user sees in
// the connect box ("EIBInterBaseError: ...") and a message. The kind names are
// the ones school IT staff know from the old Delphi-era tools, so we keep them.
class Error : public std::runtime_error {
public:
    Error(std::string kind, const std::string& message)
        : std::runtime_error(message), kind_(std::move(kind)) {}
    const std::string& kind() const noexcept { return kind_; }

private:
    std::string kind_;
};

namespace kind {
inline constexpr const char* ClientError = "EIBClientError";
inline constexpr const char* InterBaseError = "EIBInterBaseError";
inline constexpr const char* DatabaseError = "EDatabaseError";
inline constexpr const char* ConvertError = "EConvertError";
inline constexpr const char* InOutError = "EInOutError";
inline constexpr const char* RangeError = "ERangeError";
}  // namespace kind

// The message for text that should have been a 32-bit integer.
inline Error invalidInteger(const std::string& text) {
    return Error(kind::ConvertError, "\"" + text + "\" is an invalid integer");
}

}  // namespace talviron
