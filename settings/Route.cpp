/*
 * Merges a program's own inputs, the environment and the settings into one Connection. User and
 * role take the first source that has a value, while timeouts and encryption come from the
 * settings alone. The password's source is recorded with it, so that a refusal can be worded
 * later. A bad wire_crypt throws before anything is merged.
 */
#include "settings/Route.h"

#include <cstdlib>

namespace talviron::settings {

namespace {

std::optional<std::string> variable(const char* name) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
        return std::string(value);
    return std::nullopt;
}

}  // namespace

Environment Environment::ofProcess() {
    return {.user = variable("ISC_USER"), .password = variable("ISC_PASSWORD"), .role = variable("ISC_ROLE")};
}

Connection connection(const Settings& settings, const Supplied& supplied, const Environment& environment) {
    if (!settings.badWireCrypt.empty())
        throw BadWireCrypt(settings.badWireCrypt);
    Connection c;
    c.settingsFile = settings.file;
    c.settingsState = settings.state;
    c.settingsPasswordRefused = settings.passwordRefused;
    c.passwordField = supplied.password.has_value();
    c.passwordTyped = supplied.passwordTyped;
    db::Login& login = c.login;
    login.host = supplied.host;
    login.port = supplied.port;
    login.path = supplied.path;
    // Presence decides, not content: a supplied empty user still wins over ISC_USER and
    // talviron.ini.
    login.user = supplied.user.value_or(environment.user.value_or(settings.user));
    login.role = supplied.role.value_or(environment.role.value_or(settings.role));
    login.connectTimeout = settings.connectTimeout;
    login.readTimeout = settings.readTimeout;
    login.wireCrypt = settings.wireCrypt;
    // An empty supplied password ends the search too, leaving Nowhere.
    if (supplied.password) {
        login.password = *supplied.password;
        // Without a default_password the field cannot have been filled from the file, so its text
        // counts as Typed even with passwordTyped unset.
        c.passwordFrom = login.password.empty()    ? PasswordFrom::Nowhere
                         : supplied.passwordTyped || settings.defaultPassword.empty() ? PasswordFrom::Typed
                                                                                        : PasswordFrom::Field;
    } else if (environment.password) {
        login.password = *environment.password;
        c.passwordFrom = PasswordFrom::Environment;
    } else if (!settings.defaultPassword.empty()) {
        login.password = settings.defaultPassword;
        c.passwordFrom = PasswordFrom::Settings;
    } else {
        c.passwordUnusable = settings.passwordRefused;
    }
    return c;
}

}  // namespace talviron::settings
