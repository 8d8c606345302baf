// The texts Qt draws itself are Ukrainian, and the texts of the error dialog
// that users are told about stay as they are. Runs on Linux and, with the
// translation shipped in the package, under Wine.

#include "app/QtTranslation.h"
#include "app/WindowDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <memory>

class QtTextsTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(talviron::app::installQtTranslation(*qApp), "qtbase_uk.qm was not found"); }

    void textFieldMenuIsUkrainian() {
        QLineEdit edit;
        edit.setText(QStringLiteral("11-А"));
        edit.selectAll();
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        int entries = 0;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            ++entries;
            QVERIFY2(action->text().contains(cyrillic), qPrintable(action->text()));
        }
        QVERIFY(entries >= 5);  // undo, redo, cut, copy, paste, delete, select all
    }

    void errorDialogKeepsOkAndAbort() {
        QStringList buttons;
        QString caption;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            caption = box->windowTitle();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::Ok)->click();
        });
        const bool aborted = talviron::app::showDefaultErrorDialog(nullptr, QStringLiteral("Disk Full"));
        QVERIFY(!aborted);
        QCOMPARE(caption, QStringLiteral("TALVIRON"));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Abort"), QStringLiteral("OK")}));
    }
};

QTEST_MAIN(QtTextsTests)
#include "qt_texts_tests.moc"
