#pragma once

// The words the window and talviron-export show for a failure, made here
// once, from its facts, at the edge of the program (the window's worker
// and its guard, talviron-export's main): the seconds waited with the
// setting that set them, the login tried with where its password came
// from, the grant that is missing. No layer below says anything itself.

#include "failure/Failure.h"
#include "settings/Route.h"
#include "settings/Settings.h"

#include <exception>
#include <string>

namespace talviron::settings {

// A failure as a program shows it.
struct Phrased {
    std::string kind;     // "EIBInterBaseError", ...; "Exception" for one that is not the program's own
    std::string message;  // the words, a refused login's lines after them
    // "<kind>: <message>": the connect box, talviron-export's refused connect.
    std::string shown() const { return kind + ": " + message; }
};

// Where the failure met the program, as far as its words tell.
struct Scene {
    // The route the work connected by: a refused login names the login
    // tried and where its password came from.
    const Connection* route = nullptr;
    // The file written, in UTF-8: talviron-export puts it before a failure
    // to write it (a script's log needs it; the window writes into one
    // folder and names none).
    std::string target{};
};

// The one phrasing of a failure, whatever was thrown.
Phrased phrase(const std::exception_ptr& failure, const Scene& scene = {});

// talviron-export's refusal to connect when talviron.ini's password cannot
// be used and no other was given.
std::string passwordUnusable(const Settings& settings);

// A name as an SQL statement must spell it: a Firebird login or role name
// that is not a plain identifier (Cyrillic letters, blanks) in double
// quotes; the server takes the ASCII letters of a name sent in the attach
// as upper case, so they are shown so.
std::string sqlName(const std::string& name);

}  // namespace talviron::settings
