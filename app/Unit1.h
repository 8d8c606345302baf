#pragma once

// The one window of TALVIRON. It gathers the connection settings and the
// export's three texts, and shows what the database layer (db/) and the
// export core (export/) report; every rule of the export lives there.
//
// States, as the user sees them: start (settings and database path only),
// database chosen (connect button shown), connected (export controls shown,
// "Connected"), exported ("Дамп для імпорту створено!", bar full). Controls
// are only ever shown or enabled, never hidden or disabled again.
//
// The connect and the export run on a worker thread (WindowWorker), so the
// window keeps answering while the server thinks; what they report comes
// back to the handlers below, in the order the design shows it. While one
// runs, a press that would start another is ignored, and a grade typed
// during an export is handled once the export has ended, as keystrokes
// queued behind a busy window would be.

#include "app/WindowDialogs.h"
#include "app/WindowWorker.h"

#include "db/Login.h"
#include "export/RosterExport.h"
#include "settings/Route.h"
#include "settings/Settings.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The installed program: real dialogs, talviron.ini beside the executable.
    explicit TForm1(QWidget* parent = nullptr);
    // Tests answer the dialogs themselves and pick the settings file (an
    // empty path means no file at all).
    TForm1(talviron::app::WindowDialogs dialogs, QString settingsFile, QWidget* parent = nullptr);
    ~TForm1() override;

    // The window closed while its work still waited on a server that did
    // not let it stop in time: the process must end without waiting for it.
    bool leftWorkBehind() const { return worker_->leftWorkBehind(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void Button3Click();
    void Button4Click();
    void dbnameChange();
    void ComboBox1Change();
    void Button5Click();
    void Button2Click();

    template <class Signal, class Sender>
    void bind(Sender* sender, Signal signal, void (TForm1::*handler)());
    template <class Handler>
    void guarded(Handler&& handler);
    template <class Signal, class Handler>
    void onWorker(Signal signal, Handler handler);

    // What the worker reports.
    void connected(bool up);
    void connectFailed(const talviron::settings::Phrased& failure);
    void semesterRead();
    void rosterStarting();
    void exported(const talviron::exporter::ExportResult& result);
    void exportFailed(const talviron::settings::Phrased& failure);
    void forgetExported();
    bool exportEndedOnAnotherGrade();

    // What the fields supply to the login; the rest comes from talviron.ini.
    talviron::settings::Supplied typed() const;
    // The route of a press: the fields, then talviron.ini.
    talviron::settings::Connection pressed() const;
    void showError(const QString& message);
    void placeOnScreen();
    void setStatus(const QString& text);
    void advanceProgress(int step);

    Ui::TForm1* ui;
    talviron::app::WindowDialogs dialogs_;
    QString settingsFile_;
    // talviron.ini as read at start; its problems are shown once the window
    // is up.
    talviron::settings::Settings settings_;
    bool passwordTyped_ = false;
    bool placed_ = false;
    // What the grade box shows once the export has settled the grade; empty
    // when it keeps what it showed.
    QString settledGrade_;
    // The grade of the export that runs; none while none does.
    std::optional<QString> exportingGrade_;
    // The grade box's text as the window last took it in: typed, chosen or
    // set by an export.
    QString gradeNoted_;

    talviron::app::WindowWorker* worker_;
};
