#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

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

// What a failure of the connection means, beyond its message: the programs
// tell the user which of their settings decides it, in their own words.
enum class Outcome {
    Other,              // the message says it all
    SilentServer,       // nothing came from the server for seconds (the read timeout)
    NoAnswerAtConnect,  // the attach's first exchange heard nothing for seconds (the connect timeout)
    LostConnection,     // the network or the server went away under a call
    Stopped,            // the program asked its work to stop
    RefusedLogin,       // the server refused the user name or the password
    EncryptionRefused,  // an encrypted wire was required and the server offers none
    MissingGrant,       // the login may not read a table the export reads
};

// What a failure is made of, beyond its outcome, for whoever phrases it:
// the database layer gives its own words (sentence below), a program may
// give words of its own from the same facts without reading the message.
struct Facts {
    int seconds = 0;         // SilentServer, NoAnswerAtConnect: the limit that ended the wait
    std::string user{};        // RefusedLogin, MissingGrant: the login tried
    std::string role{};        // RefusedLogin, MissingGrant: the role sent; empty: none
    std::size_t passwordLength = 0;  // RefusedLogin: characters of the password sent (never the password)
    std::string right{};       // MissingGrant: "SELECT"
    std::string objectKind{};  // MissingGrant: "TABLE", "VIEW", "PROCEDURE", ...
    std::string object{};      // MissingGrant: "CLASS"
    std::string serverText{};  // Firebird's own text, shown on the lines after the sentence
    std::string lead{};        // a caller's sentence before the outcome's, ending in ": "
};

// The database layer's words for an outcome with its facts (without the
// lead and the server's text); empty for Other.
std::string sentence(Outcome outcome, const Facts& facts);

// A name as an SQL statement must spell it: a Firebird login or role name
// that is not a plain identifier (Cyrillic letters, blanks) in double
// quotes; the server takes the ASCII letters of a name sent in the attach
// as upper case, so they are shown so.
std::string sqlName(const std::string& name);

// Every failure of the program is one of these: a kind and a message, and for
// a failure Firebird reported, its first error code (isc_login, isc_network_error,
// ...), so that callers and tests can tell failures apart without reading text.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message, std::int64_t iscCode = 0, Outcome outcome = Outcome::Other,
          int seconds = 0)
        : std::runtime_error(message), kind_(kind), iscCode_(iscCode), outcome_(outcome), sentence_(message) {
        facts_.seconds = seconds;
    }
    // An outcome told in the database layer's words.
    Error(ErrorKind kind, Outcome outcome, Facts facts, std::int64_t iscCode = 0)
        : Error(kind, outcome, std::move(facts), iscCode, std::string()) {}

    ErrorKind kind() const noexcept { return kind_; }
    // 0 unless Firebird's status vector gave one.
    std::int64_t iscCode() const noexcept { return iscCode_; }
    Outcome outcome() const noexcept { return outcome_; }
    const Facts& facts() const noexcept { return facts_; }
    // The limit that ended a wait, for SilentServer and NoAnswerAtConnect.
    int seconds() const noexcept { return facts_.seconds; }
    // As the user sees it: "EIBInterBaseError: <message>".
    std::string shown() const { return std::string(kindName(kind_)) + ": " + what(); }

    // The same failure with the outcome's sentence in other words; the
    // caller's lead and the server's text stay where they were.
    Error toldAs(const std::string& sentence) const {
        return Error(kind_, outcome_, facts_, iscCode_, sentence);
    }
    // The same failure after a sentence of the caller's own.
    Error ledBy(const std::string& lead) const {
        Facts facts = facts_;
        facts.lead = lead + facts.lead;
        return Error(kind_, outcome_, std::move(facts), iscCode_, sentence_);
    }

private:
    Error(ErrorKind kind, Outcome outcome, Facts facts, std::int64_t iscCode, const std::string& told)
        : std::runtime_error(message(facts, told.empty() ? sentence(outcome, facts) : told)),
          kind_(kind),
          iscCode_(iscCode),
          outcome_(outcome),
          facts_(std::move(facts)),
          sentence_(told.empty() ? sentence(outcome, facts_) : told) {}
    static std::string message(const Facts& facts, const std::string& told) {
        std::string m = facts.lead + told;
        if (!facts.serverText.empty())
            m += (told.empty() ? "" : "\n") + facts.serverText;
        return m;
    }

    ErrorKind kind_;
    std::int64_t iscCode_;
    Outcome outcome_;
    Facts facts_;
    std::string sentence_;
};

// Short names for throwing: Error(kind::ClientError, "...").
namespace kind {
inline constexpr ErrorKind ClientError = ErrorKind::ClientError;
inline constexpr ErrorKind InterBaseError = ErrorKind::InterBaseError;
inline constexpr ErrorKind DatabaseError = ErrorKind::DatabaseError;
inline constexpr ErrorKind ConvertError = ErrorKind::ConvertError;
inline constexpr ErrorKind InOutError = ErrorKind::InOutError;
inline constexpr ErrorKind RangeError = ErrorKind::RangeError;
}  // namespace kind

inline const char* kindName(ErrorKind kind) noexcept {
    switch (kind) {
    case ErrorKind::ClientError: return "EIBClientError";
    case ErrorKind::InterBaseError: return "EIBInterBaseError";
    case ErrorKind::DatabaseError: return "EDatabaseError";
    case ErrorKind::ConvertError: return "EConvertError";
    case ErrorKind::InOutError: return "EInOutError";
    case ErrorKind::RangeError: return "ERangeError";
    }
    return "Error";
}

// The message for text that should have been a 32-bit integer.
inline Error invalidInteger(const std::string& text) {
    return Error(kind::ConvertError, "\"" + text + "\" is an invalid integer");
}

}  // namespace talviron
