#include "text/Notepad.h"

#include "text/CodePage.h"
#include "text/Utf16.h"
#include "text/Utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace talviron::notepad {

namespace {

std::string fromAnsi(std::string_view bytes) {
#ifdef _WIN32
    // The system's ANSI code page, the one Notepad saved the file in.
    const unsigned codePage = GetACP();
#else
    // Linux has no ANSI code page: its 8-bit encoding is UTF-8, which these
    // bytes are not. A file that is not UTF-8 comes from a Windows PC of a
    // Ukrainian school, whose ANSI code page is Windows-1251.
    const unsigned codePage = 1251;
#endif
    try {
        return codepage::toUtf8(bytes, codePage);
    } catch (const std::exception&) {
        return utf8::replaceInvalid(bytes);
    }
}

}  // namespace

std::string toUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        std::string text = utf16::bytesToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        // A second mark goes as well, as in the decoder the file was once
        // read with.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        return text;
    }
    if (!utf8::isValid(bytes))
        return fromAnsi(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return std::string(bytes);
}

}  // namespace talviron::notepad
