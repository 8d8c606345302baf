#pragma once

#include <filesystem>

namespace talviron::settings {

// Where both programs keep, per export file, the record of who its pupils
// are: in the user's own application data (Windows: %LOCALAPPDATA%\TALVIRON\records;
// elsewhere: $XDG_DATA_HOME/TALVIRON/records, by default ~/.local/share/…),
// never beside the file a secretary uploads. Empty when there is no such
// place; the comparison then goes by names.
std::filesystem::path recordFolder();

}  // namespace talviron::settings
