#include "settings/Settings.h"

#include "settings/IniFile.h"
#include "text/CodePage.h"
#include "text/Typed.h"
#include "text/Utf16.h"
#include "text/Utf8.h"

#include <optional>
#include <system_error>
#include <variant>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace talviron::settings {

namespace {

// How the value of one key is read and checked. A new kind of value (a
// choice among words, say) is one more struct here and one more case in
// applyKey.
struct Text {
    std::string Settings::*member;
};
// A password: used only when the file shows it as the settings format reads
// it, and never shown.
struct Secret {
    std::string Settings::*member;
    bool Settings::*refused;
};
// Whole seconds, 0 to LongestTimeout.
struct Seconds {
    int Settings::*member;
    int fallback;
};

struct Key {
    const char* name;  // "section/key"
    std::variant<Text, Secret, Seconds> rule;
};

const Key Keys[] = {
    {"connection/user", Text{&Settings::user}},
    {"connection/role", Text{&Settings::role}},
    {"connection/default_password", Secret{&Settings::defaultPassword, &Settings::passwordRefused}},
    {"connection/connect_timeout", Seconds{&Settings::connectTimeout, DefaultConnectTimeout}},
    {"connection/read_timeout", Seconds{&Settings::readTimeout, DefaultReadTimeout}},
    {"connection/wire_crypt", Text{&Settings::wireCryptText}},
    {"contacts/phone", Text{&Settings::phone}},
    {"contacts/email", Text{&Settings::email}},
};

// What a value of talviron.ini reads as for a person who follows the rules
// at the top of the file: blanks around it do not count, nor does a comment
// after a blank and ";"; a value wholly in double quotes is what lies
// between them; "\\" stands for one backslash and "\"" for a double quote.
// Anything else stands for itself. `rule` names the first rule the text
// breaks, or stays empty.
struct Written {
    std::string value;
    std::string rule;
};
Written asWritten(std::string_view raw);

const std::string Goes = "the program goes on without a default password and with the usual timeouts";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The settings format trims blanks and tabs only, not every Unicode space.
std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool hasControl(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

void applyKey(const Key& key, const IniFile& ini, Settings& out) {
    const std::string_view name = key.name;
    const std::size_t slash = name.find('/');
    const IniValue* found = ini.find(name.substr(0, slash), name.substr(slash + 1));
    if (!found)
        return;
    const std::string& value = found->value;
    const std::string shownKey(name.substr(slash + 1));
    // What the file's own line shows, for the messages: the value as read
    // may run on over the lines after it (an open double quote), and those
    // may hold the password.
    const std::string asShown(trimmedBlanks(found->line));
    std::visit(
        [&](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, Text>) {
                // A one-line text; one that runs over lines shows what
                // follows it in the file.
                if (hasControl(value)) {
                    out.problems.push_back("talviron.ini: " + shownKey +
                                           " is not used: it runs over more than one line (a double quote without "
                                           "its pair?).");
                    return;
                }
                out.*rule.member = value;
            } else if constexpr (std::is_same_v<Rule, Secret>) {
                const Written written = asWritten(found->line);
                if (written.rule.empty() && written.value == value) {
                    out.*rule.member = value;
                    return;
                }
                out.*rule.refused = true;
                out.problems.push_back("talviron.ini: " + shownKey + " is not used, because " +
                                       (written.rule.empty() ? "it would be read as another text than it shows "
                                                               "(blanks beside a comma, a leading @): put the whole "
                                                               "value in double quotes"
                                                             : written.rule) +
                                       ".");
            } else {
                const std::optional<int> seconds = typed::wholeNumber(value);
                if (seconds && *seconds >= 0 && *seconds <= LongestTimeout) {
                    out.*rule.member = *seconds;
                    return;
                }
                const std::string fallback = std::to_string(rule.fallback);
                out.problems.push_back(seconds ? "talviron.ini: " + shownKey + "=" + asShown + " is out of range (0 to " +
                                                     std::to_string(LongestTimeout) + " seconds); " + fallback +
                                                     " is used."
                                               : "talviron.ini: " + shownKey + "=" + asShown +
                                                     " is not a whole number of seconds; " + fallback + " is used.");
            }
        },
        key.rule);
}

void fromIni(const IniFile& ini, Settings& out) {
    for (const Key& key : Keys)
        applyKey(key, ini, out);
    if (out.user = typed::trimmed(out.user); out.user.empty())
        out.user = DefaultUser;
    out.role = typed::trimmed(out.role);
    const std::string_view wire = typed::trimmed(out.wireCryptText);
    if (typed::equalIgnoringCase(wire, "required"))
        out.wireCrypt = db::WireCrypt::Required;
    else if (typed::equalIgnoringCase(wire, "disabled"))
        out.wireCrypt = db::WireCrypt::Disabled;
    else if (!wire.empty() && !typed::equalIgnoringCase(wire, "enabled"))
        out.badWireCrypt = wire;
    // Line numbers only, as such a line may be a password typed without its
    // key.
    if (!ini.strayLines().empty()) {
        std::string numbers;
        for (const int n : ini.strayLines())
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
        out.problems.push_back("talviron.ini: line " + numbers +
                               " is neither [section], key=value nor a ; comment; it is ignored.");
    }
}

std::string decodeAnsi(std::string_view bytes) {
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

Written asWritten(std::string_view raw) {
    Written w;
    const auto breaks = [&w](const char* rule) {
        if (w.rule.empty())
            w.rule = rule;
    };
    const char* const quoteRule =
        "a double quote stands inside the value: put the whole value in double quotes and write each \" in it as \\\"";
    const char* const backslashRule =
        "a backslash stands before another character than \\ or \": the settings format would read \\b, \\t, \\n "
        "and the like as control characters and drop other such pairs; inside double quotes write each \\ as \\\\";
    // Byte by byte: every character the rules name is ASCII, and the bytes
    // of any other stay together as they are.
    const std::string_view text = trimmedBlanks(raw);
    std::size_t i = 0;
    // One character of the value, with the two escapes a person writes.
    const auto take = [&] {
        const char c = text[i++];
        if (c != '\\') {
            w.value += c;
            return;
        }
        if (i < text.size() && (text[i] == '\\' || text[i] == '"')) {
            w.value += text[i++];
            return;
        }
        breaks(backslashRule);
        w.value += c;
    };
    if (text.starts_with('"')) {
        i = 1;
        while (i < text.size() && text[i] != '"')
            take();
        if (i == text.size()) {
            breaks("a double quote opens the value but none closes it: end the value with \"");
            return w;
        }
        const std::string_view after = trimmedBlanks(text.substr(i + 1));
        if (!after.empty() && !after.starts_with(';'))
            breaks(quoteRule);
        return w;
    }
    while (i < text.size()) {
        if (text[i] == '"')
            breaks(quoteRule);
        if (text[i] == ';') {
            if (i > 0 && isBlank(text[i - 1]))
                break;  // a comment after the value
            breaks("a ; stands inside the value, where the settings format ends it: put the whole value in double "
                   "quotes");
        }
        take();
    }
    w.value = trimmedBlanks(w.value);
    return w;
}

}  // namespace

std::string decodeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        std::string text = utf16::bytesToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        // A second mark goes as well, as in the decoder the file was once
        // read with.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        return text;
    }
    if (!utf8::isValid(bytes))
        return decodeAnsi(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return std::string(bytes);
}

namespace {

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// The whole file, or why it could not be read.
std::optional<std::string> readFile(const std::filesystem::path& file, std::string& bytes) {
    std::error_code error;
    // In the words the file has always been refused with.
    if (std::filesystem::is_directory(file, error))
        return "file to open is a directory";
#ifdef _WIN32
    const HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD code = ERROR_SUCCESS;
    if (in == INVALID_HANDLE_VALUE) {
        code = GetLastError();
    } else {
        char buffer[16384];
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        if (got != 0)
            code = GetLastError();
        CloseHandle(in);
    }
    if (code == ERROR_SUCCESS)
        return std::nullopt;
    // The system's own sentence, in the language of its messages.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length))
                                     : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
#else
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::strerror(errno);
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(in, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            bytes.append(buffer, std::size_t(got));
    const int code = errno;
    ::close(in);
    if (got < 0)
        return std::strerror(code);
    return std::nullopt;
#endif
}

}  // namespace

std::filesystem::path besideProgram() {
    std::filesystem::path program;
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    program = name;
#else
    // The program itself, its links followed: the folder it was installed
    // into, not where a link to it lies.
    std::error_code error;
    program = std::filesystem::canonical("/proc/self/exe", error);
#endif
    return program.parent_path() / "talviron.ini";
}

Settings read(const std::filesystem::path& file) {
    Settings result;
    if (file.empty())
        return result;
    result.file = file;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(file, error);
    const std::string shown = utf8Of((error ? file : full).lexically_normal().make_preferred());
    if (!std::filesystem::exists(file, error) && !error) {
        result.state = FileState::Missing;
        result.problems.push_back("No talviron.ini at " + shown + ": " + Goes + ".");
        return result;
    }
    std::string bytes;
    if (const auto failure = readFile(file, bytes)) {
        result.state = FileState::Unreadable;
        result.problems.push_back("talviron.ini at " + shown + " cannot be read (" + *failure + "): " + Goes + ".");
        return result;
    }
    const std::string decoded = decodeText(bytes);
    const IniFile ini = IniFile::parse(decoded);
    if (ini.holdsNothing()) {
        result.state = FileState::Empty;
        result.problems.push_back("talviron.ini at " + shown + " is empty" +
                                  (typed::trimmed(decoded).empty() ? "" : " (comments and sections only)") + ": " +
                                  Goes + ".");
        return result;
    }
    result.state = FileState::Read;
    fromIni(ini, result);
    return result;
}

}  // namespace talviron::settings
