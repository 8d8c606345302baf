#pragma once

// talviron-export's command line, read by the rules it has always been read
// by (those of Qt's QCommandLineParser, which the scripts of schools were
// written against): "--name value" or "--name=value"; single-letter names
// after one dash, several in one word ("-hv"); "--" makes every word after
// it an argument; a word that is not an option is an argument. Every error
// is kept, and the message is that of the last one, or else the unknown
// names together.

#include <string>
#include <string_view>
#include <vector>

namespace talviron::cli {

struct Option {
    std::vector<std::string_view> names;  // one letter: "-h"; more: "--help"
    bool takesValue = false;
};

class CommandLine {
public:
    explicit CommandLine(std::vector<Option> options) : options_(std::move(options)), values_(options_.size()) {}

    // `arguments` starts with the program's name. False on any error.
    bool parse(const std::vector<std::string>& arguments);

    // "Unknown option 'x'.", "Missing value after '--grade'." and the like.
    std::string errorText() const;

    // Whether the option that has this among its names was given.
    bool isSet(std::string_view name) const;
    // The value it was given last, or `fallback`.
    std::string value(std::string_view name, std::string_view fallback = {}) const;
    // Every value it was given, in order.
    const std::vector<std::string>& values(std::string_view name) const;

    const std::vector<std::string>& positional() const { return positional_; }

private:
    // The option of that name, or -1.
    int find(std::string_view name) const;
    bool takeValue(int option, std::string_view argument, std::size_t& next,
                   const std::vector<std::string>& arguments);

    std::vector<Option> options_;
    std::vector<std::vector<std::string>> values_;
    std::vector<bool> given_ = std::vector<bool>(options_.size());
    std::vector<std::string> unknown_;
    std::vector<std::string> positional_;
    std::string error_;
};

// The program's arguments in UTF-8. On Windows they come from the command
// line as the system keeps it, in UTF-16, so that a Cyrillic path arrives
// whole whatever the ANSI code page; elsewhere they are argv's bytes.
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace talviron::cli
