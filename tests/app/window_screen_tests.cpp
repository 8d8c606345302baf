// The window on a 1024×768 screen (Qt's offscreen platform, given that
// screen by the configuration file this test runs with): the designed place
// would put two thirds of the window off it, so the window moves just as far
// as keeps it whole on the screen.

#include "app/Unit1.h"
#include "app/WindowDialogs.h"

#include <QScreen>
#include <QtTest>

class WindowScreenTests : public QObject {
    Q_OBJECT

private slots:
    void wholeOnASmallScreen() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // Without its configuration file the platform's own screen would
        // prove nothing.
        QCOMPARE(screen->availableGeometry(), QRect(0, 0, 1024, 768));

        TForm1 form(talviron::app::WindowDialogs::standard(), QString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.screen(), screen);
        QVERIFY(screen->availableGeometry().contains(form.frameGeometry()));
        // Only as far left as needed; the height fits, so the top stays.
        QCOMPARE(form.pos(), QPoint(1024 - form.frameGeometry().width(), 173));
        QCOMPARE(form.size(), QSize(359, 486));
    }
};

QTEST_MAIN(WindowScreenTests)
#include "window_screen_tests.moc"
