// talviron.ini as both programs read it. How the window shows what it read
// is in the window's own tests.

#include "settings/Settings.h"
#include "support/IniRows.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using talviron::settings::DefaultConnectTimeout;

class SettingsTests : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

private slots:
    void read_data() {
        QTest::addColumn<QString>("iniText");  // empty: no file at all
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("timeout");

        QTest::newRow("no file") << "" << "" << DefaultConnectTimeout;
        for (const auto& row : talviron::testing::iniPasswordRows)
            QTest::newRow(row.tag) << row.iniText << row.password << DefaultConnectTimeout;
        QTest::newRow("timeout given") << "[connection]\nconnect_timeout=40\n" << "" << 40;
        QTest::newRow("timeout zero") << "[connection]\nconnect_timeout=0\n" << "" << 0;
        QTest::newRow("timeout negative") << "[connection]\nconnect_timeout=-5\n" << "" << DefaultConnectTimeout;
        QTest::newRow("timeout not a number")
            << "[connection]\nconnect_timeout=15s\n" << "" << DefaultConnectTimeout;
        QTest::newRow("timeout in the wrong section") << "[contacts]\nconnect_timeout=40\n" << "" << DefaultConnectTimeout;
    }
    void read() {
        QFETCH(QString, iniText);
        QFETCH(QString, password);
        QFETCH(int, timeout);

        QString path = scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
        if (!iniText.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(iniText.toUtf8());
        }
        const auto settings = talviron::settings::read(path);
        QCOMPARE(settings.defaultPassword, password);
        QCOMPARE(settings.connectTimeout, timeout);
    }

#ifdef TALVIRON_INI_VALUE
    // tools/ini_value.py, which the scripts read talviron.ini with, gives
    // every value as the programs read it.
    void scriptReadsAsThePrograms_data() {
        QTest::addColumn<QByteArray>("iniBytes");

        for (const auto& row : talviron::testing::iniPasswordRows)
            QTest::newRow(row.tag) << QByteArray(row.iniText);
        QTest::newRow("shipped") << QByteArray("[connection]\ndefault_password=quillbank\nconnect_timeout=15\n"
                                               "[contacts]\nphone=+380 44 000 00 00\nemail=support@talviron.example\n");
        QTest::newRow("comment after the value") << QByteArray("[connection]\ndefault_password=abc ; the old one\n");
        QTest::newRow("comment lines and blank lines")
            << QByteArray("; a comment\n\n[connection]\n; default_password=no\n  default_password =  yes  \n");
        QTest::newRow("quoted = and blanks around") << QByteArray("[connection]\ndefault_password=  \"a=b\"  \n");
        QTest::newRow("quotes in the middle") << QByteArray("[connection]\ndefault_password=ab\"c d\"e\n");
        QTest::newRow("quotes span lines") << QByteArray("[connection]\ndefault_password=\"a\nb\"\n");
        QTest::newRow("escapes") << QByteArray("[connection]\ndefault_password=a\\tb\\x41\\101\\\"\\;c\\\\\n");
        QTest::newRow("escaped blank at the end") << QByteArray("[connection]\ndefault_password=ab\\ \n");
        QTest::newRow("list with blanks") << QByteArray("[connection]\ndefault_password= a , b ,\" c \"\n");
        QTest::newRow("at signs") << QByteArray("[connection]\ndefault_password=@@x\n[contacts]\nphone=@String(p)\n");
        QTest::newRow("last one wins")
            << QByteArray("[connection]\ndefault_password=one\n[contacts]\n[connection]\ndefault_password=two\n");
        QTest::newRow("other section") << QByteArray("[contacts]\ndefault_password=no\n");
        QTest::newRow("UTF-8, BOM and CR LF")
            << QByteArray("\xef\xbb\xbf[connection]\r\ndefault_password=\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\r\n");
        QTest::newRow("empty value") << QByteArray("[connection]\ndefault_password=\n");
    }
    void scriptReadsAsThePrograms() {
        QFETCH(QByteArray, iniBytes);

        const QString path = scratch_.filePath(QStringLiteral("script-%1.ini").arg(QTest::currentDataTag()));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(iniBytes);
        }
        const auto settings = talviron::settings::read(path);
        const QList<QPair<QString, QString>> keys = {
            {"connection/default_password", settings.defaultPassword},
            {"contacts/phone", settings.phone},
            {"contacts/email", settings.email},
        };
        for (const auto& [key, expected] : keys) {
            QProcess script;
            script.start(QStringLiteral("python3"),
                         {QStringLiteral(TALVIRON_INI_VALUE), path, key.section('/', 0, 0), key.section('/', 1)});
            QVERIFY2(script.waitForFinished(30000), qPrintable(script.errorString()));
            QCOMPARE(script.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(script.readAllStandardOutput()), expected);
        }
    }
#endif
};

QTEST_GUILESS_MAIN(SettingsTests)
#include "settings_tests.moc"
