// talviron.ini as both programs read it. How the window shows what it read
// is in the window's own tests.

#include "settings/Settings.h"
#include "support/IniRows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringEncoder>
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
    // every value as the programs read it. One Python for all the files: a
    // start of Python costs seconds on a busy machine.
    void scriptReadsAsThePrograms() {
        QList<QPair<QString, QByteArray>> rows = {
            {"shipped", QByteArray("[connection]\ndefault_password=quillbank\nconnect_timeout=15\n"
                                   "[contacts]\nphone=+380 44 000 00 00\nemail=support@talviron.example\n")},
            {"comment after the value", QByteArray("[connection]\ndefault_password=abc ; the old one\n")},
            {"comment lines and blank lines",
             QByteArray("; a comment\n\n[connection]\n; default_password=no\n  default_password =  yes  \n")},
            {"quoted = and blanks around", QByteArray("[connection]\ndefault_password=  \"a=b\"  \n")},
            {"quotes in the middle", QByteArray("[connection]\ndefault_password=ab\"c d\"e\n")},
            {"quotes span lines", QByteArray("[connection]\ndefault_password=\"a\nb\"\n")},
            {"escapes", QByteArray("[connection]\ndefault_password=a\\tb\\x41\\101\\\"\\;c\\\\\n")},
            {"escaped blank at the end", QByteArray("[connection]\ndefault_password=ab\\ \n")},
            {"list with blanks", QByteArray("[connection]\ndefault_password= a , b ,\" c \"\n")},
            {"at signs", QByteArray("[connection]\ndefault_password=@@x\n[contacts]\nphone=@String(p)\n")},
            {"last one wins",
             QByteArray("[connection]\ndefault_password=one\n[contacts]\n[connection]\ndefault_password=two\n")},
            {"other section", QByteArray("[contacts]\ndefault_password=no\n")},
            {"UTF-8, BOM and CR LF",
             QByteArray("\xef\xbb\xbf[connection]\r\ndefault_password=\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\r\n")},
            {"empty value", QByteArray("[connection]\ndefault_password=\n")},
        };
        for (const auto& row : talviron::testing::iniPasswordRows)
            rows.append({QString::fromUtf8(row.tag), QByteArray(row.iniText)});

        QStringList paths;
        for (const auto& [tag, bytes] : rows) {
            paths << scratch_.filePath(QStringLiteral("script-%1.ini").arg(paths.size()));
            QFile out(paths.last());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        const QString driver = QStringLiteral(
            "import importlib.util, json, sys\n"
            "spec = importlib.util.spec_from_file_location('ini_value', sys.argv[1])\n"
            "ini = importlib.util.module_from_spec(spec)\n"
            "spec.loader.exec_module(ini)\n"
            "keys = [('connection', 'default_password'), ('contacts', 'phone'), ('contacts', 'email')]\n"
            "print(json.dumps([[ini.value(open(p, 'rb').read(), s, k) for s, k in keys] for p in sys.argv[2:]]))\n");
        QProcess script;
        script.start(QStringLiteral("python3"), QStringList{"-c", driver, QStringLiteral(TALVIRON_INI_VALUE)} + paths);
        QVERIFY2(script.waitForFinished(120000), qPrintable(script.errorString()));
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
        const QJsonArray values = QJsonDocument::fromJson(script.readAllStandardOutput()).array();
        QCOMPARE(values.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const auto settings = talviron::settings::read(paths[i]);
            const QJsonArray read = values[i].toArray();
            const QStringList byScript{read[0].toString(), read[1].toString(), read[2].toString()};
            const QStringList byProgram{settings.defaultPassword, settings.phone, settings.email};
            QVERIFY2(byScript == byProgram, qPrintable(QStringLiteral("%1: the script read [%2], the programs [%3]")
                                                           .arg(rows[i].first, byScript.join("|"), byProgram.join("|"))));
        }
    }
#endif

    // Every encoding Notepad saves in, always with CR LF.
    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");

        const QString text = QStringLiteral(
            "; Налаштування школи\r\n[connection]\r\ndefault_password=\"Ґалина;Їжак\"\r\nconnect_timeout=20\r\n"
            "[contacts]\r\nphone=Олена Є. +380 44 000 00 00\r\n");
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
        QVERIFY2(ansi.isValid(), "this Qt has no Windows-1251 converter");
        const QByteArray ansiBytes = ansi.encode(text);
        QVERIFY2(!ansiBytes.contains('?'), "the ANSI code page has no Cyrillic letters");
        QTest::newRow("ANSI") << ansiBytes;
    }
    void encodings() {
        QFETCH(QByteArray, bytes);

        const QString path = scratch_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
        out.close();

        const auto settings = talviron::settings::read(path);
        QCOMPARE(settings.defaultPassword, QStringLiteral("Ґалина;Їжак"));
        QCOMPARE(settings.connectTimeout, 20);
        QCOMPARE(settings.phone, QStringLiteral("Олена Є. +380 44 000 00 00"));
    }

    // Bytes that are not UTF-8 but are Cyrillic words in
    // Windows-1251; a UTF-8 text with the same letters stays as it is.
    void decodeText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1251") << QByteArray("\xcf\xe0\xf0\xee\xeb\xfc \xb2") << QStringLiteral("Пароль І");
        QTest::newRow("UTF-8") << QStringLiteral("Пароль І").toUtf8() << QStringLiteral("Пароль І");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("only a UTF-16 BOM") << QByteArray("\xff\xfe") << QString();
    }
    void decodeText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(talviron::settings::decodeText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(SettingsTests)
#include "settings_tests.moc"
