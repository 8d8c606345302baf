#pragma once

// The words the window and talviron-export use for a failure whose cure is
// a setting of talviron.ini: the database layer says what happened, these
// say which setting decides it.

#include "db/Errors.h"

namespace talviron::settings {

// The same error, its message naming the setting where one decides it;
// any other error as it is.
Error explained(const Error& error);

// The refusal to connect with a wire_crypt value that is none of the three.
Error badWireCrypt(const std::string& value);

}  // namespace talviron::settings
