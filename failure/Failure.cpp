#include "failure/Failure.h"

namespace talviron {

namespace {

std::string secondsText(int n) {
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

bool asciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string sqlName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    bool plain = !upper.empty() && asciiLetter(upper.front());
    for (char c : upper)
        plain = plain && (asciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$');
    if (plain)
        return name;
    std::string quoted = "\"";
    for (char c : upper)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string sentence(Outcome outcome, const Facts& facts) {
    switch (outcome) {
    case Outcome::SilentServer:
        return "The server stopped answering: nothing came from it for " + secondsText(facts.seconds) +
               ". The connection is closed.";
    case Outcome::NoAnswerAtConnect:
        return "The server did not answer within " + secondsText(facts.seconds) + ".";
    case Outcome::LostConnection:
        return "The connection to the server was lost; connect again.";
    case Outcome::Stopped:
        return "Stopped";
    case Outcome::EncryptionRefused:
        return "The server does not encrypt the connection, and an encrypted connection is required; nothing was "
               "read.";
    case Outcome::MissingGrant: {
        const std::string what =
            facts.objectKind == "TABLE" || facts.objectKind == "VIEW" ? "the table " : facts.objectKind + " ";
        if (facts.role.empty())
            return "The login " + facts.user + " may not read " + what + facts.object +
                   ": the server lacks the grant GRANT " + facts.right + " ON " + facts.object + " TO " +
                   sqlName(facts.user) + ".";
        // Firebird attaches without the role, and says nothing, when the
        // role is not the login's: either grant can be the one missing.
        return "The login " + facts.user + " with the role " + facts.role + " may not read " + what + facts.object +
               ": the server lacks the grant GRANT " + facts.right + " ON " + facts.object + " TO " +
               sqlName(facts.role) + ", or the role is not granted to the login (GRANT " + sqlName(facts.role) +
               " TO " + sqlName(facts.user) + ").";
    }
    case Outcome::RefusedLogin:
    case Outcome::Other:
        break;
    }
    // Firebird's own text says it.
    return {};
}

}  // namespace talviron
