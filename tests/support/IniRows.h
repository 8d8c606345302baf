#pragma once

// talviron.ini texts whose password both programs must read the same way:
// the settings reader's tests and the window's tests each run them.

namespace talviron::testing {

struct IniPasswordRow {
    const char* tag;
    const char* file;  // a file name for the row
    const char* iniText;
    const char* password;
};

inline constexpr IniPasswordRow iniPasswordRows[] = {
    {"quoted password keeps ; , blanks and backslash", "quoted.ini", "[connection]\ndefault_password=\" a;b,c\\\\d \"\n",
     " a;b,c\\d "},
    {"unquoted comma still one password", "comma.ini", "[connection]\ndefault_password=pa,ss\n", "pa,ss"},
};

}  // namespace talviron::testing
