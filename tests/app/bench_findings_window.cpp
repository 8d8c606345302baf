// By hand only: how long after the export file is in place the findings
// window shows, for the window as the user drives it.
//
//   bench_findings_window -platform offscreen HOST DATABASE [GRADE [PREVIOUS]]
//
// Connects through the window's own controls, presses export, and prints the
// seconds from the press to the file's last write, to the window showing,
// and between the two. Any modal window counts, so the same program measures
// whatever the window shows at the end of an export. PREVIOUS, a file, is
// put in the export's place first, so the window also shows what changed
// since it (tools/bench-compare.py --save-previous makes one with thousands
// of changes).

#include "app/Unit1.h"
#include "app/WindowDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s HOST DATABASE [GRADE [PREVIOUS]]  (password from ISC_PASSWORD)\n", argv[0]);
        return 2;
    }
    const QString grade = args.size() > 3 ? args[3] : QStringLiteral("11");
    const QString previous = args.size() > 4 ? QFileInfo(args[4]).absoluteFilePath() : QString();
    // In the current folder: its disk is the one the export writes to.
    QTemporaryDir folder(QDir::current().filePath("bench-XXXXXX"));
    if (!folder.isValid() || !QDir::setCurrent(folder.path()))
        return 1;
    const QString file = folder.filePath(grade + "students.json");
    if (args.size() > 4 && !QFile::copy(previous, file)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(args[4]));
        return 1;
    }

    auto dialogs = talviron::app::WindowDialogs::standard();
    dialogs.exitProcess = [](int code) { std::exit(code); };
    TForm1 form(dialogs, QString());
    form.show();
    auto text = [&form](const char* name, const QString& value) {
        form.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(value);
    };
    text("fbhost", args[1]);
    text("fbpass", qEnvironmentVariable("ISC_PASSWORD"));
    text("dbname", args[2]);
    form.findChild<QPushButton*>("Button5")->click();
    // The connect runs on the window's worker, which ignores an export
    // pressed before it is done.
    auto* exportButton = form.findChild<QPushButton*>("Button2");
    if (!QTest::qWaitFor([exportButton] { return exportButton->isVisible(); }, 60 * 1000)) {
        std::fprintf(stderr, "not connected within 60 s\n");
        return 1;
    }
    form.findChild<QComboBox*>("ComboBox1")->setEditText(grade);

    QElapsedTimer clock;
    qint64 fileAt = -1, shownAt = -1, shownWall = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (shownAt < 0 && modal && modal->isVisible()) {
            shownAt = clock.elapsed();
            shownWall = QDateTime::currentMSecsSinceEpoch();
            modal->close();
        }
    });
    poll.start();
    clock.start();
    QTimer::singleShot(0, exportButton, &QPushButton::click);
    if (!QTest::qWaitFor([&] { return shownAt >= 0; }, 600 * 1000)) {
        std::fprintf(stderr, "no window within 600 s (file %s)\n", QFileInfo::exists(file) ? "in place" : "missing");
        return 1;
    }
    // An export on the GUI thread lets no timer run until it ends, so the
    // file's own time says when it was written.
    const qint64 fileWall = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    fileAt = shownAt - (shownWall - fileWall);
    std::printf("file written %.2f s, window shown %.2f s, window after file %.3f s\n", fileAt / 1000.0,
                shownAt / 1000.0, (shownWall - fileWall) / 1000.0);
    return 0;
}
