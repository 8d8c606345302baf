#pragma once

// Names of files and folders as the rest of the program spells text: UTF-8.
// A plain std::string would be taken as the ANSI code page on Windows and
// mangle Cyrillic names.

#include <filesystem>
#include <string>

namespace talviron::pathtext {

std::filesystem::path fromUtf8(const std::string& text);

// And back, for messages: the name as UTF-8 whatever the system's encoding.
std::string toUtf8(const std::filesystem::path& path);

}  // namespace talviron::pathtext
