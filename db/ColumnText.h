#pragma once

#include "db/CharacterSets.h"
#include "text/CodePage.h"

#include <string>
#include <string_view>

namespace talviron::db {

// The Windows code page of a Firebird character set id, or 0 when there is none.
unsigned codePageOfCharset(int charsetId);

// The text of a column as the server sent it, in the column's character set,
// turned into UTF-8. Columns without a real character set (NONE, OCTETS) keep
// their bytes when those are already UTF-8; otherwise they are taken for
// Windows-1251, the text of school databases that declare no character set,
// and decoded as such, so nothing that is not valid
// UTF-8 ever leaves the database layer. EConvertError for a code page the
// system cannot convert.
std::string columnTextToUtf8(std::string_view bytes, int charsetId);

// Text for the server in a character set's code page (text/CodePage.h),
// unchanged for a set without one. EConvertError for a code page the system
// cannot convert.
std::string utf8ToCharset(std::string_view utf8, int charsetId);

// Whether a column of this character set is read as it is stored and turned
// into UTF-8 here (ColumnDecoder), giving the bytes the server's own
// conversion to UTF8 gives; NONE and OCTETS keep their rules above. The
// server converts a whole roster faster than it sends it, but it is the
// program's time all the same: only for the character sets a school's
// database holds is it spent here. A query asks the server for UTF8 for
// every other one.
bool decodedHere(int charsetId);

// The same conversion, appended to out; a single-byte code page goes
// through the table of codepage::Decoder.
class ColumnDecoder {
public:
    // What a byte the code page leaves undefined becomes: U+FFFD as
    // everywhere in the program, or, for a column read as stored, U+0000,
    // which is what the server's conversion to UTF8 makes of it, so that a
    // file is the same whichever of the two decoded the column.
    enum class Undefined { Replaced, AsServer };
    explicit ColumnDecoder(int charsetId = charset::None, Undefined undefined = Undefined::Replaced);
    void append(std::string& out, std::string_view bytes) const {
        if (table_.byTable())
            table_.append(out, bytes);
        else
            appendText(out, bytes);
    }

private:
    void appendText(std::string& out, std::string_view bytes) const;
    int charsetId_;
    unsigned codePage_;
    codepage::Decoder table_;
};

}  // namespace talviron::db
