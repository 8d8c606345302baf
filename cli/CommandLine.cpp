/*
 * Turns the program's words into options, values and positional arguments, and answers queries
 * about them. arguments() supplies the words as UTF-8 on Windows and unchanged elsewhere; parse()
 * must run before the queries mean anything. given_ and values_ are indexed by an option's
 * position in options_, which find() yields, so the three must stay the same length. A failed
 * parse() leaves its reason for errorText().
 */
#include "cli/CommandLine.h"

#ifdef _WIN32
#include "text/Utf16.h"

#include <windows.h>

#include <shellapi.h>
#endif

namespace talviron::cli {

// Spellings are compared without their dashes, so a one-letter name matches after "--" as well as
// after "-". The first option listing the name wins.
int CommandLine::find(std::string_view name) const {
    for (std::size_t i = 0; i < options_.size(); ++i)
        for (const std::string_view known : options_[i].names)
            if (known == name)
                return int(i);
    return -1;
}

// `next` is parse()'s own loop index: advancing it here keeps the consumed word from being read
// again as an argument.
bool CommandLine::takeValue(int option, std::string_view argument, std::size_t& next,
                            const std::vector<std::string>& arguments) {
    const std::size_t assign = argument.find('=');
    if (options_[std::size_t(option)].takesValue) {
        if (assign != std::string_view::npos) {
            values_[std::size_t(option)].emplace_back(argument.substr(assign + 1));
            return true;
        }
        if (++next >= arguments.size()) {
            error_ = "Missing value after '" + std::string(argument) + "'.";
            return false;
        }
        // The next word is taken whatever it looks like, so a value may itself begin with a dash.
        values_[std::size_t(option)].push_back(arguments[next]);
        return true;
    }
    if (assign != std::string_view::npos) {
        error_ = "Unexpected value after '" + std::string(argument.substr(0, assign)) + "'.";
        return false;
    }
    return true;
}

// Parsing goes on after a failure, so that every unknown option can be named in one message. Word
// 0, the program's name, is skipped.
bool CommandLine::parse(const std::vector<std::string>& arguments) {
    bool ok = true;
    bool onlyPositional = false;
    const auto found = [&](std::string_view name) {
        const int option = find(name);
        if (option < 0)
            unknown_.emplace_back(name);
        else
            given_[std::size_t(option)] = true;
        return option;
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (onlyPositional) {
            positional_.emplace_back(argument);
        } else if (argument.starts_with("--")) {
            // A bare "--" makes every later word positional, even one that starts with a dash.
            if (argument.size() == 2) {
                onlyPositional = true;
                continue;
            }
            // For "--out=a" the "=" is at 5, so 3 characters are kept: "out". Without "=", npos -
            // 2 is still huge and substr stops at the end of the word.
            const std::string_view name = argument.substr(2, argument.find('=') - 2);
            const int option = found(name);
            if (option < 0 || !takeValue(option, argument, i, arguments))
                ok = false;
        } else if (argument.starts_with('-') && argument.size() > 1) {
            // Single letters, each an option; one that takes a value takes
            // the rest of the word, after an "=" if there is one, or else
            // the next word.
            int last = -1;
            bool valueTaken = false;
            for (std::size_t pos = 1; pos < argument.size(); ++pos) {
                last = found(argument.substr(pos, 1));
                if (last < 0) {
                    ok = false;
                    continue;
                }
                const bool more = pos + 1 < argument.size();
                if (options_[std::size_t(last)].takesValue) {
                    if (more) {
                        // With o taking a value, "-ofile" and "-o=file" both store "file"; "-o="
                        // stores an empty value.
                        values_[std::size_t(last)].emplace_back(
                            argument.substr(argument[pos + 1] == '=' ? pos + 2 : pos + 1));
                        valueTaken = true;
                    }
                    break;
                }
                // Leaves "-v=1" to takeValue() below, which rejects the value of a plain switch;
                // otherwise "=" and "1" would be looked up as letters.
                if (more && argument[pos + 1] == '=')
                    break;
            }
            if (!valueTaken && last >= 0 && !takeValue(last, argument, i, arguments))
                ok = false;
        } else {
            positional_.emplace_back(argument);
        }
    }
    return ok;
}

std::string CommandLine::errorText() const {
    // A value error takes precedence over unknown options; when several occurred, the latest is
    // kept.
    if (!error_.empty())
        return error_;
    if (unknown_.size() == 1)
        return "Unknown option '" + unknown_.front() + "'.";
    if (unknown_.empty())
        return {};
    std::string names;
    for (const std::string& name : unknown_)
        names += (names.empty() ? "" : ", ") + name;
    return "Unknown options: " + names + ".";
}

bool CommandLine::isSet(std::string_view name) const {
    const int option = find(name);
    return option >= 0 && given_[std::size_t(option)];
}

const std::vector<std::string>& CommandLine::values(std::string_view name) const {
    // Static, so the reference returned for an unknown name stays valid after the call.
    static const std::vector<std::string> none;
    const int option = find(name);
    return option < 0 ? none : values_[std::size_t(option)];
}

// The last occurrence wins: "--out=a --out=b" gives "b". An explicit empty value is returned as it
// is, not replaced by the fallback.
std::string CommandLine::value(std::string_view name, std::string_view fallback) const {
    const std::vector<std::string>& given = values(name);
    return given.empty() ? std::string(fallback) : given.back();
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> words;
#ifdef _WIN32
    // argv holds the ANSI code page's idea of each word: "?" for every
    // letter it lacks.
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            words.push_back(utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]))));
        // The array and its strings are one allocation, so a single LocalFree releases both. If
        // the split fails, the list stays empty, which parse() accepts.
        LocalFree(wide);
    }
#else
    words.assign(argv, argv + argc);
#endif
    return words;
}

}  // namespace talviron::cli
