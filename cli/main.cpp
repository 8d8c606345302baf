// talviron-export: the window's export without the window, for scripts and
// schedulers. Same connection settings, same statements, same file.

#include "cli/CommandLine.h"
#include "cli/ConsoleStreams.h"
#include "cli/Report.h"
#include "cli/StopSignals.h"
#include "db/Session.h"
#include "export/RosterExport.h"
#include "export/roster/FirstNumber.h"
#include "settings/Messages.h"
#include "settings/RecordFolder.h"
#include "settings/Route.h"
#include "settings/Settings.h"
#include "text/PathText.h"
#include "text/Typed.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace talviron;

namespace {

using cli::CommandLine, cli::Failed, cli::Ok, cli::Usage;

const char* const ExitCodes =
    "\nExit codes:\n"
    "  0    done: the file is written and in place (with --check: nothing found)\n"
    "  1    the export failed; the previous file is as it was\n"
    "  2    wrong arguments\n"
    "  3    findings with --check or --strict, or no pupils at all (no file written;\n"
    "       the previous file is as it was)\n"
    "  129  stopped by SIGHUP (Windows: the console was closed)\n"
    "  130  stopped by SIGINT, Ctrl-C (Windows: Ctrl-C or Ctrl-Break)\n"
    "  143  stopped by SIGTERM\n"
    "A stopped export leaves the previous file as it was.\n";

// The folder in full: a log must say where the file went, and from an
// administrator's console "the current folder" is C:\Windows\System32.
std::filesystem::path folderPath(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path given = pathtext::fromUtf8(folder);
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    if (error)
        return given;
#ifdef _WIN32
    // Windows makes it full as it resolves any name, "." and ".." included.
    return full;
#else
    // Only "." steps go: a ".." after a link leads elsewhere than its name.
    std::filesystem::path result;
    for (const auto& part : full)
        if (part != ".")
            result /= part;
    return result;
#endif
}

// The host as given, and the port apart from it. A colon in the host would
// make Firebird take the port for the start of the path and fail with a
// network error that names neither.
std::string checkServer(const std::string& host, const std::string& port, std::optional<int>& number) {
    const auto colons = std::count(host.begin(), host.end(), ':');
    const bool ipv6 = host.starts_with('[') || colons > 1;
    if (!ipv6 && colons > 0)
        return "--host \"" + host + "\": give the port with --port (or as host/port)";
    if (port.empty())
        return {};
    number = typed::wholeNumber(port);
    if (!number || *number < 1 || *number > 65535)
        return "--port \"" + port + "\" is not a port number";
    if (host.find('/') != std::string::npos)
        return "--host \"" + host + "\" names a port already; give it once";
    return {};
}

// Everything one run is asked to do, parsed and checked.
struct Request {
    // The options' part of the login: --user and --role only when given.
    settings::Supplied supplied;
    exporter::ExportInputs inputs;
    bool everyChange = false;  // --changes
};

// The help as it has always read, option by option; the usage line before
// it names the program as it was called.
const char* const Description =
    "Writes the pupils of one grade from the school database into <grade>students.json.\n"
    "The login comes from --user, else ISC_USER, else talviron.ini beside the program,\n"
    "else SYSDBA; the password from ISC_PASSWORD, else from talviron.ini.\n"
    "\n"
    "Every export checks the pupils for what would print wrong on a certificate: letters\n"
    "of two scripts in one word, a pupil listed twice, an empty surname or first name,\n"
    "blanks at either end or doubled, control characters, an unrecorded or unknown sex,\n"
    "class names that differ only in look-alike letters or blanks, pupils left out for a\n"
    "class without a name, no pupils at all, an empty or damaged series. Each finding goes to\n"
    "stderr, one a line (in Ukrainian); stdout tells the semester used, the classes and\n"
    "the file, and stderr ends with one line per kind of finding and its count.\n"
    "A plain export writes the file even with findings, but never one without pupils:\n"
    "then it writes nothing, keeps the previous file and exits 3.\n"
    "\n"
    "An export compares itself with the file it replaces (--check: with the file it would\n"
    "replace) and sums up on stderr, in one line, what changed since that a certificate\n"
    "shows: pupils added, removed, moved to another class, and changed (name or sex in\n"
    "the same class, or a registration number beyond the shift that pupils added or\n"
    "removed ahead bring), each pupil counted once; a new series; a new first number,\n"
    "numbering switched on or off, or numbers moved with none of these to tell why;\n"
    "renamed classes. Pupils are known by their ids in the database when the record the\n"
    "export keeps of each file it writes describes the file and comes from this\n"
    "database, else by names, and the summary says why. The comparison never alters the\n"
    "exit code.\n"
    "\n"
    "A server that stops answering is given up after read_timeout seconds of talviron.ini\n"
    "(connect_timeout for the first answer at connect, if it is the shorter).\n";

const char* const OptionsHelp =
    "Options:\n"
#ifdef _WIN32
    "  -?, -h, --help      Displays help on commandline options.\n"
#else
    "  -h, --help          Displays help on commandline options.\n"
#endif
    "  --help-all          Displays help including Qt specific options.\n"
    "  -v, --version       Displays version information.\n"
    "  --database <PATH>   Path of the database file on the server.\n"
    "  --host <HOST>       Firebird server (default 127.0.0.1).\n"
    "  --port <PORT>       Port of the Firebird server (default: the server's usual\n"
    "                      3050).\n"
    "  --user <USER>       Firebird login (default: ISC_USER, else user in\n"
    "                      talviron.ini, else SYSDBA).\n"
    "  --role <ROLE>       SQL role to connect with, whose grants add to the login's\n"
    "                      (default: ISC_ROLE, else role in talviron.ini, else none).\n"
    "  --grade <GRADE>     Grade to export (default 11).\n"
    "  --series <TEXT>     Series of the certificate supplement; --series \"\" for a\n"
    "                      school without one (no finding then).\n"
    "  --first-number <N>  Registration number of the first pupil; 0 for none.\n"
    "  --output-dir <DIR>  Folder for the file (default: the current one).\n"
    "  --check             Read and check the pupils, write no file; exit 3 on\n"
    "                      findings.\n"
    "  --strict            Write the file only when the check finds nothing;\n"
    "                      otherwise exit 3, the previous file untouched.\n"
    "  --changes           Every change since the previous file, one a line on\n"
    "                      stderr (5000 of each kind at most, then how many more),\n"
    "                      before the line that sums them up.\n";

struct Options {
    std::vector<std::string> arguments;
    CommandLine parser{{
#ifdef _WIN32
        {{"?", "h", "help"}},
#else
        {{"h", "help"}},
#endif
        {{"help-all"}},
        {{"v", "version"}},
        {{"database"}, true},
        {{"host"}, true},
        {{"port"}, true},
        {{"user"}, true},
        {{"role"}, true},
        {{"grade"}, true},
        {{"series"}, true},
        {{"first-number"}, true},
        {{"output-dir"}, true},
        {{"check"}},
        {{"strict"}},
        {{"changes"}},
    }};

    std::string helpText() const {
        return "Usage: " + (arguments.empty() ? std::string("talviron-export") : arguments.front()) + " [options]\n" +
               Description + "\n" + OptionsHelp;
    }

    int usage(const std::string& problem) const {
        if (!problem.empty())
            std::cerr << problem << "\n\n";
        std::cerr << helpText();
        return Usage;
    }
};

// The arguments into a request; an exit status instead when the run ends
// here (help, version, wrong arguments, a grade or number that cannot be).
std::variant<Request, int> parseArguments(Options& o) {
    // "/?" is how Windows asks any program for help.
    const std::vector<std::string>& arguments = o.arguments;
    const bool windowsHelp = arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), "/?") !=
                                                         arguments.end();
    CommandLine& p = o.parser;
    if (!windowsHelp && !p.parse(arguments))
        return o.usage(p.errorText());
    if (windowsHelp || p.isSet("help") || p.isSet("help-all")) {
        std::cout << o.helpText() << ExitCodes;
        return Ok;
    }
    if (p.isSet("version")) {
        std::cout << "talviron-export " << TALVIRON_VERSION << "\n";
        return Ok;
    }
    if (!p.positional().empty())
        return o.usage("Unexpected argument: " + p.positional().front());
    if (!p.isSet("database"))
        return o.usage("Missing --database.");
    if (p.value("database").empty())
        return o.usage("--database is empty: give the path of the database file on the server.");
    std::optional<int> port;
    if (const std::string problem = checkServer(p.value("host", "127.0.0.1"), p.value("port"), port);
        !problem.empty())
        return o.usage(problem);
    // Before anything is read or created: a number that is none, a grade
    // that would name another file than its own.
    std::int32_t firstNumber = 0;
    std::optional<exporter::Grade> grade;
    try {
        firstNumber = exporter::parseFirstNumber(p.value("first-number", "0"));
        grade = exporter::Grade::parse(p.value("grade", "11"));
    } catch (const Error&) {
        std::cerr << settings::phrase(std::current_exception()).message << "\n";
        return Failed;
    }

    const auto given = [&](std::string_view option) -> std::optional<std::string> {
        if (p.isSet(option))
            return p.value(option);
        return std::nullopt;
    };
    Request request{.supplied = {.host = p.value("host", "127.0.0.1"),
                                 .port = port,
                                 .path = p.value("database"),
                                 .user = given("user"),
                                 .role = given("role")},
                    .inputs = {.grade = *grade,
                               .firstNumber = firstNumber,
                               .seriya = p.value("series"),
                               .folder = folderPath(p.value("output-dir", ".")),
                               .mode = cli::writeMode(p.isSet("check"), p.isSet("strict")),
                               .recordFolder = settings::recordFolder()}};
    request.everyChange = p.isSet("changes");
    // Given, and empty on purpose: the school uses no series. Left out, an
    // empty series may be an oversight, and the check names it.
    request.inputs.noSeriesMeant = p.isSet("series") && request.inputs.seriya.empty();
    return request;
}

// The login, once talviron.ini beside the program and the environment have
// completed what the options left out; the file's mistakes go to stderr
// first. None when the run ends here: the password the file holds is not
// the one it shows, and no other was given.
std::optional<db::Login> login(const Request& request, const settings::Settings& shipped,
                               settings::Connection& route) {
    for (const std::string& problem : shipped.problems)
        std::cerr << problem << "\n";
    route = settings::connection(shipped, request.supplied, settings::Environment::ofProcess());
    if (route.passwordUnusable) {
        std::cerr << settings::passwordUnusable(shipped) << "\n";
        return std::nullopt;
    }
    return route.login;
}

// The close of the connection, begun once the roster is read so that the
// server's detach runs while the file is written and brought to disk.
// Whatever it meets (a silent or lost server, a stop), the file stands and
// so does the run's status: it is told after the report, as a warning.
class Closing {
public:
    explicit Closing(db::Session& session) : session_(session) {}
    ~Closing() { wait(); }
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;

    void begin() {
        done_ = std::async(std::launch::async, [this]() -> std::optional<std::string> {
            try {
                session_.close();
            } catch (...) {
                return settings::phrase(std::current_exception()).message;
            }
            return std::nullopt;
        });
    }
    // After the export has succeeded: the close ends here if it had not
    // begun, and what it met is said.
    void finish() {
        if (!done_.valid())
            begin();
        const std::optional<std::string> failure = wait();
        if (cli::stopToken().stop_requested())
            std::cerr << "Warning: stopped while closing the connection; the export was done.\n";
        else if (failure)
            std::cerr << "Warning: closing the connection failed after the export was done: " << *failure << "\n";
    }

private:
    std::optional<std::string> wait() { return done_.valid() ? done_.get() : std::nullopt; }

    db::Session& session_;
    std::future<std::optional<std::string>> done_;
};

// The export on a connected session, until the file is in place or the
// export failed or was stopped; then the report, then the close.
int exportAndReport(db::Session& session, const Request& request, const settings::Connection& route) {
    std::optional<exporter::ExportResult> result;
    // Waited for on every way out, before the session goes.
    Closing closing(session);
    try {
        cli::workStarts();
        exporter::RosterExport exportCommand(session);
        exporter::ExportHooks hooks;
        hooks.stop = cli::stopToken();
        hooks.readingDone = [&closing] { closing.begin(); };
        result = exportCommand.run(request.inputs, hooks);
    } catch (...) {
        if (const int stopped = cli::exitStatus()) {
            std::cerr << "Stopped; the previous file is as it was\n";
            return stopped;
        }
        const settings::Scene scene{.route = &route,
                                    .target = pathtext::toUtf8(request.inputs.target())};
        std::cerr << settings::phrase(std::current_exception(), scene).message << "\n";
        return Failed;
    }
    const int status = cli::report(*result, request.inputs.mode, std::cout, std::cerr, request.everyChange);
    std::cout.flush();
    closing.finish();
    return status;
}

// One heap for all threads, kept whole until the end. On Linux every page
// the program touches for the first time costs a fault (in a virtual
// machine, ten microseconds each), and a large roster takes thousands: by
// default each thread fills a heap of its own, and freed blocks go back to
// the system, so the check's findings and the comparison took fresh pages
// while the previous file's pages lay free. One heap reuses them. The
// threads allocate little beside each other, so sharing the heap's lock
// costs nothing that shows.
void oneHeapKeptWhole() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
    // Blocks up to 32 MiB (the most glibc takes) from the heap, not mapped
    // apart, and nothing trimmed from its top.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

// The last step: a console that is being closed (Windows) waits for it.
int finish(int status) {
    cli::stopSignalsDone();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    oneHeapKeptWhole();
    // Before anything else can start a thread.
    cli::installStopSignals();
    cli::outliveClosedOutput();
    cli::showUtf8InConsole();
#ifndef _WIN32
    // The user's locale, as the program has always taken it: the client
    // library turns a database path into the server's character set by it,
    // and in the C library's own "C" locale a Cyrillic path is refused.
    std::setlocale(LC_ALL, "");
#endif

    Options options;
    options.arguments = cli::arguments(argc, argv);
    auto parsed = parseArguments(options);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    Request& request = std::get<Request>(parsed);

    db::Session session(cli::stopToken());
    const settings::Settings shipped = settings::read(settings::besideProgram());
    settings::Connection route;
    try {
        const auto connectWith = login(request, shipped, route);
        if (!connectWith)
            return finish(Failed);
        session.open(*connectWith);
    } catch (const Error&) {
        std::cerr << settings::phrase(std::current_exception(), {.route = &route}).shown() << "\n";
        // An attach given up on goes on in the client library, whose
        // shutdown at exit would wait for it (minutes, for a server that
        // never answers). Nothing is open or created yet: end here.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(finish(Failed));
    }
    const int status = finish(exportAndReport(session, request, route));
    // All is said, and the connection closed or given up on. The client
    // library's own shutdown at exit would add a fixed sleep of 50 ms (its
    // threads' last chance to end) to every run and close nothing that
    // the system does not: the program ends here, as when an attach fails.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifndef __SANITIZE_ADDRESS__
    // (A sanitizer build returns: its leak check runs at exit.)
    std::_Exit(status);
#endif
    return status;
}
