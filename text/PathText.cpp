/*
 * Converts between UTF-8 strings and paths by way of char8_t strings, which std::filesystem takes
 * and gives as UTF-8 on every system.
 */
#include "text/PathText.h"

namespace talviron::pathtext {

std::filesystem::path fromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace talviron::pathtext
