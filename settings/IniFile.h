#pragma once

// talviron.ini's text, read once by the rules of Qt's INI format, in which
// the file has always been read and written: sections in [brackets],
// key=value lines, ";" comments, values in double quotes that keep blanks,
// ";" and "," and may run over lines, backslash escapes, an unquoted ","
// that makes a list, and values starting with "@" that the format takes for
// typed values. Letter case does not count in section and key names, as on
// Windows, where the file is edited.
//
// Both programs take talviron.ini from here alone (Settings.cpp), and the
// scripts through talviron-ini-value (tools/ini-value.cpp).

#include <string>
#include <string_view>
#include <vector>

namespace talviron::settings {

struct IniValue {
    // What the format reads, in UTF-8: one text, or a list joined with ","
    // again.
    std::string value;
    // The text after "=" to the end of the key's own line, as the file shows
    // it there: the value as read may run on over the lines after it (an open
    // double quote), and those may hold anything, a password among them.
    std::string line;
};

class IniFile {
public:
    // `text` is the whole file, already decoded into UTF-8 (text/Notepad.h).
    static IniFile parse(std::string_view text);

    // The last value of section/key, or nothing.
    const IniValue* find(std::string_view section, std::string_view key) const;

    // Neither a key nor a line the format cannot read: comments, blank
    // lines and sections only.
    bool holdsNothing() const { return entries_.empty() && strayLines_.empty(); }

    // The lines, numbered from 1, that are neither [section], key=value
    // nor a ; comment: the format ignores them. A line inside a value that
    // runs over lines is not one.
    const std::vector<int>& strayLines() const { return strayLines_; }

private:
    struct Entry {
        std::string section;
        std::string key;
        IniValue value;
    };
    std::vector<Entry> entries_;
    std::vector<int> strayLines_;
};

}  // namespace talviron::settings
