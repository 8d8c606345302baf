// talviron.ini as both programs read it. How the window shows what it read
// is in the window's own tests.

#include "settings/Settings.h"
#include "support/IniRows.h"

#include <QFile>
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
};

QTEST_GUILESS_MAIN(SettingsTests)
#include "settings_tests.moc"
