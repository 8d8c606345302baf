#include "db/TextCodec.h"

#include "db/Errors.h"

#include <cstdint>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace talviron::db {

namespace {

Error unsupportedCodePage(unsigned codePage) {
    return Error(kind::ConvertError, "unsupported code page " + std::to_string(codePage));
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

unsigned codePageOfCharset(int id) {
    const CharacterSet* set = characterSetById(id);
    return set ? set->codePage : 0u;
}

#ifdef _WIN32

namespace {

// Windows gives the bytes an ANSI code page leaves undefined a C1 control or
// a private-use character instead of failing; iconv, and so the Linux build,
// calls them undefined. Both must produce the same export.
bool isUndefinedInAnsiCodePage(wchar_t c, unsigned codePage) {
    const bool ansi = codePage == 874 || (codePage >= 1250 && codePage <= 1258);
    return ansi && ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF));
}

bool isSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string wideToUtf8(const std::wstring& wide) {
    const int wideLen = static_cast<int>(wide.size());
    const int outLen = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLen, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(outLen), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLen, out.data(), outLen, nullptr, nullptr);
    return out;
}

}  // namespace

std::string codePageToUtf8(std::string_view bytes, unsigned codePage) {
    if (bytes.empty())
        return {};
    const int inLen = static_cast<int>(bytes.size());
    int wideLen = MultiByteToWideChar(codePage, 0, bytes.data(), inLen, nullptr, 0);
    if (wideLen <= 0)
        throw unsupportedCodePage(codePage);
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), inLen, wide.data(), wideLen);
    for (wchar_t& c : wide)
        if (isUndefinedInAnsiCodePage(c, codePage))
            c = 0xFFFD;
    return wideToUtf8(wide);
}

std::string utf8ToCodePage(std::string_view utf8, unsigned codePage) {
    if (utf8.empty())
        return {};
    const int inLen = static_cast<int>(utf8.size());
    int wideLen = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, wide.data(), wideLen);
    // A character beyond U+FFFF is two UTF-16 units, and Windows would put a
    // '?' for each; one character, one '?', as on Linux.
    std::wstring chars;
    chars.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        if (isSurrogate(wide[i])) {
            if (wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
                ++i;
            chars += static_cast<wchar_t>(0xFFFD);
        } else {
            chars += wide[i];
        }
    }
    // Without WC_NO_BEST_FIT_CHARS Windows writes "u" for "ü" and the like,
    // which changes a name instead of marking what was lost.
    const int charsLen = static_cast<int>(chars.size());
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    int outLen = WideCharToMultiByte(codePage, flags, chars.data(), charsLen, nullptr, 0, "?", nullptr);
    if (outLen <= 0)
        throw unsupportedCodePage(codePage);
    std::string out(static_cast<size_t>(outLen), '\0');
    WideCharToMultiByte(codePage, flags, chars.data(), charsLen, out.data(), outLen, "?", nullptr);
    return out;
}

#else

namespace {

std::string iconvName(unsigned codePage) {
    switch (codePage) {
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: break;
    }
    if (codePage >= 28591 && codePage <= 28605)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

// One converter per direction and code page, opened on first use: an export
// converts a few fields per pupil, and iconv_open costs far more than a field.
struct ConverterCache {
    std::map<std::pair<unsigned, bool>, iconv_t> open;
    ~ConverterCache() {
        for (auto& entry : open)
            iconv_close(entry.second);
    }
};

iconv_t converter(unsigned codePage, bool toUtf8) {
    static ConverterCache converters;
    auto& cache = converters.open;
    auto key = std::make_pair(codePage, toUtf8);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    const std::string cp = iconvName(codePage);
    iconv_t cd = toUtf8 ? iconv_open("UTF-8", cp.c_str()) : iconv_open(cp.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw unsupportedCodePage(codePage);
    cache.emplace(key, cd);
    return cd;
}

size_t utf8SequenceLength(unsigned char c) {
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Runs iconv over the whole input; an input sequence it rejects is replaced by
// `replacement` and skipped (one byte, or one UTF-8 character).
std::string convert(iconv_t cd, std::string_view in, std::string_view replacement, bool inputIsUtf8) {
    std::string out;
    out.reserve(in.size() * 2 + 8);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[512];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unmappable or truncated sequence.
            size_t skip = inputIsUtf8 ? utf8SequenceLength(static_cast<unsigned char>(*src)) : 1;
            if (skip > srcLeft)
                skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
        }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return out;
}

}  // namespace

std::string codePageToUtf8(std::string_view bytes, unsigned codePage) {
    if (bytes.empty())
        return {};
    return convert(converter(codePage, true), bytes, "\xEF\xBF\xBD", false);
}

std::string utf8ToCodePage(std::string_view utf8, unsigned codePage) {
    if (utf8.empty())
        return {};
    return convert(converter(codePage, false), utf8, "?", true);
}

#endif

std::string columnTextToUtf8(std::string_view bytes, int charsetId) {
    const int id = charsetId & 0xFF;
    unsigned cp = codePageOfCharset(id);
    if (cp != 0)
        return codePageToUtf8(bytes, cp);
    // NONE, OCTETS, ASCII, UTF8, UNICODE_FSS and sets we have no converter for.
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return codePageToUtf8(bytes, 1251);
}

}  // namespace talviron::db
