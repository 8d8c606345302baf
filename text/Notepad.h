#pragma once

// The text of a file as Notepad saves it, for the files a school edits by
// hand (talviron.ini).

#include <string>
#include <string_view>

namespace talviron::notepad {

// The bytes in UTF-8: UTF-8 with or without a byte-order mark, UTF-16 with
// one (Notepad's "Unicode"), or else, when the bytes are not UTF-8, the ANSI
// code page (Windows-1251 on a Ukrainian Windows; Linux has none, and takes
// Windows-1251 for it, as such a file comes from a Ukrainian school's PC).
std::string toUtf8(std::string_view bytes);

}  // namespace talviron::notepad
