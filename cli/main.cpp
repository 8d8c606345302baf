// talviron-export: the window's export without the window, for scripts and
// schedulers. Same connection settings, same statements, same file.

#include "cli/ConsoleStreams.h"
#include "cli/Report.h"
#include "cli/StopSignals.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Login.h"
#include "db/Query.h"
#include "export/GradeFileName.h"
#include "export/RosterExport.h"
#include "export/StopSwitch.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>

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

// Firebird's own convention first, then the password that ships with the
// program; never the command line, where every user of the machine sees it.
std::string password(const settings::Settings& shipped) {
    if (const char* env = std::getenv("ISC_PASSWORD"))
        return env;
    return text(shipped.defaultPassword);
}

int usage(const QCommandLineParser& parser, const QString& problem) {
    if (!problem.isEmpty())
        std::cerr << text(problem) << "\n\n";
    std::cerr << text(parser.helpText());
    return Usage;
}

std::filesystem::path folderPath(const QString& folder) {
#ifdef _WIN32
    return std::filesystem::path(folder.toStdWString());
#else
    return std::filesystem::path(text(folder));
#endif
}

// "host", "host/port" or, with --port, "host/port". A colon would make
// Firebird take the port for the start of the path and fail with a network
// error that names neither.
std::string serverName(const QString& host, const QString& port, QString& problem) {
    const bool ipv6 = host.startsWith('[') || host.count(':') > 1;
    if (!ipv6 && host.contains(':')) {
        problem = "--host \"" + host + "\": give the port with --port (or as host/port)";
        return {};
    }
    if (port.isEmpty())
        return text(host);
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535) {
        problem = "--port \"" + port + "\" is not a port number";
        return {};
    }
    if (host.contains('/')) {
        problem = "--host \"" + host + "\" names a port already; give it once";
        return {};
    }
    return text(host) + "/" + std::to_string(number);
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

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes the pupils of one grade from the school database into <grade>students.json.\n"
        "The password comes from ISC_PASSWORD, else from talviron.ini beside the program.\n"
        "\n"
        "Every export checks the pupils for what would print wrong on a certificate: letters\n"
        "of two scripts in one word, a pupil listed twice, an empty surname or first name,\n"
        "blanks at either end or doubled, control characters, an unrecorded or unknown sex,\n"
        "class names that differ only in look-alike letters or blanks, pupils left out for a\n"
        "class without a name, no pupils at all, an empty or damaged series. Each finding goes to\n"
        "stderr, one a line (in Ukrainian); stdout tells the semester used, the classes and\n"
        "the file, and stderr ends with one line per kind of finding and its count.\n"
        "A plain export writes the file even with findings, but never one without pupils:\n"
        "then it writes nothing, keeps the previous file and exits 3.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption database("database", "Path of the database file on the server.", "PATH");
    const QCommandLineOption host("host", "Firebird server (default 127.0.0.1).", "HOST", "127.0.0.1");
    const QCommandLineOption port("port", "Port of the Firebird server (default: the server's usual 3050).", "PORT");
    const QCommandLineOption user("user", "Firebird login (default SYSDBA).", "USER", "SYSDBA");
    const QCommandLineOption grade("grade", "Grade to export (default 11).", "GRADE", "11");
    const QCommandLineOption series("series", "Series of the certificate supplement.", "TEXT", "");
    const QCommandLineOption first("first-number", "Registration number of the first pupil; 0 for none.", "N", "0");
    const QCommandLineOption folder("output-dir", "Folder for the file (default: the current one).", "DIR", ".");
    const QCommandLineOption check("check", "Read and check the pupils, write no file; exit 3 on findings.");
    const QCommandLineOption strict(
        "strict", "Write the file only when the check finds nothing; otherwise exit 3, the previous file untouched.");
    parser.addOptions({database, host, port, user, grade, series, first, folder, check, strict});

    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser, parser.errorText());
    if (parser.isSet("help") || parser.isSet("help-all")) {
        std::cout << text(parser.helpText()) << ExitCodes;
        return Ok;
    }
    if (parser.isSet("version")) {
        std::cout << "talviron-export " << TALVIRON_VERSION << "\n";
        return Ok;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(parser, "Unexpected argument: " + parser.positionalArguments().first());
    if (!parser.isSet(database))
        return usage(parser, "Missing --database.");
    QString problem;
    const std::string server = serverName(parser.value(host), parser.value(port), problem);
    if (!problem.isEmpty())
        return usage(parser, problem);

    exporter::ExportInputs inputs;
    inputs.gradeText = text(parser.value(grade));
    inputs.firstNumberText = text(parser.value(first));
    inputs.seriya = text(parser.value(series));
    inputs.folder = folderPath(parser.value(folder));
    inputs.mode = cli::writeMode(parser.isSet(check), parser.isSet(strict));

    db::Connection connection;
    db::Transaction transaction;
    db::Query query("IBXq");
    transaction.setDefaultDatabase(&connection);

    try {
        const settings::Settings shipped = settings::read(settings::besideProgram());
        db::setLogin(connection, {.host = server,
                                  .path = text(parser.value(database)),
                                  .user = text(parser.value(user)),
                                  .password = password(shipped),
                                  .connectTimeout = shipped.connectTimeout});
        connection.open();
    } catch (const Error& e) {
        std::cerr << e.shown() << "\n";
        return Failed;
    }
    if (!connection.connected()) {
        std::cerr << "Not connected\n";
        return Failed;
    }

    exporter::StopSwitch stopSwitch;
    int status = Ok;
    try {
        cli::StopWatch watch(stopSwitch, connection);
        exporter::RosterExport exportCommand(connection, transaction, query);
        exporter::ExportHooks hooks;
        hooks.stopSwitch = &stopSwitch;
        const exporter::ExportResult result = exportCommand.run(inputs, hooks);
        connection.close();

        status = cli::report(result, inputs.mode, std::cout, std::cerr);
    } catch (const std::exception& e) {
        status = Failed;
        if (const int stopped = cli::exitStatus()) {
            std::cerr << "Stopped; the previous file is as it was\n";
            status = stopped;
        } else if (const auto* error = dynamic_cast<const Error*>(&e);
                   error != nullptr && error->kind() == kind::InOutError &&
                   std::string(e.what()).rfind("The grade \"", 0) != 0) {
            // The window names no path (there is one folder); a script's
            // log needs it.
            const auto target = inputs.folder / std::filesystem::path(
                                                    std::u8string(reinterpret_cast<const char8_t*>(
                                                        exporter::ExportFileName(inputs.gradeText).c_str())));
            std::cerr << "Cannot write \"" << target.string() << "\": " << e.what() << "\n";
        } else {
            std::cerr << e.what() << "\n";
        }
    }
    cli::stopSignalsDone();
    return status;
}
