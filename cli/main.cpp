// talviron-export: the window's export without the window, for scripts and
// schedulers. Same connection settings, same statements, same file.

#include <Connection.h>
#include <Errors.h>
#include <Query.h>
#include <RosterExport.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace talviron;

namespace {

enum Exit { Ok = 0, Failed = 1, Usage = 2, Findings = 3 };

std::string text(const QString& s) {
    return s.toStdString();
}

// Firebird's own convention first, then the password that ships with the
// program; never the command line, where every user of the machine sees it.
std::string password() {
    if (const char* env = std::getenv("ISC_PASSWORD"))
        return env;
    const QString ini = QDir(QCoreApplication::applicationDirPath()).filePath("talviron.ini");
    QSettings settings(ini, QSettings::IniFormat);
    return text(settings.value("connection/default_password").toString());
}

int usage(const QCommandLineParser& parser, const QString& problem) {
    if (!problem.isEmpty())
        std::cerr << text(problem) << "\n\n";
    std::cerr << text(parser.helpText());
    return Usage;
}

}  // namespace

int main(int argc, char** argv) {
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
        "class without a name, no pupils at all, an empty series. Each finding goes to\n"
        "stderr, one a line (in Ukrainian); stdout tells the semester used, the classes and\n"
        "the file. A plain export writes the file even with findings.\n"
        "\n"
        "Exit status: 0 done (with --check: nothing found); 1 the export failed;\n"
        "2 wrong usage; 3 findings with --check or --strict (no file written).");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption database("database", "Path of the database file on the server.", "PATH");
    const QCommandLineOption host("host", "Firebird server (default 127.0.0.1).", "HOST", "127.0.0.1");
    const QCommandLineOption user("user", "Firebird login (default SYSDBA).", "USER", "SYSDBA");
    const QCommandLineOption grade("grade", "Grade to export (default 11).", "GRADE", "11");
    const QCommandLineOption series("series", "Series of the certificate supplement.", "TEXT", "");
    const QCommandLineOption first("first-number", "Registration number of the first pupil; 0 for none.", "N", "0");
    const QCommandLineOption folder("output-dir", "Folder for the file (default: the current one).", "DIR", ".");
    const QCommandLineOption check("check", "Read and check the pupils, write no file; exit 3 on findings.");
    const QCommandLineOption strict(
        "strict", "Write the file only when the check finds nothing; otherwise exit 3, the previous file untouched.");
    parser.addOptions({database, host, user, grade, series, first, folder, check, strict});

    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser, parser.errorText());
    if (parser.isSet("help")) {
        std::cout << text(parser.helpText());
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

    db::Connection connection;
    db::Transaction transaction;
    db::Query query("IBXq");
    transaction.setDefaultDatabase(&connection);

    try {
        connection.clearParams();
        connection.addParam("user_name=" + text(parser.value(user)));
        connection.addParam("password=" + password());
        connection.addParam(db::ConnectionCharsetParam);
        connection.setDatabaseName(text(parser.value(host)) + ":" + text(parser.value(database)));
        connection.open();
    } catch (const Error& e) {
        std::cerr << e.kind() << ": " << e.what() << "\n";
        return Failed;
    }
    if (!connection.connected()) {
        std::cerr << "Not connected\n";
        return Failed;
    }

    try {
        exporter::RosterExport exportCommand(connection, transaction, query);
        exporter::ExportInputs inputs;
        inputs.gradeText = text(parser.value(grade));
        inputs.firstNumberText = text(parser.value(first));
        inputs.seriya = text(parser.value(series));
        #ifdef _WIN32
        inputs.folder = std::filesystem::path(parser.value(folder).toStdWString());
#else
        inputs.folder = std::filesystem::path(text(parser.value(folder)));
#endif
        inputs.mode = parser.isSet(check)    ? exporter::WriteMode::CheckOnly
                      : parser.isSet(strict) ? exporter::WriteMode::OnlyWhenClean
                                             : exporter::WriteMode::Always;
        const exporter::ExportResult result = exportCommand.run(inputs);
        connection.close();

        std::cout << "Semester: " << result.semester << "\n";
        for (const auto& [key, count] : result.classes)
            std::cout << "Class " << key << ": " << count << " pupils\n";
        if (result.leftOut > 0)
            std::cout << "Left out: " << result.leftOut << " pupils without a class name\n";
        for (const exporter::Finding& finding : result.findings)
            std::cerr << finding.text << "\n";
        if (!result.file.empty())
            std::cout << "Written: " << result.file.string() << " (" << result.pupilsWritten << " pupils)\n";
        else if (inputs.mode == exporter::WriteMode::CheckOnly)
            std::cout << "Checked: " << result.findings.size() << " findings, no file written\n";
        else
            std::cout << "Not written: " << result.findings.size() << " findings\n";
        if (inputs.mode != exporter::WriteMode::Always && !result.findings.empty())
            return Findings;
        return Ok;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return Failed;
    }
}
