#include "settings/Messages.h"

#include <string>

namespace talviron::settings {

namespace {

std::string seconds(int n) {
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

// The database layer's sentence, found in the message (which a caller may
// have put in a sentence of its own) and said again with the setting.
std::string reworded(const std::string& message, const std::string& said, const std::string& instead) {
    const auto at = message.find(said);
    if (at == std::string::npos)
        return message;
    return message.substr(0, at) + instead + message.substr(at + said.size());
}

}  // namespace

Error explained(const Error& error) {
    const std::string message = error.what();
    const std::string limit = seconds(error.seconds());
    std::string told;
    switch (error.outcome()) {
    case Outcome::SilentServer:
        told = reworded(message, "nothing came from it for " + limit + ".",
                        "nothing came from it for " + limit + " (read_timeout in talviron.ini).");
        break;
    case Outcome::NoAnswerAtConnect:
        told = reworded(message, "did not answer within " + limit + ".",
                        "did not answer within " + limit + " (connect_timeout in talviron.ini).");
        break;
    case Outcome::EncryptionRefused:
        told = reworded(message, "an encrypted connection is required; nothing was read.",
                        "wire_crypt=required in talviron.ini asks for an encrypted one; nothing was read. A "
                        "Firebird 2.5 server cannot encrypt: there, set wire_crypt=enabled.");
        break;
    default:
        return error;
    }
    return Error(error.kind(), told, error.iscCode(), error.outcome(), error.seconds());
}

Error badWireCrypt(const std::string& value) {
    return Error(kind::ClientError, "wire_crypt=" + value +
                                        " in talviron.ini is not a setting: it must be enabled, required or disabled. "
                                        "Nothing was sent to the server.");
}

}  // namespace talviron::settings
