#pragma once

// talviron.ini, the settings of one installation, read the same way by the
// window and by talviron-export. The connection itself (host, login, path) is
// typed in or given on the command line at every run; only what differs from
// school to school lives here.
//
// A new setting is a member below with its default, one row in the table of
// keys in Settings.cpp (which also says how its value is checked), a
// commented line in talviron.ini when it ships with a value, and a row in
// tests/settings; a setting of the connection then goes into the login in
// Route.cpp, the one place both programs take it from.

#include "db/Login.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talviron::settings {

// Without a connect timeout a server that accepts and stays silent holds the
// program for minutes.
inline constexpr int DefaultConnectTimeout = 15;
// A school's roster comes in well under a second once the server answers;
// a minute of silence means the network or the server is gone.
inline constexpr int DefaultReadTimeout = 60;
// A wait of more than a day is a typing mistake, not a plan; 0 already
// means "for ever" for read_timeout.
inline constexpr int LongestTimeout = 24 * 60 * 60;

enum class FileState {
    NoneAsked,   // no file was named (tests)
    Read,        // read, whatever mistakes its keys hold
    Missing,     // no such file
    Unreadable,  // there, but could not be read (a folder, no permission, locked)
    Empty,       // read, but holds no key at all
};

// The login both programs use when none is given: Firebird's administrator,
// which a school should replace with a login that may only read (reader.sql).
inline constexpr const char* DefaultUser = "SYSDBA";

// Every text below is UTF-8; the window turns them into its own at its edge.
struct Settings {
    std::filesystem::path file;  // where talviron.ini was looked for; empty: nowhere
    FileState state = FileState::NoneAsked;

    // [connection] default_password; empty when missing or refused.
    std::string defaultPassword;
    // default_password is there, but the settings format would read it as
    // something else than what the file shows (an unquoted ", a backslash
    // before a letter): it is not used, and a problem says which rule.
    bool passwordRefused = false;
    // [connection] user: the login the window's field starts with and
    // talviron-export uses without --user; DefaultUser when missing or empty.
    std::string user = DefaultUser;
    // [connection] role: the SQL role the login connects with, whose rights
    // add to its own; empty: none.
    std::string role;
    // [connection] connect_timeout: seconds to wait for the server at connect;
    // 0 leaves it to the client library.
    int connectTimeout = DefaultConnectTimeout;
    // [connection] read_timeout: seconds without a word from the server,
    // at connect or during an export, before giving up; 0: wait for ever.
    int readTimeout = DefaultReadTimeout;
    // [connection] wire_crypt: enabled (the default: encrypted when the
    // server offers it), required or disabled, in any letter case.
    db::WireCrypt wireCrypt = db::WireCrypt::Enabled;
    std::string wireCryptText;  // wire_crypt as written
    // The value as written when it is none of those; both programs then
    // refuse to connect rather than guess whether encryption was meant.
    std::string badWireCrypt;
    std::string phone;  // [contacts] phone; empty: the window keeps its designed text
    std::string email;  // [contacts] email

    // Each mistake of the file, one line each for a person: a missing,
    // unreadable or empty file with where it was looked for; a key with the
    // rule it breaks or the value used instead. Never anything of the
    // password's value.
    std::vector<std::string> problems;
};

// talviron.ini beside the executable: installed with it, so every copy of the
// program finds its own school's settings without a registry or a home folder.
std::filesystem::path besideProgram();

// An empty path gives the defaults without a word. Otherwise every value
// that cannot be used gives its default and a line in `problems`. The file
// may be in any encoding Notepad saves (text/Notepad.h).
Settings read(const std::filesystem::path& file);

}  // namespace talviron::settings
