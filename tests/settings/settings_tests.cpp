// talviron.ini as both programs read it. How the window shows what it read
// is in the window's own tests.

#include "settings/IniFile.h"
#include "settings/Route.h"
#include "settings/Settings.h"
#include "support/IniRows.h"
#include "text/Notepad.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <string>
#include <string_view>

using talviron::settings::DefaultConnectTimeout;
using talviron::settings::FileState;

namespace {

// A file that cannot be opened gives empty bytes and no error here. The callers notice it later:
// guideExample finds no match, and the "shipped" row of mistakesNamed meets the problem of an
// empty file.
QByteArray fileBytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Opened without the Text flag, so CR LF, byte-order marks and UTF-16 reach the disk unchanged on
// Windows too. The file is closed on return, so the reader that comes next sees all of it.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The path is a string literal supplied by the build, as QStringLiteral accepts nothing else.
QByteArray shipped() {
    return fileBytes(QStringLiteral(TALVIRON_SHIPPED_INI));
}

// The reader speaks UTF-8 and std::filesystem; the tests speak Qt, whose
// QSettings they compare with.
talviron::settings::Settings readAt(const QString& path) {
    // Goes through UTF-16 so that a scratch folder with letters outside the ANSI code page still
    // opens on Windows, where a narrow string would be read in that code page.
    return talviron::settings::read(std::filesystem::path(path.toStdU16String()));
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Keeps the order of the problems, which mistakesNamed compares one by one.
QStringList problemsOf(const talviron::settings::Settings& settings) {
    QStringList problems;
    for (const std::string& problem : settings.problems)
        problems << q(problem);
    return problems;
}

// The length is passed along, so a zero byte, which UTF-16 text is full of, does not end the input
// early.
QString decoded(const QByteArray& bytes) {
    return q(talviron::notepad::toUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

// Takes the same two steps by hand, decoding and then parsing, without a file: parse() is given
// UTF-8 text, never the raw bytes.
talviron::settings::IniFile parsed(const QByteArray& bytes) {
    return talviron::settings::IniFile::parse(
        talviron::notepad::toUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

}  // namespace

// Qt Test runs the private slots as tests; a slot with a partner ending in _data runs once for
// each row added there, and QFETCH picks the row's columns by name and type. Adding a column
// therefore means changing the data slot and its test together. The tests share nothing but the
// scratch folder, where file names are made from the row's tag or index to keep the rows apart.
class SettingsTests : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

private slots:
    // Covers the two values a login needs from the file; the words about bad values are checked in
    // mistakesNamed.
    void read_data() {
        QTest::addColumn<QString>("iniText");  // empty: no file at all
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("timeout");

        QTest::newRow("no file") << "" << "" << DefaultConnectTimeout;
        for (const auto& row : talviron::testing::iniPasswordRows)
            QTest::newRow(row.tag) << row.iniText << row.password << DefaultConnectTimeout;
        QTest::newRow("timeout given") << "[connection]\nconnect_timeout=40\n" << "" << 40;
        // Zero is a setting of its own and must come through as 0, not be taken for "not given"
        // and replaced by the default.
        QTest::newRow("timeout zero") << "[connection]\nconnect_timeout=0\n" << "" << 0;
        QTest::newRow("timeout negative") << "[connection]\nconnect_timeout=-5\n" << "" << DefaultConnectTimeout;
        QTest::newRow("timeout not a number")
            << "[connection]\nconnect_timeout=15s\n" << "" << DefaultConnectTimeout;
        // The key is looked up within its section: the same name under [contacts] changes nothing.
        QTest::newRow("timeout in the wrong section") << "[contacts]\nconnect_timeout=40\n" << "" << DefaultConnectTimeout;
    }
    void read() {
        QFETCH(QString, iniText);
        QFETCH(QString, password);
        QFETCH(int, timeout);

        QString path = scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
        // With no text the file is not created at all, so the row tests a missing file; an
        // existing but empty one has its own row in mistakesNamed.
        if (!iniText.isEmpty()) {
            QVERIFY(writeFile(path, iniText.toUtf8()));
        }
        const auto settings = readAt(path);
        QCOMPARE(q(settings.defaultPassword), password);
        QCOMPARE(settings.connectTimeout, timeout);
    }

    // What a person sees in Notepad is what is sent, or the password is
    // refused with the rule it breaks; a refusal never shows anything of
    // the value ("Zq" stands in every password below).
    void passwordAsWritten_data() {
        // The value is the last thing in the file and gets no line end, so a row may bring further
        // lines of its own.
        QTest::addColumn<QString>("value");     // after "default_password=", to the end of the file
        QTest::addColumn<QString>("password");  // what is used
        QTest::addColumn<QString>("rule");      // in the problem when refused; empty: none

        // The two rules that several rows share; the test looks for them inside the problem, so
        // these are parts of the message and not all of it.
        const QString quote = "a double quote stands inside the value";
        const QString backslash = "a backslash stands before another character than \\ or \"";
        QTest::newRow("plain") << "Zq123" << "Zq123" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("quoted, with the two escapes")
            << "\"Zq\\\"c\\\\d;e, f\"" << "Zq\"c\\d;e, f" << "";
        // The blank before the semicolon makes it a comment. Without one, as in ab;Zq further
        // down, it cannot be told whether a comment or a part of the password was meant, and the
        // value is refused instead of being cut to ab.
        QTest::newRow("a comment after a blank") << "Zq1 ; the old one was Zq0" << "Zq1" << "";
        // The file holds Zq\\1\" without quotes around it: an escaped double quote is accepted
        // there, a bare one is not.
        QTest::newRow("escapes outside quotes as inside") << "Zq\\\\1\\\"" << "Zq\\1\"" << "";
        QTest::newRow("unquoted double quote") << "quill\"Zqbank" << "" << quote;
        // To the INI format the open quote takes in the lines that follow. There must still be one
        // problem only, about the quote, and none about the keys it ran over.
        QTest::newRow("unquoted double quote, more keys after")
            << "quill\"Zqbank\nconnect_timeout=15\nread_timeout=60\n" << "" << quote;
        QTest::newRow("quotes in the middle") << "ab\"c Zq\"e" << "" << quote;
        QTest::newRow("text after the closing quote") << "\"Zq\"bank" << "" << quote;
        // A rule of its own: here the value does begin with a quote, so the mistake is the missing
        // end and not a quote inside.
        QTest::newRow("quote never closed") << "\"Zqbank" << "" << "a double quote opens the value but none closes it";
        QTest::newRow("backslash b, a control character") << "\"quill\\Zqbank\"" << "" << backslash;
        // A Windows path is the likely way into this: the format reads \n as a line feed, so the
        // password sent would not be the one seen in Notepad.
        QTest::newRow("backslash n outside quotes") << "C:\\newZq" << "" << backslash;
        QTest::newRow("backslash before a letter, which is dropped") << "\"pa\\Zqss\"" << "" << backslash;
        // The format would turn \x41 into the letter A; the password is refused because what is
        // written is not what would be sent.
        QTest::newRow("hexadecimal escape") << "Zq\\x41" << "" << backslash;
        // A backslash before the line end would glue connect_timeout=15 onto the password.
        QTest::newRow("backslash ending the line joins the next")
            << "Zqbank\\\nconnect_timeout=15\n" << "" << backslash;
        QTest::newRow("semicolon inside") << "ab;Zq" << "" << "a ; stands inside the value";
        // The format takes the comma for a list separator and drops the blanks around it, so the
        // value would lose characters that are visible in the file.
        QTest::newRow("blanks beside a comma") << "Zq , b" << "" << "blanks beside a comma";
        // The format uses a leading @ for typed values and @@ for a plain @, so one of the two
        // characters would vanish.
        QTest::newRow("a leading @@") << "@@Zq" << "" << "a leading @";
    }
    void passwordAsWritten() {
        QFETCH(QString, value);
        QFETCH(QString, password);
        QFETCH(QString, rule);

        const QString path = scratch_.filePath(QStringLiteral("as-written-%1.ini").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, ("[connection]\ndefault_password=" + value).toUtf8()));

        const auto settings = readAt(path);
        QCOMPARE(q(settings.defaultPassword), password);
        // The flag sets a refused password apart from one that is simply empty: both leave
        // defaultPassword empty, but the "empty" row expects false here.
        QCOMPARE(settings.passwordRefused, !rule.isEmpty());
        // An accepted password must cause no problem at all, so the message checks below do not
        // apply to it.
        if (rule.isEmpty()) {
            QCOMPARE(problemsOf(settings), QStringList());
            return;
        }
        QCOMPARE(settings.problems.size(), std::size_t(1));
        const QString problem = q(settings.problems.front());
        // The start is compared word for word and the rule only searched for, which leaves the
        // rest of the sentence open.
        QVERIFY2(problem.startsWith("talviron.ini: default_password is not used, because ") && problem.contains(rule),
                 qPrintable(problem));
        // This works because each refused row has Zq somewhere in its value; a new refused row
        // without it would pass here without checking anything.
        QVERIFY2(!problem.contains("Zq"), qPrintable(problem));
    }

    // Every other mistake of the file, with the value used instead. The
    // file's name in a problem is its full path.
    void mistakesNamed_data() {
        QTest::addColumn<QString>("iniText");  // "<missing>", "<folder>": no file, a folder in its place
        // The test cuts each problem found to the length of the one expected, so a row may stop
        // where the text depends on the system, as "cannot be read (" does.
        QTest::addColumn<QStringList>("problems");  // each problem starts with its line
        QTest::addColumn<int>("connectTimeout");
        QTest::addColumn<int>("readTimeout");
        QTest::addColumn<QString>("phone");

        // Both defaults are taken from the program, but the messages below spell out 15 and 60:
        // changing a default means changing those texts too.
        const int c = DefaultConnectTimeout;
        const int r = talviron::settings::DefaultReadTimeout;
        const QString goesOn = ": the program goes on without a default password and with the usual timeouts.";
        // The numbers and the phone are those written in the shipped file, so an edit to that file
        // has to be repeated in this row.
        QTest::newRow("shipped") << QString::fromUtf8(shipped()) << QStringList() << 15 << 60 << "+380 44 000 00 00";
        QTest::newRow("missing") << "<missing>" << QStringList{"No talviron.ini at <path>" + goesOn} << c << r << "";
        QTest::newRow("a folder in its place")
            << "<folder>" << QStringList{"talviron.ini at <path> cannot be read ("} << c << r << "";
        QTest::newRow("empty") << "" << QStringList{"talviron.ini at <path> is empty" + goesOn} << c << r << "";
        QTest::newRow("blank lines only") << "\r\n  \r\n" << QStringList{"talviron.ini at <path> is empty" + goesOn} << c
                                          << r << "";
        // The file has text but sets nothing, which counts as empty; the words in brackets tell
        // the person why a file that looks filled is called so.
        QTest::newRow("comments and sections only")
            << "; nothing yet\n[connection]\n;default_password=x\n"
            << QStringList{"talviron.ini at <path> is empty (comments and sections only)" + goesOn} << c << r << "";
        QTest::newRow("not numbers")
            << "[connection]\nconnect_timeout=abc\nread_timeout=15s\n"
            << QStringList{"talviron.ini: connect_timeout=abc is not a whole number of seconds; 15 is used.",
                           "talviron.ini: read_timeout=15s is not a whole number of seconds; 60 is used."}
            << c << r << "";
        // A key with nothing after the = is a mistake and is reported; leaving the key out gives
        // the same 60 seconds without a problem.
        QTest::newRow("empty number")
            << "[connection]\nread_timeout=\n"
            << QStringList{"talviron.ini: read_timeout= is not a whole number of seconds; 60 is used."} << c << r << "";
        // One value below the range and one just above it, 86401 against the limit of 86400. Each
        // is reported by itself, and each falls back to its own default.
        QTest::newRow("out of range")
            << "[connection]\nconnect_timeout=-5\nread_timeout=86401\n"
            << QStringList{"talviron.ini: connect_timeout=-5 is out of range (0 to 86400 seconds); 15 is used.",
                           "talviron.ini: read_timeout=86401 is out of range (0 to 86400 seconds); 60 is used."}
            << c << r << "";
        // Both ends belong to the range. The comment after 86400 must be gone before the number is
        // checked, or the value would not count as a whole number.
        QTest::newRow("the ends of the range") << "[connection]\nconnect_timeout=0\nread_timeout=86400 ; a day\n"
                                               << QStringList() << 0 << 86400 << "";
        // The number's own line, not what an open quote made of the lines
        // after it, which hold the password here.
        QTest::newRow("an open quote in a number")
            << "[connection]\nread_timeout=\"60\ndefault_password=Zq\"\n"
            << QStringList{"talviron.ini: read_timeout=\"60 is not a whole number of seconds; 60 is used."} << c << r
            << "";
        QTest::newRow("a line without =")
            << "[connection]\ndefault_password Zq\nread_timeout=30\n"
            << QStringList{"talviron.ini: line 2 is neither [section], key=value nor a ; comment; it is ignored."} << c
            << 30 << "";
        QTest::newRow("a stray line before the first section")
            << "Zq\n[connection]\nread_timeout=30\n"
            << QStringList{"talviron.ini: line 1 is neither [section], key=value nor a ; comment; it is ignored."} << c
            << 30 << "";
        // The open quote makes phone run on to the quote after Zq, with the password inside it.
        // Used as it stands, the contact would show the password, so phone is left empty and the
        // problem names only the key.
        QTest::newRow("a contact running into the password")
            << "[contacts]\nphone=\"0 44\n[connection]\ndefault_password=Zq\"\n"
            << QStringList{"talviron.ini: phone is not used: it runs over more than one line"} << c << r << "";
    }
    void mistakesNamed() {
        QFETCH(QString, iniText);
        QFETCH(QStringList, problems);
        QFETCH(int, connectTimeout);
        QFETCH(int, readTimeout);
        QFETCH(QString, phone);

        // Each row has its own folder so that the file can bear its real name, talviron.ini, and
        // the "missing" row is sure to find none.
        const QString folder = scratch_.filePath(QStringLiteral("mistakes-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/talviron.ini";
        if (iniText == "<folder>") {
            // A folder under the file's name exists but cannot be read as a file, which tells
            // Unreadable from Missing.
            QVERIFY(QDir().mkpath(path));
        } else if (iniText != "<missing>") {
            QVERIFY(writeFile(path, iniText.toUtf8()));
        }
        // The messages show the path as the system writes it, with backslashes on Windows, while
        // Qt's paths use forward slashes.
        for (QString& problem : problems)
            problem.replace("<path>", QDir::toNativeSeparators(path));
        const auto settings = readAt(path);
        const QStringList found = problemsOf(settings);
        QStringList starts;
        // Stops at the shorter list so that neither is read past its end; a difference in length
        // is caught by the check that follows.
        for (qsizetype i = 0; i < qMin(found.size(), problems.size()); ++i)
            starts << found[i].left(problems[i].size());
        // On failure all problems found are printed, uncut, because the shortened ones would hide
        // the part that differs.
        QVERIFY2(found.size() == problems.size() && starts == problems, qPrintable(found.join("\n")));
        QCOMPARE(settings.connectTimeout, connectTimeout);
        QCOMPARE(settings.readTimeout, readTimeout);
        QCOMPARE(q(settings.phone), phone);
        // The expected state is worked out from the row. value(0) gives an empty text when no
        // problem is expected, which ends in Read. Read is also the state of a file with mistakes
        // in it: a bad number or a stray line does not make the file unreadable.
        QCOMPARE(settings.state, iniText == "<missing>"  ? FileState::Missing
                                 : iniText == "<folder>" ? FileState::Unreadable
                                 : problems.value(0).contains(" is empty") ? FileState::Empty
                                                                             : FileState::Read);
        // Searches the full messages, not the shortened ones, so a password quoted after the
        // compared part is found as well.
        for (const QString& problem : found)
            QVERIFY2(!problem.contains("Zq"), qPrintable(problem));
    }

    // The guide's example of the quoting rules reads as the guide says.
    void guideExample() {
        const QString guide = QString::fromUtf8(fileBytes(QString::fromUtf8(TALVIRON_GUIDE)));
        // The first group is the password as a person would type it, the second the line to put
        // into the file. Both end at the first blank or line end, so the guide must not put a full
        // stop or a comma straight after either of them: it would be taken as part of the value.
        static const QRegularExpression example(QStringLiteral("пароль (\\S+) записують так: (default_password=\\S+)"));
        const auto match = example.match(guide);
        QVERIFY2(match.hasMatch(), "the guide shows no example of a quoted password");
        const QString path = scratch_.filePath("guide-example.ini");
        // Written as Notepad would leave it, with CR LF, and under [connection], since the guide's
        // line alone names no section.
        QVERIFY(writeFile(path, ("[connection]\r\n" + match.captured(2) + "\r\n").toUtf8()));
        const auto settings = readAt(path);
        QCOMPARE(problemsOf(settings), QStringList());
        QCOMPARE(q(settings.defaultPassword), match.captured(1));
        // Checks the example itself: one without both characters would pass the comparison above
        // and yet show neither of the two escapes.
        QVERIFY2(match.captured(1).contains('"') && match.captured(1).contains('\\'),
                 "the example shows neither a double quote nor a backslash");
    }

    // The file has always been read by Qt's INI format: the programs' reader
    // reads every value as QSettings does, finds a line the format cannot
    // read exactly where QSettings reports one, and talviron-ini-value,
    // which the scripts read the file with, prints the same.
    void readsAsQtsFormat() {
        // These rows are about the format and not about what makes an acceptable password. Values
        // that passwordAsWritten sees refused, such as @@x or quotes in the middle, are read here
        // just as Qt reads them; the refusal comes in a later step, in settings::read.
        QList<QPair<QString, QByteArray>> rows = {
            {"shipped", shipped()},
            {"comment after the value", QByteArray("[connection]\ndefault_password=abc ; the old one\n")},
            {"comment lines and blank lines",
             QByteArray("; a comment\n\n[connection]\n; default_password=no\n  default_password =  yes  \n")},
            {"quoted = and blanks around", QByteArray("[connection]\ndefault_password=  \"a=b\"  \n")},
            {"quotes in the middle", QByteArray("[connection]\ndefault_password=ab\"c d\"e\n")},
            {"quotes span lines", QByteArray("[connection]\ndefault_password=\"a\nb\"\n")},
            {"escapes", QByteArray("[connection]\ndefault_password=a\\tb\\x41\\101\\\"\\;c\\\\\n")},
            {"escaped blank at the end", QByteArray("[connection]\ndefault_password=ab\\ \n")},
            {"blanks before a dropped escape", QByteArray("[connection]\ndefault_password=ab  \\z  \n")},
            {"backslash at the very end", QByteArray("[connection]\ndefault_password=ab  \\")},
            {"backslash and line end join lines",
             QByteArray("[connection]\ndefault_password=ab\\\r\ncd\r\n[contacts]\nphone=1\n")},
            {"list with blanks", QByteArray("[connection]\ndefault_password= a , b ,\" c \"\n")},
            {"list with @@ and a typed value",
             QByteArray("[connection]\ndefault_password=@@a,b\n[contacts]\nphone=a,@Invalid()\n")},
            {"at signs", QByteArray("[connection]\ndefault_password=@@x\n[contacts]\nphone=@String(p)\n"
                                    "email=@Rect(1 2 3 4)\n")},
            {"typed values of the wrong shape",
             QByteArray("[connection]\ndefault_password=@Rect(1 2)\n[contacts]\nphone=@Size(1 2)\nemail=@Point(x\n")},
            {"escaped key and section names",
             QByteArray("[conn%65ction]\ndefault%5Fpassword=k\n[%General]\nphone=no\n[general]\nemail=top\n")},
            {"last one wins",
             QByteArray("[connection]\ndefault_password=one\n[contacts]\n[connection]\ndefault_password=two\n")},
            {"other section", QByteArray("[contacts]\ndefault_password=no\n")},
            {"section never closed", QByteArray("[connection\ndefault_password=x\n")},
            {"stray lines", QByteArray("x\n[connection]\ndefault_password=a\nno equals here\n[contacts]\nphone=1\n")},
            {"a stray line inside quotes is none", QByteArray("[connection]\ndefault_password=\"a\nno equals\"\n")},
            {"UTF-8, BOM and CR LF",
             QByteArray("\xef\xbb\xbf[connection]\r\ndefault_password=\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\r\n")},
            {"empty value", QByteArray("[connection]\ndefault_password=\n")},
        };
        // The rows that read() uses are compared with Qt as well, so a row added to the shared
        // list is tested in both places.
        for (const auto& row : talviron::testing::iniPasswordRows)
            rows.append({QString::fromUtf8(row.tag), QByteArray(row.iniText)});

        // Most rows set only some of these keys, so the loop also compares how a missing key is
        // reported.
        const QList<QPair<QString, QString>> keys{
            {"connection", "default_password"}, {"contacts", "phone"}, {"contacts", "email"}};
        // Files are named by index, because QSettings keeps what it read for a path: two rows
        // under one name would be compared with the first row's content.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const auto& [tag, bytes] = rows[r];
            const QString path = scratch_.filePath(QStringLiteral("format-%1.ini").arg(r));
            QVERIFY(writeFile(path, bytes));

            // The parser works on the bytes in memory while QSettings and the tool read the file,
            // so all three start from the same content.
            const auto ini = parsed(bytes);
            QSettings qt(path, QSettings::IniFormat);
            for (const auto& [section, key] : keys) {
                const QVariant raw = qt.value(section + '/' + key);
                // Qt splits an unquoted value at its commas into a list, and toString() of a list
                // with several items is empty. Joined again, "a , b" gives a,b, which is how the
                // program's reader returns it.
                const QString byQt = raw.metaType().id() == QMetaType::QStringList ? raw.toStringList().join(',')
                                                                                   : raw.toString();
                // A null pointer means the key is not there; a key with nothing after the = is
                // found and has an empty value.
                const auto* found = ini.find(section.toStdString(), key.toStdString());
                const QString read = found ? q(found->value) : QString();
                // Presence is compared before the value, since a missing key and an empty one
                // would otherwise look alike.
                QVERIFY2(bool(found) == qt.contains(section + '/' + key) && (!found || read == byQt),
                         qPrintable(QStringLiteral("%1, %2/%3: read [%4], Qt [%5]")
                                        .arg(tag, section, key, found ? read : "<none>", byQt)));
#ifdef TALVIRON_INI_VALUE_TOOL
                // Started once for every key of every row, with the file, the section and the key
                // as separate arguments, so no shell quoting comes into it.
                QProcess tool;
                tool.start(QStringLiteral(TALVIRON_INI_VALUE_TOOL), {path, section, key});
                // The exit code must be 0 for a missing key too: the tool then prints nothing, and
                // that is not an error.
                QVERIFY2(tool.waitForFinished(60000) && tool.exitCode() == 0, qPrintable(tool.errorString()));
                // All of the output is compared, so the tool must not add a line end after the
                // value.
                QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), read);
#endif
            }
            // Qt 6.4 takes a UTF-8 byte-order mark for a line it cannot
            // read: the file without one tells what Qt finds in the lines.
            // Another path, as QSettings reads a file once per process.
            const QString linesPath = path + ".lines";
            // The three bytes cut off are the byte-order mark; the other rows are written
            // unchanged.
            QVERIFY(writeFile(linesPath, bytes.startsWith("\xef\xbb\xbf") ? bytes.sliced(3) : bytes));
            QSettings lines(linesPath, QSettings::IniFormat);
            // Makes QSettings go through all sections before it is asked for its status; otherwise
            // a bad line in a section not yet looked at could go unnoticed.
            lines.allKeys();
            // Only whether there are stray lines is compared, as Qt's status gives neither their
            // number nor their place. The line numbers are checked in mistakesNamed.
            QVERIFY2(ini.strayLines().empty() == (lines.status() == QSettings::NoError),
                     qPrintable(QStringLiteral("%1: %2 stray lines, Qt's status %3")
                                    .arg(tag)
                                    .arg(ini.strayLines().size())
                                    .arg(int(lines.status()))));
        }
    }

    // Letter case does not count in section and key names, as in Qt's
    // format on Windows, where the file is edited: alike on every system.
    void namesInAnyLetterCase() {
        const QString path = scratch_.filePath("letter-case.ini");
        // Each name is written in a case other than the program's own, sections and keys alike;
        // the value Zq1 must keep its case.
        QVERIFY(writeFile(path, "[Connection]\r\nDefault_Password=Zq1\r\nREAD_TIMEOUT=30\r\n[CONTACTS]\r\nPhone=044\r\n"));
        const auto settings = readAt(path);
        QCOMPARE(problemsOf(settings), QStringList());
        QCOMPARE(q(settings.defaultPassword), QStringLiteral("Zq1"));
        QCOMPARE(settings.readTimeout, 30);
        QCOMPARE(q(settings.phone), QStringLiteral("044"));
    }

    // The login's sources in the order both programs follow: what the
    // program supplies, then Firebird's environment variables, then
    // talviron.ini, then SYSDBA (the login) or nothing (role, password).
    void loginSources_data() {
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<QStringList>("supplied");     // user, role, password; "-" for not supplied
        QTest::addColumn<QStringList>("environment");  // ISC_USER, ISC_ROLE, ISC_PASSWORD; "-" for unset
        QTest::addColumn<QStringList>("login");        // user, role, password sent
        QTest::addColumn<int>("passwordFrom");

        const QString ini = "[connection]\nuser=INI_USER\nrole=INI_ROLE\ndefault_password=ini-pw\n";
        // All three are set in the file, so a row where another source wins also shows that the
        // file was passed over.
        const QStringList none{"-", "-", "-"};
        using From = talviron::settings::PasswordFrom;
        // Each of the three is looked up by itself: the user and the role are the program's own,
        // but no password was supplied, so that one comes from the environment.
        QTest::newRow("the program's own first") << ini << QStringList{"OWN", "OWN_ROLE", "-"}
                                                 << QStringList{"ENV", "ENV_ROLE", "env-pw"}
                                                 << QStringList{"OWN", "OWN_ROLE", "env-pw"} << int(From::Environment);
        QTest::newRow("then the environment") << ini << none << QStringList{"ENV", "ENV_ROLE", "env-pw"}
                                              << QStringList{"ENV", "ENV_ROLE", "env-pw"} << int(From::Environment);
        QTest::newRow("then talviron.ini") << ini << none << none << QStringList{"INI_USER", "INI_ROLE", "ini-pw"}
                                           << int(From::Settings);
        QTest::newRow("then SYSDBA, no role, no password")
            << "[contacts]\nphone=1\n" << none << none << QStringList{"SYSDBA", "", ""} << int(From::Nowhere);
        // The password sent equals the one in the file, yet it counts as coming from the field,
        // because the field supplied it. The role was not supplied and falls through to ENV_ROLE,
        // past the file's INI_ROLE.
        QTest::newRow("the window's field as the file filled it")
            << ini << QStringList{"INI_USER", "-", "ini-pw"} << QStringList{"ENV", "ENV_ROLE", "env-pw"}
            << QStringList{"INI_USER", "ENV_ROLE", "ini-pw"} << int(From::Field);
        // An emptied field is an answer and ends the search: ini-pw is not used although the file
        // has it. With no password to send, its origin is Nowhere and not Field.
        QTest::newRow("the window's field emptied") << ini << QStringList{"INI_USER", "-", ""} << none
                                                    << QStringList{"INI_USER", "INI_ROLE", ""} << int(From::Nowhere);
    }
    void loginSources() {
        QFETCH(QString, iniText);
        QFETCH(QStringList, supplied);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, login);
        QFETCH(int, passwordFrom);

        const QString path = scratch_.filePath(QStringLiteral("sources-%1.ini").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, iniText.toUtf8()));
        // "-" becomes no value and lets the search go on, while an empty text stays a value and
        // ends it; the last row depends on the difference.
        const auto given = [](const QString& v) {
            return v == "-" ? std::nullopt : std::optional<std::string>(v.toStdString());
        };
        const talviron::settings::Supplied fields{.host = "h", .path = "p", .user = given(supplied[0]),
                                                  .role = given(supplied[1]), .password = given(supplied[2])};
        // Designated initialisers must follow the order in which the struct declares its members,
        // and here password comes before role, unlike in Supplied; hence index 2 before index 1.
        const talviron::settings::Environment env{
            .user = given(environment[0]), .password = given(environment[2]), .role = given(environment[1])};
        // The environment is handed over as a value, so the row decides it and not the variables
        // of the machine running the test.
        const auto c = talviron::settings::connection(readAt(path), fields, env);
        QCOMPARE(QStringList({QString::fromStdString(c.login.user), QString::fromStdString(c.login.role),
                              QString::fromStdString(c.login.password)}),
                 login);
        QCOMPARE(int(c.passwordFrom), passwordFrom);
    }

    // A wire_crypt that is no setting stops the login before anything is
    // sent; the timeouts and the encryption come from the file.
    void connectionSettings() {
        const QString path = scratch_.filePath("connection-settings.ini");
        // Required with a capital letter is accepted: the case of the value does not count here
        // either.
        QVERIFY(writeFile(path, "[connection]\nconnect_timeout=7\nread_timeout=9\nwire_crypt=Required\n"));
        const auto c = talviron::settings::connection(readAt(path), {});
        QCOMPARE(c.login.connectTimeout, 7);
        QCOMPARE(c.login.readTimeout, 9);
        QVERIFY(c.login.wireCrypt == talviron::db::WireCrypt::Required);

        // The same path is written a second time, so this part also relies on read() looking at
        // the file again for each call.
        QVERIFY(writeFile(path, "[connection]\nwire_crypt=yes\n"));
        try {
            talviron::settings::connection(readAt(path), {});
            // Reached only when no exception was thrown; without it the test would pass on a bad
            // value that was silently used.
            QFAIL("a wire_crypt that is no setting was used");
        } catch (const talviron::settings::BadWireCrypt& e) {
            // The exception carries the value as written in the file, for the message that quotes
            // it.
            QCOMPARE(e.value, std::string("yes"));
        }
    }

    // Every encoding Notepad saves in, always with CR LF.
    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");

        // The password is quoted because of its semicolon, and the phone shows that an unquoted
        // value keeps its blanks and its plus sign. The Ukrainian letters Ґ, Ї and Є would come
        // out wrong if the bytes were decoded with the wrong code page.
        const QString text = QStringLiteral(
            "; Налаштування школи\r\n[connection]\r\ndefault_password=\"Ґалина;Їжак\"\r\nconnect_timeout=20\r\n"
            "[contacts]\r\nphone=Олена Є. +380 44 000 00 00\r\n");
        // A new encoder for each call, since an encoder keeps state and writes the byte-order mark
        // only at the start of its output.
        const auto encoded = [&](QStringConverter::Encoding encoding, QStringConverter::Flags flags) {
            QStringEncoder encoder(encoding, flags);
            return QByteArray(encoder.encode(text));
        };
        const auto withBom = QStringConverter::Flag::WriteBom;
        const auto noBom = QStringConverter::Flag::Default;
        QTest::newRow("UTF-8") << encoded(QStringConverter::Utf8, noBom);
        QTest::newRow("UTF-8 with BOM") << encoded(QStringConverter::Utf8, withBom);
        QTest::newRow("UTF-16 LE with BOM") << encoded(QStringConverter::Utf16LE, withBom);
        QTest::newRow("UTF-16 BE with BOM") << encoded(QStringConverter::Utf16BE, withBom);
        // Not UTF-8, so the ANSI code page: Windows-1251 on a Ukrainian
        // Windows (under Wine: LC_ALL=uk_UA.UTF-8), taken to be the same on
        // Linux, which has none.
#ifdef Q_OS_WIN
        QStringEncoder ansi(QStringConverter::System);
#else
        QStringEncoder ansi("windows-1251");
#endif
        // Which converters Qt can find by name depends on how it was built, so a missing one is
        // reported here and not as a wrong password later.
        QVERIFY2(ansi.isValid(), "this Qt has no Windows-1251 converter");
        const QByteArray ansiBytes = ansi.encode(text);
        // A letter the code page lacks is encoded as a question mark. The text itself has none, so
        // finding one means that letters were lost.
        QVERIFY2(!ansiBytes.contains('?'), "the ANSI code page has no Cyrillic letters");
        QTest::newRow("ANSI") << ansiBytes;
    }
    void encodings() {
        QFETCH(QByteArray, bytes);

        const QString path = scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
        QVERIFY(writeFile(path, bytes));

        // The expected values below are the same for all encodings: nothing of how the file was
        // saved may show in what is read.
        const auto settings = readAt(path);
        // Qt's own reader took a UTF-8 byte-order mark for a line it could
        // not read, and the programs then named a mistake the file lacks.
        QCOMPARE(problemsOf(settings), QStringList());
        QCOMPARE(q(settings.defaultPassword), QStringLiteral("Ґалина;Їжак"));
        QCOMPARE(settings.connectTimeout, 20);
        QCOMPARE(q(settings.phone), QStringLiteral("Олена Є. +380 44 000 00 00"));
    }

    // Bytes that are not UTF-8 but are Cyrillic words in
    // Windows-1251; a UTF-8 text with the same letters stays as it is.
    void decodeText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The first byte, CF, opens a two-byte sequence in UTF-8, but E0 cannot be its second
        // byte. The text is therefore not UTF-8 and is taken for the ANSI code page, where the
        // same bytes spell the word.
        QTest::newRow("1251") << QByteArray("\xcf\xe0\xf0\xee\xeb\xfc \xb2") << QStringLiteral("Пароль І");
        QTest::newRow("UTF-8") << QStringLiteral("Пароль І").toUtf8() << QStringLiteral("Пароль І");
        QTest::newRow("empty") << QByteArray() << QString();
        // The mark alone is an empty text. Taken for Windows-1251, the two bytes would come out as
        // the letters яю.
        QTest::newRow("only a UTF-16 BOM") << QByteArray("\xff\xfe") << QString();
    }
    void decodeText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decoded(bytes), text);
    }
};

// Runs without a window system, as nothing here needs one. The class is declared in a .cpp file,
// so the moc output has to be included after it for the slots to be found.
QTEST_GUILESS_MAIN(SettingsTests)
#include "settings_tests.moc"
