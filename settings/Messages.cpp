#include "settings/Messages.h"

#include <filesystem>

namespace talviron::settings {

namespace {

std::string seconds(int n) {
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

std::string shownFile(const Settings& settings) {
    const std::u8string name = std::filesystem::path(settings.file).make_preferred().u8string();
    return std::string(name.begin(), name.end());
}

// talviron-export's: the environment, then the file beside the program.
std::string exportPasswordSource(const Settings& settings, const Connection& connection) {
    const std::string file = shownFile(settings);
    switch (connection.passwordFrom) {
    case PasswordFrom::Environment:
        return "The password came from ISC_PASSWORD.";
    case PasswordFrom::Settings:
        return "The password came from the default_password of talviron.ini at " + file + ".";
    default:
        break;
    }
    const std::string none = "No password was given: ISC_PASSWORD is not set, and ";
    switch (settings.state) {
    case FileState::Missing:
        return none + "there is no talviron.ini at " + file + ".";
    case FileState::Unreadable:
        return none + "talviron.ini at " + file + " cannot be read.";
    default:
        return none + "talviron.ini at " + file + " gives no default_password.";
    }
}

// The window's: its password field, and what talviron.ini put there.
std::string fieldPasswordSource(const Settings& settings, const Supplied& supplied, const Connection& connection) {
    const std::string file = shownFile(settings);
    switch (connection.passwordFrom) {
    case PasswordFrom::Field:
        return "The password was the default_password of " + file + ", as the password field showed it.";
    case PasswordFrom::Nowhere:
        break;
    default:
        return "The password was the one typed into the password field.";
    }
    if (supplied.passwordTyped)
        return "The password field was empty.";
    switch (settings.state) {
    case FileState::NoneAsked:
        return "The password field was empty.";
    case FileState::Missing:
        return "The password field was empty: there is no talviron.ini at " + file + ".";
    case FileState::Unreadable:
        return "The password field was empty: talviron.ini at " + file + " cannot be read.";
    default:
        return settings.passwordRefused ? "The password field was empty: the default_password of " + file +
                                              " is not used (as the message at start said)."
                                        : "The password field was empty: " + file + " gives no default_password.";
    }
}

}  // namespace

Error explained(const Error& error) {
    const std::string limit = seconds(error.seconds());
    switch (error.outcome()) {
    case Outcome::SilentServer:
        return error.toldAs("The server stopped answering: nothing came from it for " + limit +
                            " (read_timeout in talviron.ini). The connection is closed.");
    case Outcome::NoAnswerAtConnect:
        return error.toldAs("The server did not answer within " + limit + " (connect_timeout in talviron.ini).");
    case Outcome::EncryptionRefused:
        return error.toldAs("The server does not encrypt the connection, and wire_crypt=required in talviron.ini "
                            "asks for an encrypted one; nothing was read. A Firebird 2.5 server cannot encrypt: "
                            "there, set wire_crypt=enabled.");
    default:
        return error;
    }
}

Error badWireCrypt(const std::string& value) {
    return Error(kind::ClientError, "wire_crypt=" + value +
                                        " in talviron.ini is not a setting: it must be enabled, required or disabled. "
                                        "Nothing was sent to the server.");
}

std::string refusedLogin(const Facts& facts, const Settings& settings, const Supplied& supplied,
                         const Connection& connection) {
    std::string lines = "The login tried was " + facts.user;
    if (!facts.role.empty())
        lines += ", with the role " + facts.role;
    lines += ".\n";
    lines += supplied.password ? fieldPasswordSource(settings, supplied, connection)
                               : exportPasswordSource(settings, connection);
    // Only a longer password can have met the cut.
    if (facts.passwordLength > 8)
        lines += "\nA Firebird 2.5 server counts only the first 8 characters of a password: the login must have "
                 "been made with the same first 8.";
    lines += "\nA login for TALVIRON that may only read the pupils: section 8 of the guide (ПРОЧИТАЙ.txt) and "
             "reader.sql beside the program.";
    return lines;
}

std::string passwordUnusable(const Settings& settings) {
    return "Not connected: ISC_PASSWORD is not set, and the default_password of talviron.ini at " +
           shownFile(settings) + " cannot be used (above).";
}

}  // namespace talviron::settings
