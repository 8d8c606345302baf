// talviron-export's command line read as Qt's QCommandLineParser, which read
// it before, reads it: the same options, values, arguments and errors for
// each command line below.

#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table from which both parsers are set up, so neither can know an option the other
// lacks. The first name is also the one used to ask for results, so it must not be missing.
struct OptionDef {
    std::vector<std::string_view> names;
    bool takesValue;
};

// The single-letter d and x sit beside the long "database" so that clusters can be told apart: Qt
// reads "-xdfile" as x plus d with the value "file", and "-database" as d with the value
// "atabase", not as the long option.
const std::vector<OptionDef> OptionDefs = {
    {{"h", "help"}, false}, {{"v", "version"}, false}, {{"database"}, true}, {{"host"}, true},
    {{"port"}, true},       {{"check"}, false},        {{"d"}, true},        {{"x"}, false},
};

// Passes the length along, since a string_view need not end in a null. Decoding as UTF-8 keeps the
// Cyrillic line below intact on its way through Qt.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// What either parser made of one command line, in words.
std::string seenByQt(const std::vector<std::string>& words) {
    QCommandLineParser parser;
    for (const OptionDef& def : OptionDefs) {
        QStringList names;
        for (const auto name : def.names)
            names << q(name);
        // A value name, here "V", is what makes a QCommandLineOption take a value; without one it
        // is a flag.
        parser.addOption(def.takesValue ? QCommandLineOption(names, "d", "V") : QCommandLineOption(names, "d"));
    }
    QStringList arguments;
    for (const std::string& word : words)
        arguments << q(word);
    // parse() reports an error and returns, where process() would print it and end the test
    // program.
    std::string seen = parser.parse(arguments) ? "ok" : "error";
    seen += " [" + parser.errorText().toStdString() + "]";
    // For "--database=x --database y" this gives "h=unset v=unset database=set:x|y host=unset:"
    // and so on; asking by the first name also finds an option given by its alias.
    for (const OptionDef& def : OptionDefs) {
        const QString name = q(def.names.front());
        seen += " " + name.toStdString() + (parser.isSet(name) ? "=set" : "=unset");
        if (def.takesValue)
            seen += ":" + parser.values(name).join('|').toStdString();
    }
    seen += " positional:" + parser.positionalArguments().join('|').toStdString();
    return seen;
}

// Must build the same text as seenByQt, down to spaces and order, because the test compares the
// two strings whole.
std::string seenByOurs(const std::vector<std::string>& words) {
    std::vector<talviron::cli::Option> options;
    for (const OptionDef& def : OptionDefs)
        options.push_back({def.names, def.takesValue});
    talviron::cli::CommandLine parser(options);
    std::string seen = parser.parse(words) ? "ok" : "error";
    seen += " [" + parser.errorText() + "]";
    for (const OptionDef& def : OptionDefs) {
        const std::string_view name = def.names.front();
        seen += " " + std::string(name) + (parser.isSet(name) ? "=set" : "=unset");
        if (def.takesValue) {
            // The program reads the last, but every one given is compared.
            std::string values;
            for (const std::string& value : parser.values(name))
                values += (values.empty() ? "" : "|") + value;
            seen += ":" + values;
        }
    }
    std::string positional;
    for (const std::string& word : parser.positional())
        positional += (positional.empty() ? "" : "|") + word;
    return seen + " positional:" + positional;
}

}  // namespace

TEST(CommandLine, ReadsAsQtsParser) {
    int argc = 1;
    char name[] = "command_line_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // No results are listed here: whatever Qt answers is the expectation, for failing lines too.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--help"},
        {"-h"},
        {"-hv"},
        {"--database", "x", "--host", "h", "--port", "3050"},
        {"--database=x", "--database", "y"},
        {"--database="},
        {"--database"},
        {"--database", "x", "--host"},
        {"--check=1"},
        {"--check="},
        {"-v=3"},
        {"-database"},
        {"-dfile"},
        {"-d=file"},
        {"-d", "file"},
        {"-xd", "file"},
        {"-xdfile"},
        {"-d"},
        {"-xq"},
        {"-x=3"},
        {"--pasword", "y"},
        {"--foo", "--bar"},
        {"--foo=1", "--check=2"},
        {"--check=2", "--foo"},
        {"--database", "x", "extra", "more"},
        {"--database", "x", "--", "--check", "-h"},
        {"-", "--check"},
        {"--=x"},
        {"--database", "--check"},
        {"--database", "Школа №1/база.fdb", "--host", "сервер"},
        {"-?"},
        {"/?"},
    };
    for (std::vector<std::string> line : lines) {
        // Qt skips the first argument as the program's name, so without this the first real word
        // would go unread.
        line.insert(line.begin(), "talviron-export");
        std::string shown;
        for (const std::string& word : line)
            shown += "'" + word + "' ";
        // EXPECT lets the remaining lines run after a mismatch.
        EXPECT_EQ(seenByOurs(line), seenByQt(line)) << shown;
    }
}
