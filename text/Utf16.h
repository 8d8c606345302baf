#pragma once

// UTF-16, as Windows hands the program its command line and as Notepad saves
// "Unicode" text, to and from the UTF-8 every other part reads and writes.

#include <string>
#include <string_view>

namespace talviron::utf16 {

// Each unpaired surrogate becomes one U+FFFD.
std::string toUtf8(std::u16string_view text);

// Each maximal subpart that is no character (text/Utf8.h) becomes one U+FFFD.
std::u16string fromUtf8(std::string_view text);

// The bytes of a UTF-16 text in the given byte order, turned into UTF-8. A
// last odd byte is no character and is dropped.
std::string bytesToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace talviron::utf16
