#include "db/ColumnText.h"

#include "failure/Failure.h"
#include "text/Utf8.h"

namespace talviron::db {

namespace {

// A failure of the code pages is the database layer's EConvertError, with
// the code pages' own message.
template <class Convert>
auto converted(Convert convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const codepage::Unsupported& e) {
        throw Error(kind::ConvertError, e.what());
    }
}

}  // namespace

unsigned codePageOfCharset(int id) {
    const CharacterSet* set = characterSetById(id);
    return set ? set->codePage : 0u;
}

std::string columnTextToUtf8(std::string_view bytes, int charsetId) {
    const int id = charsetId & 0xFF;
    unsigned cp = codePageOfCharset(id);
    // NONE, OCTETS, ASCII, UTF8, UNICODE_FSS and sets we have no converter for.
    if (cp == 0 && utf8::isValid(bytes))
        return std::string(bytes);
    if (cp == 0)
        cp = 1251;
    return converted([&] { return codepage::toUtf8(bytes, cp); });
}

std::string utf8ToCharset(std::string_view utf8, int charsetId) {
    const unsigned cp = codePageOfCharset(charsetId & 0xFF);
    if (cp == 0)
        return std::string(utf8);
    return converted([&] { return codepage::fromUtf8(utf8, cp); });
}

bool decodedHere(int charsetId) {
    switch (charsetId & 0xFF) {
    case charset::None:
    case charset::Octets:
    case charset::Utf8:
    case charset::Win1251:
        return true;
    default:
        return false;
    }
}

ColumnDecoder::ColumnDecoder(int charsetId, Undefined undefined)
    : charsetId_(charsetId & 0xFF),
      codePage_(codePageOfCharset(charsetId_)),
      table_(converted([&] {
          return codepage::Decoder(codePage_, undefined == Undefined::AsServer ? codepage::Decoder::Undefined::Nul
                                                                              : codepage::Decoder::Undefined::Replaced);
      })) {}

void ColumnDecoder::appendText(std::string& out, std::string_view bytes) const {
    // UTF8 columns, and those without a character set that hold UTF-8.
    if (codePage_ == 0 && utf8::isValid(bytes))
        out += bytes;
    else
        out += columnTextToUtf8(bytes, charsetId_);
}

}  // namespace talviron::db
