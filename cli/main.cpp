// talviron-export: the window's export without the window, for scripts and
// schedulers. Same connection settings, same statements, same file.

#include "cli/ConsoleStreams.h"
#include "cli/Report.h"
#include "cli/StopSignals.h"
#include "db/Errors.h"
#include "db/Session.h"
#include "export/file/FileBackend.h"
#include "export/RosterExport.h"
#include "settings/Messages.h"
#include "settings/RecordFolder.h"
#include "settings/Route.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <variant>

using namespace talviron;

namespace {

using cli::Failed, cli::Ok, cli::Usage;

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

std::string text(const QString& s) {
    return s.toStdString();
}

// The folder in full: a log must say where the file went, and from an
// administrator's console "the current folder" is C:\Windows\System32.
std::filesystem::path folderPath(const QString& folder) {
    std::error_code error;
#ifdef _WIN32
    // Windows makes it full as it resolves any name, "." and ".." included.
    const std::filesystem::path given(folder.toStdWString());
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    return error ? given : full;
#else
    // Only "." steps go: a ".." after a link leads elsewhere than its name.
    const std::filesystem::path given(text(folder));
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    if (error)
        return given;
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
QString checkServer(const QString& host, const QString& port, std::optional<int>& number) {
    const bool ipv6 = host.startsWith('[') || host.count(':') > 1;
    if (!ipv6 && host.contains(':'))
        return "--host \"" + host + "\": give the port with --port (or as host/port)";
    if (port.isEmpty())
        return {};
    bool ok = false;
    number = port.toInt(&ok);
    if (!ok || *number < 1 || *number > 65535)
        return "--port \"" + port + "\" is not a port number";
    if (host.contains('/'))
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

struct Options {
    QCommandLineParser parser;
    QCommandLineOption database{"database", "Path of the database file on the server.", "PATH"};
    QCommandLineOption host{"host", "Firebird server (default 127.0.0.1).", "HOST", "127.0.0.1"};
    QCommandLineOption port{"port", "Port of the Firebird server (default: the server's usual 3050).", "PORT"};
    QCommandLineOption user{"user", "Firebird login (default: ISC_USER, else user in talviron.ini, else SYSDBA).",
                            "USER"};
    QCommandLineOption role{"role",
                            "SQL role to connect with, whose grants add to the login's (default: ISC_ROLE, else "
                            "role in talviron.ini, else none).",
                            "ROLE"};
    QCommandLineOption grade{"grade", "Grade to export (default 11).", "GRADE", "11"};
    QCommandLineOption series{"series",
                              "Series of the certificate supplement; --series \"\" for a school without one (no "
                              "finding then).",
                              "TEXT", ""};
    QCommandLineOption first{"first-number", "Registration number of the first pupil; 0 for none.", "N", "0"};
    QCommandLineOption folder{"output-dir", "Folder for the file (default: the current one).", "DIR", "."};
    QCommandLineOption check{"check", "Read and check the pupils, write no file; exit 3 on findings."};
    QCommandLineOption strict{
        "strict", "Write the file only when the check finds nothing; otherwise exit 3, the previous file untouched."};
    QCommandLineOption changes{"changes", "Every change since the previous file, one a line on stderr (5000 of each "
                                          "kind at most, then how many more), before the line that sums them up."};

    Options() {
        parser.setApplicationDescription(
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
            "(connect_timeout for the first answer at connect, if it is the shorter).");
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({database, host, port, user, role, grade, series, first, folder, check, strict, changes});
    }

    int usage(const QString& problem) const {
        if (!problem.isEmpty())
            std::cerr << text(problem) << "\n\n";
        std::cerr << text(parser.helpText());
        return Usage;
    }
};

// The arguments into a request; an exit status instead when the run ends
// here (help, version, wrong arguments, a grade or number that cannot be).
std::variant<Request, int> parseArguments(Options& o) {
    // "/?" is how Windows asks any program for help.
    const QStringList arguments = QCoreApplication::arguments();
    const bool windowsHelp = arguments.size() > 1 && arguments.sliced(1).contains(QStringLiteral("/?"));
    if (!windowsHelp && !o.parser.parse(arguments))
        return o.usage(o.parser.errorText());
    if (windowsHelp || o.parser.isSet("help") || o.parser.isSet("help-all")) {
        std::cout << text(o.parser.helpText()) << ExitCodes;
        return Ok;
    }
    if (o.parser.isSet("version")) {
        std::cout << "talviron-export " << TALVIRON_VERSION << "\n";
        return Ok;
    }
    if (!o.parser.positionalArguments().isEmpty())
        return o.usage("Unexpected argument: " + o.parser.positionalArguments().first());
    if (!o.parser.isSet(o.database))
        return o.usage("Missing --database.");
    if (o.parser.value(o.database).isEmpty())
        return o.usage("--database is empty: give the path of the database file on the server.");
    std::optional<int> port;
    if (const QString problem = checkServer(o.parser.value(o.host), o.parser.value(o.port), port);
        !problem.isEmpty())
        return o.usage(problem);
    // Before anything is read or created: a number that is none, a grade
    // that would name another file than its own.
    std::int32_t firstNumber = 0;
    std::optional<exporter::Grade> grade;
    try {
        firstNumber = settings::firstNumber(text(o.parser.value(o.first)));
        grade = exporter::Grade::parse(text(o.parser.value(o.grade)));
    } catch (const Error& e) {
        std::cerr << e.what() << "\n";
        return Failed;
    }

    const auto given = [&](const QCommandLineOption& option) -> std::optional<std::string> {
        if (o.parser.isSet(option))
            return text(o.parser.value(option));
        return std::nullopt;
    };
    Request request{.supplied = {.host = text(o.parser.value(o.host)),
                                 .port = port,
                                 .path = text(o.parser.value(o.database)),
                                 .user = given(o.user),
                                 .role = given(o.role)},
                    .inputs = {.grade = *grade,
                               .firstNumber = firstNumber,
                               .seriya = text(o.parser.value(o.series)),
                               .folder = folderPath(o.parser.value(o.folder)),
                               .mode = cli::writeMode(o.parser.isSet(o.check), o.parser.isSet(o.strict)),
                               .recordFolder = settings::recordFolder()}};
    request.everyChange = o.parser.isSet(o.changes);
    // Given, and empty on purpose: the school uses no series. Left out, an
    // empty series may be an oversight, and the check names it.
    request.inputs.noSeriesMeant = o.parser.isSet(o.series) && request.inputs.seriya.empty();
    return request;
}

// The login, once talviron.ini beside the program and the environment have
// completed what the options left out; the file's mistakes go to stderr
// first. None when the run ends here: the password the file holds is not
// the one it shows, and no other was given.
std::optional<db::Login> login(const Request& request, const settings::Settings& shipped,
                               settings::Connection& route) {
    for (const QString& problem : shipped.problems)
        std::cerr << text(problem) << "\n";
    route = settings::connection(shipped, request.supplied, settings::Environment::ofProcess());
    if (route.passwordUnusable) {
        std::cerr << settings::passwordUnusable(shipped) << "\n";
        return std::nullopt;
    }
    return route.login;
}

// After the export has succeeded: whatever the close meets (a silent or
// lost server, a stop), the file stands and so does the run's status.
void closeAfterExport(db::Session& session) {
    std::optional<std::string> failure;
    try {
        session.close();
    } catch (const Error& error) {
        failure = settings::explained(error).what();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (cli::stopToken().stop_requested())
        std::cerr << "Warning: stopped while closing the connection; the export was done.\n";
    else if (failure)
        std::cerr << "Warning: closing the connection failed after the export was done: " << *failure << "\n";
}

// The export on a connected session, until the file is in place or the
// export failed or was stopped; then the report, then the close.
int exportAndReport(db::Session& session, const Request& request) {
    std::optional<exporter::ExportResult> result;
    try {
        cli::workStarts();
        exporter::RosterExport exportCommand(session);
        exporter::ExportHooks hooks;
        hooks.stop = cli::stopToken();
        result = exportCommand.run(request.inputs, hooks);
    } catch (const std::exception& e) {
        if (const int stopped = cli::exitStatus()) {
            std::cerr << "Stopped; the previous file is as it was\n";
            return stopped;
        }
        if (const auto* error = dynamic_cast<const Error*>(&e); error != nullptr && error->kind() == kind::InOutError) {
            // The window names no path (there is one folder); a script's
            // log needs it.
            std::cerr << "Cannot write \"" << exporter::backend::utf8FromPath(request.inputs.target()) << "\": " << e.what()
                      << "\n";
        } else if (const auto* error = dynamic_cast<const Error*>(&e)) {
            std::cerr << settings::explained(*error).what() << "\n";
        } else {
            std::cerr << e.what() << "\n";
        }
        return Failed;
    }
    const int status = cli::report(*result, request.inputs.mode, std::cout, std::cerr, request.everyChange);
    std::cout.flush();
    closeAfterExport(session);
    return status;
}

// The last step: a console that is being closed (Windows) waits for it.
int finish(int status) {
    cli::stopSignalsDone();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else can start a thread.
    cli::installStopSignals();
    cli::outliveClosedOutput();
    cli::showUtf8InConsole();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("talviron-export");
    QCoreApplication::setApplicationVersion(TALVIRON_VERSION);

    Options options;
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
    } catch (const Error& e) {
        std::cerr << settings::explained(e).shown() << "\n";
        if (e.outcome() == Outcome::RefusedLogin)
            std::cerr << settings::refusedLogin(e.facts(), shipped, request.supplied, route) << "\n";
        // An attach given up on goes on in the client library, whose
        // shutdown at exit would wait for it (minutes, for a server that
        // never answers). Nothing is open or created yet: end here.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(finish(Failed));
    }
    return finish(exportAndReport(session, request));
}
