#include "text/CodePage.h"

#include "text/Utf8.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace talviron::codepage {

Unsupported::Unsupported(unsigned codePage)
    : std::runtime_error("unsupported code page " + std::to_string(codePage)), codePage_(codePage) {}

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

std::string toUtf8(std::string_view bytes, unsigned codePage) {
    if (bytes.empty())
        return {};
    const int inLen = static_cast<int>(bytes.size());
    int wideLen = MultiByteToWideChar(codePage, 0, bytes.data(), inLen, nullptr, 0);
    if (wideLen <= 0)
        throw Unsupported(codePage);
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), inLen, wide.data(), wideLen);
    for (wchar_t& c : wide)
        if (isUndefinedInAnsiCodePage(c, codePage))
            c = 0xFFFD;
    return wideToUtf8(wide);
}

std::string fromUtf8(std::string_view text, unsigned codePage) {
    if (text.empty())
        return {};
    // Windows' own rule for bytes that are no character is not quite the
    // one of the rest of the program: those are replaced first.
    std::string replaced;
    if (!utf8::isValid(text)) {
        replaced = utf8::replaceInvalid(text);
        text = replaced;
    }
    const int inLen = static_cast<int>(text.size());
    int wideLen = MultiByteToWideChar(CP_UTF8, 0, text.data(), inLen, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), inLen, wide.data(), wideLen);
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
        throw Unsupported(codePage);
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
        throw Unsupported(codePage);
    cache.emplace(key, cd);
    return cd;
}

// Runs iconv over the whole input; an input sequence it rejects is replaced by
// `replacement` and skipped (one byte, or one UTF-8 character, which is
// always whole: fromUtf8 replaces what is not first).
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
            const size_t skip = inputIsUtf8 ? utf8::next(std::string_view(src, srcLeft)).length : 1;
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

std::string toUtf8(std::string_view bytes, unsigned codePage) {
    if (bytes.empty())
        return {};
    return convert(converter(codePage, true), bytes, "\xEF\xBF\xBD", false);
}

std::string fromUtf8(std::string_view text, unsigned codePage) {
    if (text.empty())
        return {};
    // Bytes that are no character take the form they have everywhere else
    // (U+FFFD, one per maximal subpart), which no code page holds: one '?'.
    if (!utf8::isValid(text))
        return convert(converter(codePage, false), utf8::replaceInvalid(text), "?", true);
    return convert(converter(codePage, false), text, "?", true);
}

#endif

struct Decoder::ByteTable {
    // UTF-8 of each byte value, at most three bytes (every single-byte code
    // page maps into the Basic Multilingual Plane), and its length.
    char utf8[256][3];
    unsigned char length[256];
};

namespace {

// Code pages whose converter is not a plain byte-by-byte mapping: the system
// converters compose Hebrew and Vietnamese base letters with the combining
// marks that follow them, so a table would split what they join.
bool convertsByteByByte(unsigned codePage) {
    return codePage != 1255 && codePage != 1258;
}

}  // namespace

Decoder::Decoder(unsigned codePage, Undefined undefined) : codePage_(codePage) {
    const unsigned cp = codePage_;
    if (cp == 0 || !convertsByteByByte(cp))
        return;
    static std::mutex lock;
    static std::map<std::pair<unsigned, Undefined>, std::unique_ptr<ByteTable>> tables;
    const std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<ByteTable>& table = tables[{cp, undefined}];
    if (!table) {
        // Built from the system converter itself, one byte at a time, so the
        // table says exactly what a whole-text conversion would.
        auto made = std::make_unique<ByteTable>();
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            std::string utf8 = toUtf8(std::string_view(&byte, 1), cp);
            if (utf8.empty() || utf8.size() > sizeof made->utf8[b])
                return;  // not a single-byte code page after all: convert text by text
            if (undefined == Undefined::Nul && utf8 == "\xEF\xBF\xBD")
                utf8.assign(1, '\0');
            std::memcpy(made->utf8[b], utf8.data(), utf8.size());
            made->length[b] = static_cast<unsigned char>(utf8.size());
        }
        table = std::move(made);
    }
    table_ = table.get();
}

void Decoder::append(std::string& out, std::string_view bytes) const {
    if (table_ == nullptr) {
        out += toUtf8(bytes, codePage_);
        return;
    }
    const auto decode = [this](std::string_view from, char* to) {
        for (char c : from) {
            const auto b = static_cast<unsigned char>(c);
            const unsigned n = table_->length[b];
            to[0] = table_->utf8[b][0];
            to[1] = table_->utf8[b][1];
            to[2] = table_->utf8[b][2];
            to += n;
        }
        return to;
    };
    // A name or a class key, nearly always: decoded on the stack and
    // appended, which spares filling room in `out` that is then cut off.
    constexpr size_t Short = 256;
    if (bytes.size() <= Short) {
        char decoded[Short * sizeof table_->utf8[0]];
        out.append(decoded, static_cast<size_t>(decode(bytes, decoded) - decoded));
        return;
    }
    const size_t start = out.size();
    out.resize(start + bytes.size() * sizeof table_->utf8[0]);
    out.resize(static_cast<size_t>(decode(bytes, out.data() + start) - out.data()));
}

}  // namespace talviron::codepage
