// Prints one value of talviron.ini as the programs read it, for the scripts:
//
//     talviron-ini-value FILE SECTION KEY
//
// A missing file, section or key prints nothing, as the programs then see
// an empty text. A default_password the programs refuse, because the file
// shows it otherwise than it reads, is printed as it reads all the same.

#include "settings/IniFile.h"
#include "text/Notepad.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: talviron-ini-value FILE SECTION KEY\n", stderr);
        return 2;
    }
    std::error_code missing;
    if (!std::filesystem::exists(argv[1], missing))
        return 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in.is_open() || std::filesystem::is_directory(argv[1], missing)) {
        std::fprintf(stderr, "talviron-ini-value: %s: %s\n", argv[1],
                     in.is_open() ? "file to open is a directory" : std::strerror(errno));
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    using namespace talviron::settings;
    const IniFile ini = IniFile::parse(talviron::notepad::toUtf8(bytes));
    if (const IniValue* found = ini.find(argv[2], argv[3]))
        std::fwrite(found->value.data(), 1, found->value.size(), stdout);
    return 0;
}
