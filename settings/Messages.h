#pragma once

// The words the window and talviron-export use for a failure whose cure is
// a setting of talviron.ini or a login: the database layer reports what
// happened with its facts (the seconds waited, the login tried), these say
// which setting decides it and where the login came from.

#include "failure/Failure.h"
#include "settings/Route.h"
#include "settings/Settings.h"

#include <string>

namespace talviron::settings {

// The same error, its sentence naming the setting where one decides it;
// any other error as it is.
Error explained(const Error& error);

// The refusal to connect with a wire_crypt value that is none of the three.
Error badWireCrypt(const std::string& value);

// The lines that follow a refused login's message: the login tried, where
// its password came from (never the password), and where the guide tells
// how to make a login for TALVIRON.
std::string refusedLogin(const Facts& facts, const Settings& settings, const Supplied& supplied,
                         const Connection& connection);

// talviron-export's refusal to connect when talviron.ini's password cannot
// be used and no other was given.
std::string passwordUnusable(const Settings& settings);

}  // namespace talviron::settings
