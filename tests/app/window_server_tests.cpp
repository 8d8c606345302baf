// The window against the private Firebird server: connect, refusal, whole
// exports through the button, an export that fails, what the window leaves
// on the server, and servers set up as Firebird 2.5 ones are.

#include "WindowTestSupport.h"

#include "support/TestDatabase.h"
// moc loses its place in the fixture's raw strings (a double quote inside
// one) and then misplaces the test class; it needs nothing from there.
#ifndef Q_MOC_RUN
#include "support/SampleSchool.h"
#include "support/school_fixture.h"
#endif

#include "db/Session.h"
#include "db/Login.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

using namespace talviron::testing;

namespace {

// The headings of a findings window's text: its first line and each line
// after a blank one.
QStringList headings(const QString& text) {
    QStringList out;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].isEmpty() && (i == 0 || lines[i - 1].isEmpty()))
            out << lines[i];
    return out;
}

// A connection of the test's own, to look at the server from outside the
// window. It never commits, so it leaves no trace in the commit log.
class Observer {
public:
    explicit Observer(const std::filesystem::path& database) { db_.open(sysdbaLogin(database)); }
    ~Observer() { db_.close(); }
    // One integer from a fresh snapshot.
    int integer(const std::string& sql, std::int32_t param) {
        talviron::db::ReadSnapshot snapshot(db_);
        talviron::db::Query query(snapshot);
        query.setSQL(sql);
        query.clearParams();
        query.setParam(0, param);
        query.open();
        return query.fieldAsInteger("N");
    }

private:
    talviron::db::Session db_;
};

}  // namespace

class WindowServerTests : public QObject, public WindowFixture {
    Q_OBJECT

    // What a user does: unlock the settings, type host, password and path,
    // press connect.
    static void connectAs(QWidget* form, const std::filesystem::path& database, const std::string& password,
                          const std::string& host = serverHost()) {
        typeConnection(form, host, database, q(password));
        QVERIFY(clickAndWait(form, "Button5"));
    }

    static void verifyConnectedControls(QWidget* form) {
        for (const char* name : {"Label2", "Edit1", "ComboBox1", "Button2", "pbar", "seriya", "seriyaLabel", "Button5"})
            QVERIFY2(control(form, name)->isVisible(), name);
        QVERIFY(control(form, "Button2")->isEnabled());
    }

    static void verifyNotConnected(QWidget* form) {
        for (const char* name : {"Label2", "Edit1", "ComboBox1", "Button2", "pbar", "seriya"})
            QVERIFY2(!control(form, name)->isVisible(), name);
        QVERIFY(!control(form, "Button2")->isEnabled());
        QVERIFY(control(form, "Button5")->isVisible());
    }

    // The status text and the progress bar as each findings window comes up
    // over them, "text value" a line.
    void recordWindowAtFindings(QStringList& seen) {
        log_->onFindings = [&seen](talviron::app::FindingsWindow& window) {
            QWidget* form = window.parentWidget();
            seen << control<QLabel>(form, "Label1")->text() + " " +
                        QString::number(control<QProgressBar>(form, "pbar")->value());
        };
    }

private slots:
    void initTestCase() { makeSchool("window_school", std::string(schoolSchema()) + schoolRows(), "exports"); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    void connectThenSecondConnectRefused() {
        TForm1* form = openWindow();
        connectAs(form, school_, sysdbaPassword());
        QVERIFY2(log_->messages.isEmpty(), qPrintable(log_->messages.join('\n')));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        verifyConnectedControls(form);

        // Other settings and a path that does not exist: refused all the
        // same, and the first connection stays up.
        const QString other = QStringLiteral("/nowhere/other.fdb");
        retype(control<QLineEdit>(form, "dbname"), other);
        retype(control<QLineEdit>(form, "fbLogin"), "NOBODY");
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages, QStringList{"EIBClientError: Cannot perform operation -- DB is currently open"});
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        verifyConnectedControls(form);

        // The export is for the database the window names now, never the
        // connected one: that one cannot be reached, and the message names
        // both.
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 1);
        const QString named = q(serverHost()) + ":" + other;
        const QString connected = q(serverHost()) + ":" + q(school_.string());
        QVERIFY2(log_->errors.first().startsWith("The window names the database \"" + named +
                                                 "\", but the connection is to \"" + connected + "\"."),
                 qPrintable(log_->errors.first()));
        QVERIFY(exportFolderFiles().isEmpty());

        // A path that differs by a trailing blank is another database to the
        // server; the message shows both names so the blank can be seen.
        retype(control<QLineEdit>(form, "dbname"), q(school_.string()) + " ");
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 2);
        QVERIFY2(log_->errors.last().startsWith("The window names the database \"" + connected +
                                                " \", but the connection is to \"" + connected + "\"."),
                 qPrintable(log_->errors.last()));

        // Back to what was connected: the live connection serves the export,
        // whatever the login field says now.
        retype(control<QLineEdit>(form, "dbname"), q(school_.string()));
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 2);
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "")));
    }

    // A path changed after connecting never exports the old database: the
    // export connects to the one the window names, and that one stays.
    void exportFollowsThePathToAnotherDatabase() {
        const auto other = createDatabase(
            "window_other_school",
            std::string(schoolSchema()) +
                "INSERT INTO CLASS VALUES (1, 11, '11-А');\n"
                "INSERT INTO CONTACTS VALUES (1, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);\n"
                "INSERT INTO STUD_CLASS VALUES (1, 1);\n");
        const QByteArray otherJson = QByteArray::fromStdString(
            "{\"11А\":{\"1\":" + pupilJson("Бондар", "Анна", "Петрівна", "2", "", "ВА") + "}}");
        TForm1* form = openWindow();
        connectAs(form, school_, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        retype(control<QLineEdit>(form, "seriya"), QStringLiteral("ВА"));

        retype(control<QLineEdit>(form, "dbname"), q(other.string()));
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), otherJson);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);

        // The new connection is the live one now: a connect is refused, and
        // the first database exports again only when the path names it.
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages, QStringList{"EIBClientError: Cannot perform operation -- DB is currently open"});
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(fileBytes("11students.json"), otherJson);
        retype(control<QLineEdit>(form, "dbname"), q(school_.string()));
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "ВА")));
    }

    void failedConnectThenRetry_data() {
        QTest::addColumn<bool>("wrongPath");
        QTest::newRow("no such database") << true;
        QTest::newRow("wrong password") << false;
    }
    void failedConnectThenRetry() {
        QFETCH(bool, wrongPath);
        TForm1* form = openWindow();
        const auto missing = scratchFolder() / "no-such-school.fdb";
        connectAs(form, wrongPath ? missing : school_, wrongPath ? sysdbaPassword() : "not-the-password");

        QCOMPARE(log_->messages.size(), 1);
        QVERIFY2(log_->messages.first().startsWith("EIBInterBaseError: "), qPrintable(log_->messages.first()));
        QVERIFY(log_->messages.first().size() > int(strlen("EIBInterBaseError: ")));
        QVERIFY(log_->errors.isEmpty());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("            "));
        verifyNotConnected(form);

        // The next press builds the connection again from what is typed now.
        retype(control<QLineEdit>(form, "fbpass"), q(sysdbaPassword()));
        retype(control<QLineEdit>(form, "dbname"), q(school_.string()));
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages.size(), 1);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        verifyConnectedControls(form);
    }

    // A refused login says where its password came from, never the password.
    void refusedLoginSaysWhereThePasswordCameFrom_data() {
        QTest::addColumn<QString>("iniPassword");  // empty: the file has none
        QTest::addColumn<QVariant>("typed");       // null: the field as the file filled it
        QTest::addColumn<QString>("source");       // %1: the settings file
        QTest::newRow("from the settings file")
            << "wrong-from-ini" << QVariant() << "The password was the default_password of %1, as the password "
                                                 "field showed it.";
        QTest::newRow("typed") << "wrong-from-ini" << QVariant("typed-wrong")
                               << "The password was the one typed into the password field.";
        QTest::newRow("the file gives none")
            << "" << QVariant() << "The password field was empty: %1 gives no default_password.";
        QTest::newRow("emptied by the user") << "wrong-from-ini" << QVariant("") << "The password field was empty.";
        QTest::newRow("no file") << "<missing>" << QVariant() << "The password field was empty: there is no talviron.ini "
                                                               "at %1.";
        QTest::newRow("the file's password cannot be used")
            << "wrong\"from-ini" << QVariant()
            << "The password field was empty: the default_password of %1 is not used (as the message at start said).";
    }
    void refusedLoginSaysWhereThePasswordCameFrom() {
        QFETCH(QString, iniPassword);
        QFETCH(QVariant, typed);
        QFETCH(QString, source);
        const QString ini = QString::fromStdString((scratchFolder() / "password-source.ini").string());
        QFile file(ini);
        file.remove();
        if (iniPassword != "<missing>") {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(iniPassword.isEmpty() ? QByteArray("[contacts]\nphone=0 44\n")
                                             : "[connection]\ndefault_password=" + iniPassword.toUtf8() + "\n");
            file.close();
        }
        // What the settings say is wrong comes first, on its own.
        const bool mistaken = iniPassword == "<missing>" || iniPassword.contains('"');

        QWidget* form = openWindow(ini);
        typeConnection(form, serverHost(), school_,
                       typed.isNull() ? std::nullopt : std::optional<QString>(typed.toString()));
        QVERIFY(clickAndWait(form, "Button5"));

        QCOMPARE(log_->messages.size(), mistaken ? 2 : 1);
        const QString& shown = log_->messages.last();
        QVERIFY2(shown.startsWith("EIBInterBaseError: Your user name and password are not defined"), qPrintable(shown));
        // The login tried, then where its password came from.
        QVERIFY2(shown.contains("\nThe login tried was SYSDBA.\n" + source.replace("%1", QDir::toNativeSeparators(ini)) +
                                "\n"),
                 qPrintable(shown));
        QVERIFY2(shown.endsWith("\nA login for TALVIRON that may only read the pupils: section 8 of the guide "
                                "(ПРОЧИТАЙ.txt) and reader.sql beside the program."),
                 qPrintable(shown));
        QVERIFY(!shown.contains("wrong-from-ini"));
        QVERIFY(!shown.contains("typed-wrong"));
    }

    void exportsThroughTheButton() {
        TForm1* form = openWindow();
        connectAs(form, school_, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        auto* grade = control<QComboBox>(form, "ComboBox1");
        auto* bar = control<QProgressBar>(form, "pbar");
        auto* status = control<QLabel>(form, "Label1");
        retype(control<QLineEdit>(form, "Edit1"), "7");
        retype(control<QLineEdit>(form, "seriya"), "ТН");

        // The grade box still shows its prompt: grade 11 is used and shown.
        QSignalSpy steps(bar, &QProgressBar::valueChanged);
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(7, "ТН")));
        QCOMPARE(grade->currentText(), QStringLiteral("11"));
        // +10 after the semester, +10 after the roster, then full; the grade
        // shown by the export did not count as the user's change (no 0).
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(0).at(0).toInt(), 10);
        QCOMPARE(steps.at(1).at(0).toInt(), 20);
        QCOMPARE(steps.at(2).at(0).toInt(), 140);
        QCOMPARE(status->text(), kSuccess);
        // The label grows with its text; the designed width would cut it.
        QVERIFY2(status->width() >= status->sizeHint().width(), qPrintable(QString::number(status->width())));
        // The pupil of the class without a name is not in the file, and the
        // user is told so, with the rest of the check, in one window.
        QCOMPARE(log_->findings,
                 QStringList{"Учень у списку двічі — 1\n"
                             "Литвин Богдан Васильович, клас 11А: той самий учень (ID_C 9) уже є в списку, у класі 11Б\n"
                             "\n"
                             "Учні без назви класу, не включені до файлу — 1\n"
                             "Ємець Тарас Андрійович, клас без назви: учня не включено до файлу\n"
                             "\n"
                             "Стать не вказано — 2\n"
                             "Андрієнко Олег Ігорович, клас 11Б: стать не вказано, у файлі буде 2\n"
                             "Вовк Марія Кар’ївна, клас 11Б: стать не вказано, у файлі буде 2\n"});

        // Again, unchanged: the same numbers from Edit1, a full bar throughout.
        steps.clear();
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(log_->errors.isEmpty());
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(7, "ТН")));
        QCOMPARE(bar->value(), 140);
        // The steps add to a full bar, which stays full: it never moves.
        QCOMPARE(steps.size(), 0);
        QCOMPARE(status->text(), kSuccess);

        // The user types another grade: bar and status start again.
        retype(grade->lineEdit(), "9");
        QCOMPARE(bar->value(), 0);
        QCOMPARE(status->text(), QString());
        retype(control<QLineEdit>(form, "Edit1"), "0");
        steps.clear();
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(log_->errors.isEmpty());
        QCOMPARE(fileBytes("9students.json"), QByteArray::fromStdString(grade9Json("ТН")));
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(7, "ТН")));
        QCOMPARE(steps.size(), 3);
        QCOMPARE(bar->value(), 140);
        QCOMPARE(status->text(), kSuccess);
        // Grade 9 has nothing to find: no window.
        QCOMPARE(log_->findings.size(), 2);
    }

    // The grade box edited while an export runs, the window answering all
    // along: the export keeps the grade it was given, and once it has ended
    // the edit is handled as the grade box's change (status empty, bar 0),
    // so that the success text never stands beside another grade, the
    // findings window's time included. What was typed stays: the grade the
    // export shows in place of the prompt goes only where the prompt still
    // stands.
    void gradeEditedDuringAnExport_data() {
        QTest::addColumn<bool>("fromPrompt");     // else "11" was typed before the press
        QTest::addColumn<bool>("beforeRoster");   // typed once the semester is read; else when the roster starts
        QTest::addColumn<QStringList>("typed");   // each typed over the whole box, in turn
        QTest::addColumn<bool>("anotherGrade");   // the box ends on another grade than the export's
        QTest::newRow("prompt, 9 before the roster") << true << true << QStringList{"9"} << true;
        QTest::newRow("prompt, 9 when the roster starts") << true << false << QStringList{"9"} << true;
        QTest::newRow("11, 9 before the roster") << false << true << QStringList{"9"} << true;
        QTest::newRow("prompt, 11 before the roster") << true << true << QStringList{"11"} << false;
        QTest::newRow("11, 9 and 11 again") << false << false << QStringList{"9", "11"} << false;
    }
    void gradeEditedDuringAnExport() {
        QFETCH(bool, fromPrompt);
        QFETCH(bool, beforeRoster);
        QFETCH(QStringList, typed);
        QFETCH(bool, anotherGrade);
        QStringList windowAtFindings;
        recordWindowAtFindings(windowAtFindings);
        TForm1* form = openWindow();
        connectAs(form, school_, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        if (!fromPrompt)
            typeGrade(form, "11");

        // Typed between two steps of the export, as the worker reports them:
        // after the window has shown the step, before the next one comes.
        auto* worker = form->findChild<talviron::app::WindowWorker*>();
        QObject typing;
        const auto type = [&] {
            for (const QString& text : typed)
                typeGrade(form, text);
        };
        if (beforeRoster)
            QObject::connect(worker, &talviron::app::WindowWorker::semesterRead, &typing, type);
        else
            QObject::connect(worker, &talviron::app::WindowWorker::rosterStarting, &typing, type);
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));

        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "")));
        QCOMPARE(exportFolderFiles(), QStringList{"11students.json"});
        QCOMPARE(control<QComboBox>(form, "ComboBox1")->currentText(), typed.last());
        const QString status = anotherGrade ? QString() : kSuccess;
        const int bar = anotherGrade ? 0 : 140;
        QCOMPARE(control<QLabel>(form, "Label1")->text(), status);
        QCOMPARE(control<QProgressBar>(form, "pbar")->value(), bar);
        // The findings are those of the file that was written.
        QCOMPARE(windowAtFindings, QStringList{status + " " + QString::number(bar)});
    }

    // The export replaces its previous file and says what changed, in the
    // window that shows the findings: a section under them, or alone when
    // there are none; nothing at all when nothing changed.
    void whatChangedSinceThePreviousFile() {
        const auto school = createDatabase("window_changes", std::string(schoolSchema()) + schoolRows());
        TForm1* form = openWindow();
        connectAs(form, school, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        retype(control<QLineEdit>(form, "Edit1"), "1");
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->findings.size(), 1);
        const QString findings = log_->findings.first();
        QVERIFY2(!findings.contains("Порівняно"), qPrintable(findings));

        runSql(school, "UPDATE CONTACTS SET C_LEAVE = 0 WHERE ID_C = 5;");
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(log_->findings.size(), 2);
        QCOMPARE(log_->findings.last(),
                 findings + "\nПорівняно з попереднім файлом: +1\nУчнів було 6, тепер 7.\n\nДодано (1):\n"
                            "Дорош Петро Іванович, клас 11А\n\nРеєстраційні номери (зсунулися разом з учнями, що "
                            "додані, вилучені чи перейшли):\n6 → 7: Литвин Богдан Васильович, клас 11А\n"
                            "\nУчнів у класах (було → тепер):\n11А: 3 → 4\n");

        // Grade 9 with a series has nothing to find: the comparison alone.
        retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "9");
        retype(control<QLineEdit>(form, "seriya"), QStringLiteral("ВА"));
        retype(control<QLineEdit>(form, "Edit1"), "0");
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->findings.size(), 2);
        runSql(school, "INSERT INTO CONTACTS VALUES (14, 'Олійник', 'Ганна', 'Іванівна', 2, 42, 0);\n"
                       "INSERT INTO STUD_CLASS VALUES (14, 4);");
        QStringList headingsShown;
        log_->onFindings = [&headingsShown](talviron::app::FindingsWindow& window) {
            for (const char* name : {"heading", "findingsText", "changesHeading", "changesText"})
                if (control(&window, name)->isVisible())
                    headingsShown << name;
        };
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->findings.size(), 3);
        QCOMPARE(log_->findings.last(), QStringLiteral("Порівняно з попереднім файлом: +1\nУчнів було 3, тепер 4.\n"
                                                       "\nДодано (1):\nОлійник Ганна Іванівна, клас 9А\n"
                                                       "\nУчнів у класах (було → тепер):\n9А: 1 → 2\n"));
        QCOMPARE(headingsShown, (QStringList{"heading", "changesHeading", "changesText"}));

        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->findings.size(), 3);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
    }

    // The texts go to the export as typed: a series with blanks keeps them,
    // and a grade with a blank is refused before anything is read, with a
    // message that says why, instead of writing "11 students.json".
    void textsGoToTheExportAsTyped() {
        TForm1* form = openWindow();
        connectAs(form, school_, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        auto* bar = control<QProgressBar>(form, "pbar");
        retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "11 ");
        // Refused at the press, before the worker is given anything.
        QTest::mouseClick(control(form, "Button2"), Qt::LeftButton);
        QCOMPARE(log_->errors, QStringList{"The grade \"11 \" has blanks before or after it. Type the grade as a "
                                           "plain number, such as 11 or 9."});
        QCOMPARE(bar->value(), 0);
        QVERIFY(exportFolderFiles().isEmpty());

        retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "11");
        retype(control<QLineEdit>(form, "seriya"), QStringLiteral("  Т Н "));
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 1);
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "  Т Н ")));
    }

    void findingsOfTheSampleSchoolInOneWindowAfterTheSuccessText() {
        const auto sample = sampleSchool("window_sample");
        QStringList windowAtFindings;
        recordWindowAtFindings(windowAtFindings);
        TForm1* form = openWindow();
        connectAs(form, sample, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "8");
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(log_->findings.size(), 1);
        const QStringList lines = log_->findings.first().split('\n');
        for (const std::string& finding : sampleGrade8Findings())
            QVERIFY2(lines.count(q(finding)) == 1, finding.c_str());
        QCOMPARE(headings(log_->findings.first()),
                 (QStringList{"Серію не вказано — 1", "Класи, що різняться лише схожими літерами чи пробілами — 1",
                              "Латинські й кириличні літери в одному слові — 3", "Учень у списку двічі — 1",
                              "Учні без назви класу, не включені до файлу — 1", "Порожнє прізвище чи ім’я — 2",
                              "Зайві пробіли — 2", "Недруковані символи — 1", "Стать не вказано — 2",
                              "Невідомий код статі — 1"}));
        QCOMPARE(windowAtFindings, QStringList{kSuccess + " 140"});
        // The file is written all the same, exactly as the database has it.
        QVERIFY(fileBytes("8students.json").contains(QStringLiteral("\"prizv\":\"Шевчeнко\"").toUtf8()));

        // A grade with nothing to find: no window at all.
        retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "10");
        retype(control<QLineEdit>(form, "seriya"), QStringLiteral("ВА"));
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(log_->errors.isEmpty());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
        QVERIFY(QFile::exists("10students.json"));
        QCOMPARE(log_->findings.size(), 1);
    }

    // The real window, modal, after an export of no pupils: the file is "{}"
    // and the window says why; Enter closes it.
    void findingsWindowIsModalAndClosesWithEnter() {
        const auto sample = sampleSchool("window_sample_box");
        TForm1* form = openWindow(realDialogs(log_));
        {
            ModalAnswer unexpected([](QWidget* modal) { modal->close(); });
            connectAs(form, sample, sysdbaPassword());
            QVERIFY(!unexpected.answered());
        }
        retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "7");
        QString title, text;
        ModalAnswer enter([&](QWidget* modal) {
            auto* window = qobject_cast<talviron::app::FindingsWindow*>(modal);
            if (!window) {
                modal->close();
                return;
            }
            title = window->windowTitle();
            text = window->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(enter.answered());
        QCOMPARE(title, QStringLiteral("TALVIRON"));
        QCOMPARE(text, "Немає жодного учня — 1\n"
                       "У файлі немає жодного учня: паралель 7, семестр 42 (найбільший ID_C_SEM у CONTACTS; записів "
                       "учнів із ним: 42)\n"
                       "\n"
                       "Серію не вказано — 1\n"
                       "Серію додатка до свідоцтва не вказано: у файлі вона порожня\n");
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(fileBytes("7students.json"), QByteArray("{}"));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
    }

    // A roster large enough for the check to run beside the writing: the
    // window follows the file at once, with every finding in it.
    void findingsWindowFollowsALargeExport() {
        const auto big = scratchFolder() / "window_big_school.fdb";
        QCOMPARE(shell("'" TALVIRON_SOURCE_DIR "/tools/make-big-school.sh' '" + big.string() + "' 6000 30"), 0);
        qint64 shownAt = 0;
        log_->onFindings = [&shownAt](talviron::app::FindingsWindow&) {
            shownAt = QDateTime::currentMSecsSinceEpoch();
        };
        TForm1* form = openWindow();
        connectAs(form, big, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        QTest::mouseClick(control(form, "Button2"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!log_->findings.isEmpty(), 120000);
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        // Every third pupil of the generated school has no sex recorded.
        QCOMPARE(headings(log_->findings.first()), (QStringList{"Серію не вказано — 1", "Стать не вказано — 2000"}));
        QCOMPARE(log_->findings.first().count('\n'), 2 + 1 + 2000 + 1);
        // Generous: a busy machine may be slow, a window held back is slower.
        const qint64 written = QFileInfo("11students.json").lastModified().toMSecsSinceEpoch();
        QVERIFY2(shownAt - written < 10000, qPrintable(QString::number(shownAt - written)));
    }

    void exportErrorShowsDefaultDialogAndWindowGoesOn() {
        // Pupils but no classes: the semester reads, the roster statement fails.
        const auto broken = createDatabase(
            "window_no_classes",
            "CREATE TABLE CONTACTS (ID_C INTEGER NOT NULL PRIMARY KEY, FAM VARCHAR(60), NAME VARCHAR(60),"
            " OTCH VARCHAR(60), SEX SMALLINT, ID_C_SEM INTEGER, C_LEAVE SMALLINT DEFAULT 0);\n"
            "INSERT INTO CONTACTS VALUES (1, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);\n");
        TForm1* form = openWindow(realDialogs(log_));
        {
            // Connect errors would come in a box of their own; none is expected.
            ModalAnswer unexpected([](QWidget* modal) { modal->close(); });
            connectAs(form, broken, sysdbaPassword());
            QVERIFY(!unexpected.answered());
        }
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        auto* bar = control<QProgressBar>(form, "pbar");

        SeenBox seen;
        ModalAnswer ok = answerBox(seen, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(ok.answered());
        QCOMPARE(seen.title, QStringLiteral("TALVIRON"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY2(seen.text.contains("CLASS"), qPrintable(seen.text));
        QVERIFY(seen.text.endsWith(".\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program."));
        QVERIFY(log_->exits.isEmpty());
        QCOMPARE(bar->value(), 10);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        QVERIFY(!QFile::exists("11students.json"));

        // Mend the database behind the window's back; the same window exports.
        runSql(broken,
               "CREATE TABLE CLASS (ID_CLASS INTEGER NOT NULL PRIMARY KEY, ID_NUMBER INTEGER, NAME_VIEW VARCHAR(20));\n"
               "CREATE TABLE STUD_CLASS (ID_C INTEGER, ID_CLASS INTEGER);\n"
               "COMMIT;\n"
               "INSERT INTO CLASS VALUES (1, 11, '11-А');\n"
               "INSERT INTO STUD_CLASS VALUES (1, 1);\n");
        // With a series the mended roster has nothing to find: no box at all.
        retype(control<QLineEdit>(form, "seriya"), QStringLiteral("ВА"));
        ModalAnswer unexpected([](QWidget* modal) { modal->close(); });
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(!unexpected.answered());
        QCOMPARE(fileBytes("11students.json"),
                 QByteArray::fromStdString("{\"11А\":{\"1\":" + pupilJson("Бондар", "Анна", "Петрівна", "2", "", "ВА") +
                                           "}}"));
        QCOMPARE(bar->value(), 140);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
    }

    // The school's server runs the whole school: a window left open after
    // an export holds no transaction there, so the server's oldest active
    // transaction moves on; the close then only detaches.
    void anIdleWindowHoldsNothingOpenOnTheServer() {
        TForm1* form = openWindow();
        connectAs(form, school_, sysdbaPassword());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        Observer server(school_);
        const int attachment = server.integer(
            "SELECT MAX(MON$ATTACHMENT_ID) AS N FROM MON$ATTACHMENTS "
            "WHERE MON$REMOTE_PID = ? AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
            static_cast<std::int32_t>(::getpid()));
        QVERIFY(attachment > 0);
        const char* running = "SELECT COUNT(*) AS N FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?";
        QCOMPARE(server.integer(running, attachment), 0);

        for (int i = 0; i < 2; ++i) {
            QVERIFY(clickAndWait(form, "Button2"));
            QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
            QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
            QCOMPARE(server.integer(running, attachment), 0);
        }

        QVERIFY(form->close());
        QVERIFY(log_->errors.isEmpty());
        QCOMPARE(server.integer("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", attachment),
                 0);
    }

    // A server set up as Firebird 2.5 ones are (the legacy login, no wire
    // encryption): connect and export as on any other, and a wrong password
    // is the login message.
    void aLegacyServerConnectsAndExports() {
        const auto legacy = createDatabase("window_legacy_school", std::string(schoolSchema()) + schoolRows(),
                                           "WIN1251", legacyServerHost());
        TForm1* form = openWindow();
        connectAs(form, legacy, "wrong-pw", legacyServerHost());
        QCOMPARE(log_->messages.size(), 1);
        QVERIFY2(log_->messages.first().startsWith(
                     "EIBInterBaseError: Your user name and password are not defined."),
                 qPrintable(log_->messages.first()));
        verifyNotConnected(form);

        retype(control<QLineEdit>(form, "fbpass"), q(sysdbaPassword()));
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages.size(), 1);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "")));
    }

    // talviron.ini names the login the field starts with, and may require
    // an encrypted wire: a server that cannot encrypt is then refused with
    // a message that names the setting.
    void settingsNameTheLoginAndMayRequireEncryption() {
        const QString ini = QString::fromStdString((scratchFolder() / "window-wire.ini").string());
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[connection]\nuser=SYSDBA\nwire_crypt=Required\n");
        }
        const auto legacy = createDatabase("window_wire_legacy", schoolSchema(), "WIN1251", legacyServerHost());
        form_ = std::make_unique<TForm1>(recordingDialogs(log_), ini);
        form_->show();
        TForm1* form = form_.get();
        QCOMPARE(control<QLineEdit>(form, "fbLogin")->text(), QStringLiteral("SYSDBA"));

        connectAs(form, legacy, sysdbaPassword(), legacyServerHost());
        QCOMPARE(log_->messages.size(), 1);
        QVERIFY2(log_->messages.first().startsWith(
                     "EIBInterBaseError: The server does not encrypt the connection, and wire_crypt=required in "
                     "talviron.ini asks for an encrypted one"),
                 qPrintable(log_->messages.first()));
        verifyNotConnected(form);

        // The test server encrypts: the same window connects there.
        retype(control<QLineEdit>(form, "fbhost"), q(serverHost()));
        retype(control<QLineEdit>(form, "dbname"), q(school_.string()));
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages.size(), 1);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
    }

    // Firebird settles an attachment's rights when it attaches. A DBA who
    // mends a grant after a failed export sees the next export write the
    // file, without a restart; so does one who gives the rights through the
    // role talviron.ini names.
    void aGrantGivenAfterAFailedExportIsSeenWithoutARestart_data() {
        QTest::addColumn<QString>("role");  // role= in talviron.ini; empty: none
        QTest::addColumn<QString>("grantee");
        QTest::newRow("to the login") << "" << "TALVIRON_WINDOW_READER";
        QTest::newRow("to the role of talviron.ini") << "TALVIRON_WINDOW_ROLE" << "TALVIRON_WINDOW_ROLE";
    }
    void aGrantGivenAfterAFailedExportIsSeenWithoutARestart() {
        QFETCH(QString, role);
        QFETCH(QString, grantee);
        const auto db = createDatabase("window_grant", std::string(schoolSchema()) + schoolRows());
        const std::string to = grantee.toStdString();
        runSql(db, "CREATE OR ALTER USER TALVIRON_WINDOW_READER PASSWORD 'win-pw';\n"
                   "CREATE ROLE TALVIRON_WINDOW_ROLE;\nCOMMIT;\n"
                   "GRANT TALVIRON_WINDOW_ROLE TO TALVIRON_WINDOW_READER;\n"
                   "GRANT SELECT ON CONTACTS TO " + to + ";\nGRANT SELECT ON STUD_CLASS TO " + to + ";\n");
        const QString ini = QString::fromStdString((scratchFolder() / "window-grant.ini").string());
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[connection]\nuser=TALVIRON_WINDOW_READER\nrole=" + role.toUtf8() + "\n");
        }
        TForm1* form = openWindow(ini);
        connectAs(form, db, "win-pw");
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));

        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 1);
        const QString grant = "GRANT SELECT ON CLASS TO " + grantee;
        QVERIFY2(log_->errors.first().contains(grant), qPrintable(log_->errors.first()));
        if (!role.isEmpty())
            QVERIFY2(log_->errors.first().contains("with the role " + role), qPrintable(log_->errors.first()));
        QCOMPARE(fileBytes("11students.json"), QByteArray("<missing>"));

        runSql(db, grant.toStdString() + ";\n");
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.size() == 1, qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "")));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
    }

    // A connect after such a failure attaches afresh too, where a working
    // connection refuses it.
    void aConnectAfterAMissingGrantAttachesAfresh() {
        const auto db = createDatabase("window_grant_connect", std::string(schoolSchema()) + schoolRows());
        runSql(db, "CREATE OR ALTER USER TALVIRON_WINDOW_READER PASSWORD 'win-pw';\n");
        const QString ini = QString::fromStdString((scratchFolder() / "window-grant-connect.ini").string());
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[connection]\nuser=TALVIRON_WINDOW_READER\n");
        }
        TForm1* form = openWindow(ini);
        connectAs(form, db, "win-pw");
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 1);

        QVERIFY(clickAndWait(form, "Button5"));
        QVERIFY2(log_->messages.isEmpty(), qPrintable(log_->messages.join('\n')));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        // A working connection still refuses a second connect.
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages.size(), 1);
        QVERIFY2(log_->messages.first().contains("Cannot perform operation -- DB is currently open"),
                 qPrintable(log_->messages.first()));
    }

    void theLoginFieldStartsWithTheSettingsUser() {
        const QString ini = QString::fromStdString((scratchFolder() / "window-user.ini").string());
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[connection]\nuser=TALVIRON_READER\n");
        }
        form_ = std::make_unique<TForm1>(recordingDialogs(log_), ini);
        QCOMPARE(control<QLineEdit>(form_.get(), "fbLogin")->text(), QStringLiteral("TALVIRON_READER"));
    }
};

QTEST_MAIN(WindowServerTests)
#include "window_server_tests.moc"
