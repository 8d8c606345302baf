#pragma once

// Every failure of the program, as facts: its kind, the name the user sees
// before it, and for the kinds below what each knows of what happened. No
// sentence is made here: a program phrases a failure once, at its edge
// (settings/Messages.h), where it knows which of its settings decides it.
// A failure that is nothing but a text (Firebird's words, the system's, the
// fixed words of the components the program replaced) keeps that text.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <utility>

namespace talviron {

// What went wrong, by the name the user sees before the message in the
// connect box ("EIBInterBaseError: ..."). The names are those the Pascal
// database components (IBX) and runtime give their exceptions, which school
// IT staff know from the administration tools they use; they are searched
// for, so they never change.
enum class ErrorKind {
    ClientError,     // EIBClientError: our use of the client library (not connected, no library, bad parameter)
    InterBaseError,  // EIBInterBaseError: the server or the client library said no
    DatabaseError,   // EDatabaseError: a query used the wrong way (no field of that name, no row)
    ConvertError,    // EConvertError: text that is not the number or the code page it should be
    InOutError,      // EInOutError: the export file
    RangeError,      // ERangeError: a number past what the export can write
};

// "EIBClientError", "EIBInterBaseError", ...
const char* kindName(ErrorKind kind) noexcept;

inline std::ostream& operator<<(std::ostream& out, ErrorKind kind) {
    return out << kindName(kind);
}

// Short names for throwing: Error(kind::ClientError, "...").
namespace kind {
inline constexpr ErrorKind ClientError = ErrorKind::ClientError;
inline constexpr ErrorKind InterBaseError = ErrorKind::InterBaseError;
inline constexpr ErrorKind DatabaseError = ErrorKind::DatabaseError;
inline constexpr ErrorKind ConvertError = ErrorKind::ConvertError;
inline constexpr ErrorKind InOutError = ErrorKind::InOutError;
inline constexpr ErrorKind RangeError = ErrorKind::RangeError;
}  // namespace kind

// Every failure of the program is one of these: a kind, the text it came
// with, and for a failure Firebird reported its first error code
// (isc_login, isc_network_error, ...), so that callers and tests can tell
// failures apart without reading text. The kinds below derive from it.
class Error : public std::exception {
public:
    Error(ErrorKind kind, std::string text, std::int64_t iscCode = 0)
        : kind_(kind), iscCode_(iscCode), text_(std::move(text)) {}

    ErrorKind kind() const noexcept { return kind_; }
    // 0 unless Firebird's status vector gave one.
    std::int64_t iscCode() const noexcept { return iscCode_; }
    // All there is to say of a plain failure; for the kinds below only
    // Firebird's own words (often none), which follow the program's
    // sentence: a program shows a failure through its phrasing
    // (settings/Messages.h), which knows every kind.
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    ErrorKind kind_;
    std::int64_t iscCode_;
    std::string text_;
};

// Nothing came from the server for `seconds`, the read timeout: the
// connection was dropped on this side.
class SilentServer : public Error {
public:
    explicit SilentServer(int seconds) : Error(kind::ClientError, {}), seconds(seconds) {}
    int seconds;
};

// The attach's first exchange heard nothing within `seconds`, the connect
// timeout; the client library's own words would read as a refusal.
class NoAnswerAtConnect : public Error {
public:
    NoAnswerAtConnect(int seconds, std::string serverText, std::int64_t iscCode)
        : Error(kind::InterBaseError, std::move(serverText), iscCode), seconds(seconds) {}
    int seconds;
};

// The network or the server went away under a call.
class LostConnection : public Error {
public:
    LostConnection(std::string serverText, std::int64_t iscCode)
        : Error(kind::InterBaseError, std::move(serverText), iscCode) {}
};

// The server refused the user name or the password.
class RefusedLogin : public Error {
public:
    RefusedLogin(std::string user, std::string role, std::size_t passwordLength, std::string serverText,
                 std::int64_t iscCode)
        : Error(kind::InterBaseError, std::move(serverText), iscCode),
          user(std::move(user)),
          role(std::move(role)),
          passwordLength(passwordLength) {}
    std::string user;            // the login tried
    std::string role;            // the role sent; empty: none
    std::size_t passwordLength;  // characters of the password sent, never the password
};

// An encrypted wire was required and the server offers none.
class EncryptionRefused : public Error {
public:
    EncryptionRefused(std::string serverText, std::int64_t iscCode)
        : Error(kind::InterBaseError, std::move(serverText), iscCode) {}
};

// The login may not read what the export reads: the facts of the grant
// that would mend it, not only what the server refused.
class MissingGrant : public Error {
public:
    struct Grant {
        std::string user{};        // the login tried
        std::string role{};        // the role sent; empty: none
        std::string right{};       // "SELECT"
        std::string objectKind{};  // "TABLE", "VIEW", "PROCEDURE", ...
        std::string object{};      // "CLASS"
    };
    MissingGrant(Grant grant, std::string serverText, std::int64_t iscCode)
        : Error(kind::InterBaseError, std::move(serverText), iscCode), grant(std::move(grant)) {}
    Grant grant;
};

// The window was asked for another database than the connected one, and
// connecting to it failed with `cause` (`caught`, the same as thrown, whose
// kind and code this takes); the connection to `connected` stays.
class OtherDatabaseFailed : public Error {
public:
    OtherDatabaseFailed(std::string named, std::string connected, const Error& cause, std::exception_ptr caught)
        : Error(cause.kind(), {}, cause.iscCode()),
          named(std::move(named)),
          connected(std::move(connected)),
          cause(std::move(caught)) {}
    std::string named;
    std::string connected;
    std::exception_ptr cause;
};

// Text that should have been a 32-bit integer (fixed words around it).
Error invalidInteger(const std::string& text);

}  // namespace talviron
