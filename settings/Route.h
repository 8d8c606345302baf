#pragma once

// The one route from what a program is given to the login it connects
// with: talviron.ini (read), Firebird's environment variables and the
// program's own inputs (the window's fields, talviron-export's options).
// The window and talviron-export supply their parts; which source wins,
// the timeouts, the wire encryption and the role are decided here alone.
//
// A new connection setting: a member and a key in Settings (Settings.h and
// the table of keys in Settings.cpp), then one line in connection() below
// that puts it into the Login; a program that can also be given it
// directly adds a member to Supplied.

#include "db/Login.h"
#include "failure/Failure.h"
#include "settings/Settings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace talviron::settings {

// Firebird's own environment variables, which its tools (isql, gbak) read
// too. Set but empty counts as not set, as in most tools that read them.
struct Environment {
    std::optional<std::string> user{};      // ISC_USER
    std::optional<std::string> password{};  // ISC_PASSWORD
    std::optional<std::string> role{};      // ISC_ROLE

    // talviron-export's: those of its process. The window reads none: its
    // fields show what it connects with.
    static Environment ofProcess();
};

// Where the password that was sent came from; the password itself is never
// kept apart from the login.
enum class PasswordFrom {
    Environment,  // ISC_PASSWORD
    Settings,     // default_password of talviron.ini, taken directly
    Typed,        // the window's password field, typed into
    Field,        // the window's password field as talviron.ini filled it
    Nowhere,      // none: an empty field, or nothing anywhere
};

// What a program supplies of its own. Whatever is left empty comes from the
// environment, then from talviron.ini.
struct Supplied {
    std::string host{};
    std::optional<int> port{};
    std::string path{};
    std::optional<std::string> user{};      // --user; the window's login field
    std::optional<std::string> role{};      // --role
    std::optional<std::string> password{};  // the window's password field; never a command line
    bool passwordTyped = false;           // the field's text was typed, not filled from talviron.ini
};

// The route a piece of work connects by: the login, and where its parts
// came from. Work carries it, so that a refusal comes back worded from it
// (settings/Messages.h) without asking anything again.
struct Connection {
    db::Login login;
    PasswordFrom passwordFrom = PasswordFrom::Nowhere;
    // No password went anywhere because talviron.ini's cannot be used as it
    // is written: the program says so instead of connecting.
    bool passwordUnusable = false;
    // Where a password could have come from: talviron.ini as it was read,
    // and the window's password field (a program without one has none).
    std::filesystem::path settingsFile{};
    FileState settingsState = FileState::NoneAsked;
    bool settingsPasswordRefused = false;
    bool passwordField = false;
    bool passwordTyped = false;  // the field's text was typed, not filled from talviron.ini
};

// wire_crypt= in talviron.ini is none of enabled, required and disabled:
// nothing may be sent to a server then.
class BadWireCrypt : public Error {
public:
    explicit BadWireCrypt(std::string value) : Error(kind::ClientError, {}), value(std::move(value)) {}
    std::string value;  // as written
};

// The login in the order both programs follow: what the program supplies,
// then the environment, then talviron.ini, then SYSDBA (the login) or none
// (the role, the password). Throws BadWireCrypt for a wire_crypt that is
// no setting.
Connection connection(const Settings& settings, const Supplied& supplied, const Environment& environment = {});

}  // namespace talviron::settings
