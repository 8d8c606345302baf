#pragma once

// What the window test programs need: the window's controls by the names of
// its design, a recording stand-in for its dialogs, a way to answer a real
// modal dialog, typing that Qt Test's keyClicks cannot do (Cyrillic) and
// what a user types to connect, and the fixture of the tests against the
// private server.

#include "app/FindingsWindow.h"
#include "app/Unit1.h"
#include "app/WindowDialogs.h"
#include "app/WindowWorker.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace talviron::testing {

template <class T = QWidget>
T* control(QWidget* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("the window has no control %s of that kind", name);
    return w;
}

// What the window asked of its dialogs, and what the test answers.
struct DialogLog {
    QStringList fileFilters;
    QStringList messages;
    QStringList findings;  // the whole text of each findings window
    QStringList errors;
    QList<int> exits;
    std::optional<QString> fileAnswer;  // nothing: the user cancels
    bool abortAnswer = false;
    QStringList saveProposals;          // where each save dialog started
    std::optional<QString> saveAnswer;  // nothing: the user cancels
    // Called with each findings window, shown (not modally), before it closes.
    std::function<void(app::FindingsWindow&)> onFindings;
};

inline app::WindowDialogs recordingDialogs(const std::shared_ptr<DialogLog>& log) {
    app::WindowDialogs d;
    d.openFile = [log](QWidget*, const QString& filter) {
        log->fileFilters << filter;
        return log->fileAnswer;
    };
    d.saveFile = [log](QWidget*, const QString& proposed, const QString&) {
        log->saveProposals << proposed;
        return log->saveAnswer;
    };
    d.message = [log](QWidget*, const QString& text) { log->messages << text; };
    d.findings = [log](app::FindingsWindow& window) {
        window.show();
        log->findings << window.text();
        if (log->onFindings)
            log->onFindings(window);
        window.close();
    };
    d.error = [log](QWidget*, const QString& message) {
        log->errors << message;
        return log->abortAnswer;
    };
    d.exitProcess = [log](int code) { log->exits << code; };
    return d;
}

// The real dialogs, except that Abort is recorded instead of ending the test.
inline app::WindowDialogs realDialogs(const std::shared_ptr<DialogLog>& log) {
    app::WindowDialogs d = app::WindowDialogs::standard();
    d.exitProcess = [log](int code) { log->exits << code; };
    return d;
}

// Waits for the next modal widget and hands it to `answer`, which must close
// it. Polls rather than firing once, so it works whatever runs in between;
// and answers that widget again until it has closed, because an answer can
// come too early to count (a file dialog still reading its folder in a
// thread of its own ignores the file it is given).
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (answered_) {
                if (!modal_ || !modal_->isVisible()) {
                    timer_.stop();
                    return;
                }
                answer_(modal_);
                return;
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            answered_ = true;
            modal_ = modal;
            answer_(modal);
        });
        timer_.start();
    }
    bool answered() const { return answered_; }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool answered_ = false;
    QPointer<QWidget> modal_;
};

// What a message box showed when it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
};

// Answers the next modal message box with `press`, after noting what it
// showed in `seen`; any other modal widget is just closed.
inline ModalAnswer answerBox(SeenBox& seen, std::function<void(QMessageBox*)> press) {
    return ModalAnswer([&seen, press = std::move(press)](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.escapeButton = box->standardButton(qobject_cast<QAbstractButton*>(box->escapeButton()));
        press(box);
    });
}

// The status label after an export that ended normally.
inline const QString kSuccess = QStringLiteral("Дамп для імпорту створено!");

// What a file holds, or "<missing>".
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Clicks a button that starts the window's work (connect, export) and waits
// until the worker has reported how it ended and the window has shown it.
// False when nothing was reported in time.
inline bool clickAndWait(QWidget* form, const char* button, int timeoutMs = 60000) {
    auto* worker = form->findChild<app::WindowWorker*>();
    if (!worker)
        qFatal("the window has no worker");
    int ended = 0;
    QObject context;
    const auto count = [&ended] { ++ended; };
    // Connected after the window's own handlers, so these run once the
    // window has shown the outcome.
    QObject::connect(worker, &app::WindowWorker::connected, &context, count);
    QObject::connect(worker, &app::WindowWorker::connectFailed, &context, count);
    QObject::connect(worker, &app::WindowWorker::exported, &context, count);
    QObject::connect(worker, &app::WindowWorker::exportFailed, &context, count);
    QTest::mouseClick(control(form, button), Qt::LeftButton);
    return QTest::qWaitFor([&ended] { return ended > 0; }, timeoutMs);
}

// Types as a user would, one key event per character.
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Replaces the whole text of an edit as a user would: select all, type.
inline void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        typeText(edit, text);
}

// What a user types before pressing connect: unlocks the settings, then
// host, password (when given; else the field keeps what it shows) and path.
inline void typeConnection(QWidget* form, const std::string& host, const std::filesystem::path& database,
                           const std::optional<QString>& password = std::nullopt) {
    QTest::mouseClick(control(form, "Button4"), Qt::LeftButton);
    retype(control<QLineEdit>(form, "fbhost"), q(host));
    if (password)
        retype(control<QLineEdit>(form, "fbpass"), *password);
    retype(control<QLineEdit>(form, "dbname"), q(database.string()));
}

// Types into the grade box as a user would.
inline void typeGrade(QWidget* form, const QString& text) {
    retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), text);
}

// A new window in `slot`, shown and active, as a user finds it after start.
inline TForm1* showWindow(std::unique_ptr<TForm1>& slot, app::WindowDialogs dialogs, const QString& settingsFile) {
    slot = std::make_unique<TForm1>(std::move(dialogs), settingsFile);
    slot->show();
    slot->activateWindow();
    if (!QTest::qWaitForWindowActive(slot.get()))
        qWarning("the window did not become active");
    return slot.get();
}

// The tests of the window against the private server: each starts with a
// fresh log of the dialogs and an empty working folder, where every export
// lands, and ends with its window closed. The test class calls these from
// its initTestCase, init and cleanup.
class WindowFixture {
protected:
    // The school database of the test program, and its export folder.
    void makeSchool(const std::string& name, const std::string& sql, const std::string& exportFolder) {
        school_ = createDatabase(name, sql);
        exportFolder_ = q((scratchFolder() / exportFolder).string());
    }

    void startTest() {
        log_ = std::make_shared<DialogLog>();
        QDir(exportFolder_).removeRecursively();
        QVERIFY(QDir().mkpath(exportFolder_));
        QVERIFY(QDir::setCurrent(exportFolder_));
    }

    void endTest() {
        if (form_)
            form_->close();
        form_.reset();
    }

    // The window, shown and active; `settingsFile` empty: no talviron.ini.
    TForm1* openWindow(app::WindowDialogs dialogs, const QString& settingsFile = QString()) {
        return showWindow(form_, std::move(dialogs), settingsFile);
    }
    TForm1* openWindow(const QString& settingsFile = QString()) {
        return openWindow(recordingDialogs(log_), settingsFile);
    }

    // The files in the export folder, hidden ones (a temporary file) included.
    QStringList exportFolderFiles() const { return QDir(exportFolder_).entryList(QDir::Files | QDir::Hidden); }

    std::filesystem::path school_;
    QString exportFolder_;
    std::shared_ptr<DialogLog> log_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace talviron::testing
