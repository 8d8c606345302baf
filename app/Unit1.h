#pragma once

// The one window of TALVIRON. It gathers the connection settings and the
// export's three texts, and shows what the database layer (db/) and the
// export core (export/) report; every rule of the export lives there.
//
// States, as the user sees them: start (settings and database path only),
// database chosen (connect button shown), connected (export controls shown,
// "Connected"), exported ("Дамп для імпорту створено!", bar full). Controls
// are only ever shown or enabled, never hidden or disabled again.

#include "app/WindowDialogs.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "export/RosterExport.h"
#include "settings/Settings.h"

#include <QString>
#include <QWidget>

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

protected:
    void closeEvent(QCloseEvent* event) override;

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

    void setStatus(const QString& text);
    void advanceProgress(int step);

    Ui::TForm1* ui;
    talviron::app::WindowDialogs dialogs_;
    QString settingsFile_;
    int connectTimeoutSeconds_ = talviron::settings::DefaultConnectTimeout;

    // Declared in this order so that they go in reverse: the query and the
    // transaction let go of the connection before it is destroyed.
    talviron::db::Connection IBXdb;
    talviron::db::Transaction IBXt;
    talviron::db::Query IBXq{"IBXq"};
    // Keeps the semester, the numbering and the pupil table between exports.
    talviron::exporter::RosterExport roster{IBXdb, IBXt, IBXq};
};
