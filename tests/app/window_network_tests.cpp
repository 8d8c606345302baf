// The window on a school network as it is: a server that accepts and never
// answers, one that goes silent in the middle of an export, one that drops
// every connection (a restart). The window keeps answering all along, a close
// ends within 2 s, and a lost server can be reached again without a restart.

#include "WindowTestSupport.h"

#include "app/StopSignals.h"

#include "support/StallProxy.h"
#include "support/TestDatabase.h"
#ifndef Q_MOC_RUN
#include "support/school_fixture.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace talviron::testing;

namespace {

// Counts the ticks of a timer on the GUI thread: they only come while the
// event loop runs, that is, while the window answers.
class Ticks {
public:
    Ticks() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++count_; });
        timer_.start(10);
    }
    int count() const { return count_; }

private:
    QTimer timer_;
    int count_ = 0;
};

}  // namespace

class WindowNetworkTests : public QObject, public WindowFixture {
    Q_OBJECT

    QTemporaryDir scratch_;

    // A talviron.ini with short waits, so that a test never waits long.
    QString settingsWith(int connectTimeout, int readTimeout) {
        const QString path = scratch_.filePath(QStringLiteral("t%1-%2.ini").arg(connectTimeout).arg(readTimeout));
        QFile ini(path);
        if (!ini.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        ini.write(QStringLiteral("[connection]\ndefault_password=%1\nconnect_timeout=%2\nread_timeout=%3\n")
                      .arg(q(sysdbaPassword()))
                      .arg(connectTimeout)
                      .arg(readTimeout)
                      .toUtf8());
        return path;
    }

    // Connected through `host`, and one export done there.
    void connectAndExport(QWidget* form, const std::string& host) {
        typeConnection(form, host, school_);
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(0, "")));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
    }

private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        makeSchool("window_network_school", std::string(schoolSchema()) + schoolRows(), "network-exports");
    }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    // The connect waits on a server that never answers: the window paints
    // and answers meanwhile, a second press starts nothing, and closing it
    // ends the wait within 2 s.
    void answersWhileAConnectWaitsAndClosesWithin2s() {
        const SilentServer silent;
        TForm1* form = openWindow(settingsWith(30, 30));
        typeConnection(form, "127.0.0.1/" + std::to_string(silent.port()), "/school.fdb");

        QElapsedTimer pressed;
        pressed.start();
        QTest::mouseClick(control(form, "Button5"), Qt::LeftButton);
        QVERIFY2(pressed.elapsed() < 1000, qPrintable(QString::number(pressed.elapsed())));
        Ticks ticks;
        QTRY_VERIFY(ticks.count() >= 20);
        QTest::mouseClick(control(form, "Button5"), Qt::LeftButton);
        QTest::mouseClick(control(form, "Button4"), Qt::LeftButton);
        QTRY_VERIFY(ticks.count() >= 40);
        // Still waiting: nothing came back, nothing changed.
        QVERIFY(log_->messages.isEmpty());
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("            "));

        QElapsedTimer closing;
        closing.start();
        QVERIFY(form->close());
        QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!form->isVisible());
        QVERIFY(log_->messages.isEmpty());
        QVERIFY(log_->errors.isEmpty());
        // The attach still waits on the server: the program must end
        // without waiting for it.
        QVERIFY(form_->leftWorkBehind());
    }

    // A connect that runs out of time ends with its box, once, although the
    // button was pressed twice; the next press connects as before.
    void connectTimeoutThenConnectAgain() {
        const SilentServer silent;
        TForm1* form = openWindow(settingsWith(1, 30));
        typeConnection(form, "127.0.0.1/" + std::to_string(silent.port()), school_);
        QTest::mouseClick(control(form, "Button5"), Qt::LeftButton);
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages.size(), 1);
        QVERIFY2(log_->messages.first().startsWith("EIBInterBaseError: "), qPrintable(log_->messages.first()));

        // Had the second press been kept for later, its attempt would run
        // now and answer this press with a second box.
        retype(control<QLineEdit>(form, "fbhost"), q(serverHost()));
        QVERIFY(clickAndWait(form, "Button5"));
        QCOMPARE(log_->messages.size(), 1);
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
    }

    // The server goes silent in the middle of an export: the export gives up
    // after read_timeout with a message that says so, the window answering
    // all along; the file of the earlier export stays, and the success text
    // goes.
    void stalledExportEndsWithTheMessage() {
        StallProxy proxy(std::stoi(serverPort()));
        TForm1* form = openWindow(settingsWith(5, 2));
        connectAndExport(form, proxy.host());
        const QByteArray before = fileBytes("11students.json");
        auto* bar = control<QProgressBar>(form, "pbar");

        proxy.silenceAfter(1);
        Ticks ticks;
        QElapsedTimer exporting;
        exporting.start();
        QVERIFY(clickAndWait(form, "Button2", 30000));
        QVERIFY(proxy.struck());
        QCOMPARE(log_->errors.size(), 1);
        QVERIFY2(log_->errors.first().contains("stopped answering"), qPrintable(log_->errors.first()));
        QVERIFY2(log_->errors.first().contains("read_timeout"), qPrintable(log_->errors.first()));
        // read_timeout is 2 s; the rest is a busy machine's margin.
        QVERIFY2(exporting.elapsed() < 15000, qPrintable(QString::number(exporting.elapsed())));
        QVERIFY(ticks.count() >= 20);
        QCOMPARE(fileBytes("11students.json"), before);
        QCOMPARE(exportFolderFiles(), QStringList{"11students.json"});
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QString());
        QCOMPARE(bar->value(), 140);
    }

    // The server goes silent in the middle of an export, and the user closes
    // the window (or the program gets SIGTERM): it ends within 2 s, the
    // earlier file as it was.
    void closeDuringAStalledExport_data() {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("close button") << false;
        QTest::newRow("stop signal") << true;
    }
    void closeDuringAStalledExport() {
        QFETCH(bool, bySignal);
        StallProxy proxy(std::stoi(serverPort()));
        TForm1* form = openWindow(settingsWith(5, 60));
        connectAndExport(form, proxy.host());
        const QByteArray before = fileBytes("11students.json");

        proxy.silenceAfter(1);
        QTest::mouseClick(control(form, "Button2"), Qt::LeftButton);
        QTRY_VERIFY(proxy.struck());
        QElapsedTimer closing;
        closing.start();
        if (bySignal)
            talviron::app::closeForStop(*form);
        else
            QVERIFY(form->close());
        QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
        // Stopped, not merely left to itself.
        QVERIFY(!form_->leftWorkBehind());
        QVERIFY(!form->isVisible());
        QVERIFY2(log_->errors.isEmpty(), qPrintable(log_->errors.join('\n')));
        QCOMPARE(fileBytes("11students.json"), before);
        QCOMPARE(exportFolderFiles(), QStringList{"11students.json"});
    }

    // Every connection is dropped in the middle of an export (the server
    // restarts): the export fails saying the connection was lost, and then
    // the next connect, or straight away the next export, reaches the
    // server afresh and the file is right.
    void lostServerIsReachedAgain_data() {
        QTest::addColumn<bool>("connectFirst");
        QTest::newRow("connect, then export") << true;
        QTest::newRow("export at once") << false;
    }
    void lostServerIsReachedAgain() {
        QFETCH(bool, connectFirst);
        StallProxy proxy(std::stoi(serverPort()));
        TForm1* form = openWindow(settingsWith(5, 30));
        connectAndExport(form, proxy.host());
        QVERIFY(QFile::remove("11students.json"));

        proxy.dropAfter(1);
        QVERIFY(clickAndWait(form, "Button2"));
        QVERIFY(proxy.struck());
        QCOMPARE(log_->errors.size(), 1);
        QVERIFY2(log_->errors.first().contains("connection to the server was lost"), qPrintable(log_->errors.first()));
        QVERIFY(!QFile::exists("11students.json"));

        if (connectFirst) {
            QVERIFY(clickAndWait(form, "Button5"));
            QVERIFY2(log_->messages.isEmpty(), qPrintable(log_->messages.join('\n')));
            QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Connected"));
        }
        retype(control<QLineEdit>(form, "seriya"), QStringLiteral("ТН"));
        retype(control<QLineEdit>(form, "Edit1"), "7");
        QVERIFY(clickAndWait(form, "Button2"));
        QCOMPARE(log_->errors.size(), 1);
        QCOMPARE(fileBytes("11students.json"), QByteArray::fromStdString(grade11Json(7, "ТН")));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kSuccess);
    }
};

QTEST_MAIN(WindowNetworkTests)
#include "window_network_tests.moc"
