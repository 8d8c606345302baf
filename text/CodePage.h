#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace talviron::codepage {

// A code page the system has no converter for. The message names it:
// "unsupported code page 4242".
class Unsupported : public std::runtime_error {
public:
    explicit Unsupported(unsigned codePage);
    unsigned codePage() const noexcept { return codePage_; }

private:
    unsigned codePage_;
};

// Converts bytes of a Windows code page (1251, 1252, 866, 28591, 20866, ...) to
// UTF-8. Bytes the code page does not define become U+FFFD. Throws
// Unsupported for a code page the system cannot convert.
std::string toUtf8(std::string_view bytes, unsigned codePage);

// Converts UTF-8 to a Windows code page; characters it cannot hold, and each
// maximal subpart of bytes that are no character (text/Utf8.h), become '?'.
std::string fromUtf8(std::string_view utf8, unsigned codePage);

// toUtf8 appended to out. A single-byte code page goes through a table made
// once per code page, so a row of a big roster costs no call into the
// system's converter and, once out has room, no allocation.
class Decoder {
public:
    // What a byte the code page leaves undefined becomes: U+FFFD as
    // everywhere in the program, or U+0000, which is what Firebird's
    // conversion to UTF8 makes of it (Windows-1251 0x98).
    enum class Undefined { Replaced, Nul };
    explicit Decoder(unsigned codePage, Undefined undefined = Undefined::Replaced);
    // Whether the bytes go through the table; if not, append converts text
    // by text (a code page of several bytes a character, or one whose
    // converter joins letters with the marks that follow them).
    bool byTable() const noexcept { return table_ != nullptr; }
    void append(std::string& out, std::string_view bytes) const;

private:
    struct ByteTable;
    unsigned codePage_;
    const ByteTable* table_ = nullptr;
};

}  // namespace talviron::codepage
