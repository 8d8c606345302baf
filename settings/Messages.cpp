/*
 * Turns a caught exception into the kind and message a person reads. phrase() rethrows the failure
 * to learn its type, and message() stacks the parts: the fixed sentence for a type told apart, the
 * failure's own text, the login lines of a refused login, and the target file in front of a write
 * failure. The words come from the exception and the Scene alone, with no state kept between
 * calls. The login lines use the password's source and length, not its text.
 */
#include "settings/Messages.h"

#include "failure/Stop.h"

#include <filesystem>

namespace talviron::settings {

namespace {

std::string seconds(int n) {
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

// make_preferred() changes the path in place, hence the copy. The UTF-8 bytes are then copied one
// by one, as u8string() holds char8_t and the messages are built from plain char.
std::string shownFile(const std::filesystem::path& file) {
    const std::u8string name = std::filesystem::path(file).make_preferred().u8string();
    return std::string(name.begin(), name.end());
}

// Spelled out instead of std::isalpha, which depends on the locale and is undefined for a negative
// char, such as a byte of a Cyrillic letter may be.
bool asciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// talviron-export's: the environment, then the file beside the program.
std::string exportPasswordSource(const Connection& connection) {
    const std::string file = shownFile(connection.settingsFile);
    switch (connection.passwordFrom) {
    case PasswordFrom::Environment:
        return "The password came from ISC_PASSWORD.";
    case PasswordFrom::Settings:
        return "The password came from the default_password of talviron.ini at " + file + ".";
    // Typed and Field do not come here from connection(): it sets them only for a supplied
    // password, which also sets passwordField and so leads refusedLogin() to the other function.
    default:
        break;
    }
    const std::string none = "No password was given: ISC_PASSWORD is not set, and ";
    switch (connection.settingsState) {
    case FileState::Missing:
        return none + "there is no talviron.ini at " + file + ".";
    case FileState::Unreadable:
        return none + "talviron.ini at " + file + " cannot be read.";
    default:
        return none + "talviron.ini at " + file + " gives no default_password.";
    }
}

// The window's: its password field, and what talviron.ini put there.
std::string fieldPasswordSource(const Connection& connection) {
    const std::string file = shownFile(connection.settingsFile);
    switch (connection.passwordFrom) {
    case PasswordFrom::Field:
        return "The password was the default_password of " + file + ", as the password field showed it.";
    case PasswordFrom::Nowhere:
        break;
    default:
        return "The password was the one typed into the password field.";
    }
    // Must stand before the switch: when the user emptied the field, the state of talviron.ini no
    // longer explains why it is empty.
    if (connection.passwordTyped)
        return "The password field was empty.";
    switch (connection.settingsState) {
    case FileState::NoneAsked:
        return "The password field was empty.";
    case FileState::Missing:
        return "The password field was empty: there is no talviron.ini at " + file + ".";
    case FileState::Unreadable:
        return "The password field was empty: talviron.ini at " + file + " cannot be read.";
    default:
        return connection.settingsPasswordRefused ? "The password field was empty: the default_password of " + file +
                                              " is not used (as the message at start said)."
                                        : "The password field was empty: " + file + " gives no default_password.";
    }
}

// Tables and views are both called a table; another kind is printed as it stands, so PROCEDURE
// gives "PROCEDURE " before the object. The grantee is the role when there is one, else the user,
// and goes through sqlName() so that the GRANT can be pasted as a statement.
std::string missingGrant(const MissingGrant::Grant& g) {
    const std::string what = g.objectKind == "TABLE" || g.objectKind == "VIEW" ? "the table " : g.objectKind + " ";
    if (g.role.empty())
        return "The login " + g.user + " may not read " + what + g.object + ": the server lacks the grant GRANT " +
               g.right + " ON " + g.object + " TO " + sqlName(g.user) + ".";
    // Firebird attaches without the role, and says nothing, when the role
    // is not the login's: either grant can be the one missing.
    return "The login " + g.user + " with the role " + g.role + " may not read " + what + g.object +
           ": the server lacks the grant GRANT " + g.right + " ON " + g.object + " TO " + sqlName(g.role) +
           ", or the role is not granted to the login (GRANT " + sqlName(g.role) + " TO " + sqlName(g.user) + ").";
}

// The lines that follow a refused login's message: the login tried, where
// its password came from (never the password), and where the guide tells
// how to make a login for TALVIRON.
std::string refusedLogin(const RefusedLogin& refused, const Connection& route) {
    std::string lines = "The login tried was " + refused.user;
    if (!refused.role.empty())
        lines += ", with the role " + refused.role;
    lines += ".\n";
    lines += route.passwordField ? fieldPasswordSource(route) : exportPasswordSource(route);
    // Only a longer password can have met the cut.
    if (refused.passwordLength > 8)
        lines += "\nA Firebird 2.5 server counts only the first 8 characters of a password: the login must have "
                 "been made with the same first 8.";
    lines += "\nA login for TALVIRON that may only read the pupils: section 8 of the guide (ПРОЧИТАЙ.txt) and "
             "reader.sql beside the program.";
    return lines;
}

// The program's own sentence for a kind it tells apart; empty where
// Firebird's text or the failure's own says it all.
std::string sentence(const Error& e) {
    // The types are told apart by dynamic_cast because the facts to print, such as the seconds
    // waited, are members of the derived classes. This works only while the failure is passed by
    // reference.
    if (const auto* silent = dynamic_cast<const SilentServer*>(&e))
        return "The server stopped answering: nothing came from it for " + seconds(silent->seconds) +
               " (read_timeout in talviron.ini). The connection is closed.";
    if (const auto* mute = dynamic_cast<const NoAnswerAtConnect*>(&e))
        return "The server did not answer within " + seconds(mute->seconds) + " (connect_timeout in talviron.ini).";
    if (dynamic_cast<const LostConnection*>(&e))
        return "The connection to the server was lost; connect again.";
    if (dynamic_cast<const Stopped*>(&e))
        return "Stopped";
    if (dynamic_cast<const EncryptionRefused*>(&e))
        return "The server does not encrypt the connection, and wire_crypt=required in talviron.ini asks for an "
               "encrypted one; nothing was read. A Firebird 2.5 server cannot encrypt: there, set wire_crypt=enabled.";
    if (const auto* grant = dynamic_cast<const MissingGrant*>(&e))
        return missingGrant(grant->grant);
    if (const auto* wire = dynamic_cast<const BadWireCrypt*>(&e))
        return "wire_crypt=" + wire->value +
               " in talviron.ini is not a setting: it must be enabled, required or disabled. Nothing was sent to "
               "the server.";
    return {};
}

std::string message(const Error& e, const Scene& scene) {
    std::string m = sentence(e);
    // The line break is added only after a sentence. BadWireCrypt, for one, carries an empty text,
    // so its message is the sentence alone.
    if (!e.text().empty())
        m += (m.empty() ? "" : "\n") + e.text();
    // The route is borrowed, so it must outlive the call. Without one, a refused login shows no
    // login lines.
    if (const auto* refused = dynamic_cast<const RefusedLogin*>(&e); refused != nullptr && scene.route != nullptr)
        m += "\n" + refusedLogin(*refused, *scene.route);
    // Done last so that the file name leads the whole message: the text "disk full" with the
    // target a.csv becomes: Cannot write "a.csv": disk full.
    if (e.kind() == kind::InOutError && !scene.target.empty())
        m = "Cannot write \"" + scene.target + "\": " + m;
    return m;
}

}  // namespace

Phrased phrase(const std::exception_ptr& failure, const Scene& scene) {
    try {
        // The pointer must hold an exception, as rethrowing a null one is undefined. The same goes
        // for the cause passed on below.
        std::rethrow_exception(failure);
    } catch (const OtherDatabaseFailed& e) {
        // The cause is phrased with the same scene, so a refused login inside it keeps its login
        // lines, and the kind shown is the cause's own.
        Phrased p = phrase(e.cause, scene);
        // Quoted, so that a difference of a blank or a letter case shows.
        p.message = "The window names the database \"" + e.named + "\", but the connection is to \"" + e.connected +
                    "\". Connecting to the first failed, nothing was exported: " + p.message;
        return p;
    } catch (const Error& e) {
        // Caught by reference: a copy would be cut down to Error, and the casts in sentence() and
        // message() would all fail.
        return {kindName(e.kind()), message(e, scene)};
    } catch (const std::exception& e) {
        return {"Exception", e.what()};
    } catch (...) {
        return {"Exception", "Unknown exception"};
    }
}

std::string sqlName(const std::string& name) {
    std::string upper = name;
    // Only a to z change; the bytes of other UTF-8 characters stay as they are.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The empty test guards front(). An empty name is thus not plain and comes out as a pair of
    // quotes, and 1a, starting with a digit, becomes "1A".
    bool plain = !upper.empty() && asciiLetter(upper.front());
    for (char c : upper)
        plain = plain && (asciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$');
    // Returned in its own letter case, since the server reads an unquoted name as upper case
    // anyway. Inside quotes case counts, so there the upper-case copy is used.
    if (plain)
        return name;
    std::string quoted = "\"";
    // A quote within a quoted name is written twice: a"b becomes "A""B".
    for (char c : upper)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// "(above)" points to the reason that read() put into Settings::problems, so those must be shown
// before this line.
std::string passwordUnusable(const Settings& settings) {
    return "Not connected: ISC_PASSWORD is not set, and the default_password of talviron.ini at " +
           shownFile(settings.file) + " cannot be used (above).";
}

}  // namespace talviron::settings
