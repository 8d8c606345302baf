#include "app/Unit1.h"

#include "ui_Unit1.h"

#include "app/FindingsWindow.h"

#include "db/Errors.h"
#include "db/Login.h"
#include "settings/Settings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <string>

using talviron::app::WindowDialogs;

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : TForm1(WindowDialogs::standard(), talviron::settings::besideProgram(), parent) {}

TForm1::TForm1(WindowDialogs dialogs, QString settingsFile, QWidget* parent)
    : QWidget(parent), ui(new Ui::TForm1), dialogs_(std::move(dialogs)), settingsFile_(std::move(settingsFile)) {
    ui->setupUi(this);

    // What the .ui cannot say: a fixed frame with close and minimise only,
    // the designed place (uic only sizes a top-level form), and a grade box
    // that starts with no item chosen (a .ui always leaves the first chosen).
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    move(904, 173);
    ui->ComboBox1->setCurrentIndex(-1);
    // What is typed stays as typed: completing "1" to "11" would export
    // another grade than the one the user meant.
    ui->ComboBox1->setCompleter(nullptr);
    ui->ComboBox1->setEditText(QString::fromUtf8(talviron::exporter::GradePrompt));
    ui->fbhost->setFocus();
    // The design's label widths are those of their texts in Windows' UI
    // font; where this platform's font is wider, a label widens, never clips.
    for (QLabel* label : {ui->fbLoginLabel, ui->fbhostLabel, ui->fbpassLabel, ui->fbportLabel, ui->dbnameLabel,
                          ui->seriyaLabel, ui->Label2})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

    IBXt.setDefaultDatabase(&IBXdb);

    bind(ui->Button3, &QPushButton::clicked, &TForm1::Button3Click);
    bind(ui->Button4, &QPushButton::clicked, &TForm1::Button4Click);
    bind(ui->Button5, &QPushButton::clicked, &TForm1::Button5Click);
    bind(ui->Button2, &QPushButton::clicked, &TForm1::Button2Click);
    // Only what the user does: the export itself sets the grade box's text
    // and Button3Click sets the path, and neither may count as a change.
    bind(ui->dbname, &QLineEdit::textEdited, &TForm1::dbnameChange);
    bind(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, &TForm1::ComboBox1Change);
    bind(ui->ComboBox1, &QComboBox::textActivated, &TForm1::ComboBox1Change);

    FormCreate();
}

TForm1::~TForm1() {
    delete ui;
}

template <class Signal, class Sender>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

// Qt here is built without exception tables, so nothing may unwind through
// its frames: every handler ends in this guard, which shows the error's
// message in the default error dialog (OK carries on, Abort ends the program)
// and leaves the window as the error left it.
template <class Handler>
void TForm1::guarded(Handler&& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    // Outside the catch: the dialog runs an event loop of its own, and any
    // handler it dispatches must not meet a half-handled exception.
    if (dialogs_.error(this, message))
        dialogs_.exitProcess(0);
}

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    // A failed commit or detach has been shown; the user meant to leave, and
    // the connection's destructor still rolls back and detaches.
    event->accept();
}

void TForm1::setStatus(const QString& text) {
    ui->Label1->setText(text);
    ui->Label1->adjustSize();
}

void TForm1::advanceProgress(int step) {
    ui->pbar->setValue(std::min(ui->pbar->value() + step, ui->pbar->maximum()));
}

void TForm1::FormCreate() {
    const auto settings = talviron::settings::read(settingsFile_);
    ui->fbpass->setText(settings.defaultPassword);
    connectTimeoutSeconds_ = settings.connectTimeout;
    // The design's own texts too: its label widths are those of Windows' UI
    // font, and a wider font would clip them.
    if (!settings.phone.isEmpty())
        ui->Label3->setText(settings.phone);
    ui->Label3->adjustSize();
    // It sits at the window's right side, so an address longer than the
    // design's grows to the left instead of out of the window.
    const int right = ui->Label4->geometry().right();
    if (!settings.email.isEmpty())
        ui->Label4->setText(settings.email);
    ui->Label4->adjustSize();
    ui->Label4->move(std::min(ui->Label4->x(), right + 1 - ui->Label4->width()), ui->Label4->y());
}

void TForm1::FormClose() {
    // Commits the transaction the last export left running, then detaches.
    IBXdb.close();
}

void TForm1::Button3Click() {
    const auto chosen =
        dialogs_.openFile(this, QStringLiteral("FireBird database (*.fdb);;Any files (*)"));
    if (!chosen)
        return;
    ui->dbname->setText(QDir::toNativeSeparators(QFileInfo(*chosen).absoluteFilePath()));
    ui->Button5->show();
}

void TForm1::Button4Click() {
    ui->fbLogin->setReadOnly(false);
    ui->fbpass->setReadOnly(false);
    ui->fbhost->setReadOnly(false);
}

void TForm1::dbnameChange() {
    ui->Button5->show();
}

void TForm1::ComboBox1Change() {
    ui->pbar->setValue(0);
    setStatus(QString());
}

void TForm1::Button5Click() {
    try {
        // A second connect is refused here, before anything of the live
        // connection changes.
        talviron::db::setLogin(IBXdb, {.host = utf8(ui->fbhost->text()),
                                       .path = utf8(ui->dbname->text()),
                                       .user = utf8(ui->fbLogin->text()),
                                       .password = utf8(ui->fbpass->text()),
                                       .connectTimeout = connectTimeoutSeconds_});
        IBXdb.open();
        if (IBXdb.connected()) {
            setStatus(QStringLiteral("Connected"));
            ui->Button2->setEnabled(true);
            ui->Label2->show();
            ui->Edit1->show();
            ui->ComboBox1->show();
            ui->Button2->show();
            ui->pbar->show();
            ui->seriya->show();
            ui->seriyaLabel->show();
        } else {
            setStatus(QStringLiteral("LoL"));
        }
    } catch (const talviron::Error& e) {
        dialogs_.message(this, QString::fromStdString(e.shown()));
    } catch (const std::exception& e) {
        dialogs_.message(this, QStringLiteral("Exception: ") + QString::fromUtf8(e.what()));
    }
}

void TForm1::Button2Click() {
    talviron::exporter::ExportInputs inputs;
    inputs.gradeText = utf8(ui->ComboBox1->currentText());
    inputs.firstNumberText = utf8(ui->Edit1->text());
    inputs.seriya = utf8(ui->seriya->text());

    talviron::exporter::ExportHooks hooks;
    hooks.semesterRead = [this] { advanceProgress(10); };
    // A programmatic text, so ComboBox1Change stays quiet and the bar keeps
    // the step it has just made.
    hooks.gradeSettled = [this](const std::string& grade) {
        ui->ComboBox1->setEditText(QString::fromStdString(grade));
    };

    const auto result = roster.run(inputs, hooks);

    advanceProgress(10);
    ui->pbar->setValue(ui->pbar->maximum());
    setStatus(QStringLiteral("Дамп для імпорту створено!"));
    talviron::app::showFindings(this, dialogs_, result);
}
