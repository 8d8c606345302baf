#include "app/Unit1.h"

#include "ui_Unit1.h"

#include "app/ExportFolder.h"
#include "app/FindingsWindow.h"
#include "app/GradeChoice.h"
#include "app/ScreenPlace.h"

#include "export/roster/FirstNumber.h"
#include "settings/Messages.h"
#include "settings/RecordFolder.h"
#include "settings/Settings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

using talviron::settings::Phrased;
using talviron::app::WindowDialogs;
using talviron::app::WindowWorker;

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

const QString kExported = QStringLiteral("Дамп для імпорту створено!");

// A close while the server keeps silent ends within this, whatever runs.
constexpr std::chrono::milliseconds CloseLimit{1500};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : TForm1(WindowDialogs::standard(), QString::fromStdU16String(talviron::settings::besideProgram().u16string()),
             parent) {}

TForm1::TForm1(WindowDialogs dialogs, QString settingsFile, QWidget* parent)
    : QWidget(parent),
      ui(new Ui::TForm1),
      dialogs_(std::move(dialogs)),
      settingsFile_(std::move(settingsFile)),
      worker_(new WindowWorker(this)) {
    ui->setupUi(this);

    // What the .ui cannot say: a fixed frame with close and minimise only,
    // the designed place (uic only sizes a top-level form), and a grade box
    // that starts with no item chosen (a .ui always leaves the first chosen).
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    placeOnScreen();
    ui->ComboBox1->setCurrentIndex(-1);
    // What is typed stays as typed: completing "1" to "11" would export
    // another grade than the one the user meant.
    ui->ComboBox1->setCompleter(nullptr);
    ui->ComboBox1->setEditText(QString::fromUtf8(talviron::app::GradePrompt));
    gradeNoted_ = ui->ComboBox1->currentText();
    ui->fbhost->setFocus();
    // The design's label widths are those of their texts in Windows' UI
    // font; where this platform's font is wider, a label widens, never clips.
    for (QLabel* label : {ui->fbLoginLabel, ui->fbhostLabel, ui->fbpassLabel, ui->fbportLabel, ui->dbnameLabel,
                          ui->seriyaLabel, ui->Label2})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

    bind(ui->Button3, &QPushButton::clicked, &TForm1::Button3Click);
    bind(ui->Button4, &QPushButton::clicked, &TForm1::Button4Click);
    bind(ui->Button5, &QPushButton::clicked, &TForm1::Button5Click);
    bind(ui->Button2, &QPushButton::clicked, &TForm1::Button2Click);
    // Only what the user does: the export itself sets the grade box's text
    // and Button3Click sets the path, and neither may count as a change.
    bind(ui->dbname, &QLineEdit::textEdited, &TForm1::dbnameChange);
    bind(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, &TForm1::ComboBox1Change);
    // Qt also reports an item as chosen when the box loses focus showing a
    // typed text that names one: only a choice that changes the text counts.
    connect(ui->ComboBox1, &QComboBox::textActivated, this, [this](const QString& text) {
        if (text != gradeNoted_)
            guarded([this] { ComboBox1Change(); });
    });
    connect(ui->fbpass, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });

    onWorker(&WindowWorker::connected, &TForm1::connected);
    onWorker(&WindowWorker::connectFailed, &TForm1::connectFailed);
    onWorker(&WindowWorker::semesterRead, &TForm1::semesterRead);
    onWorker(&WindowWorker::rosterStarting, &TForm1::rosterStarting);
    onWorker(&WindowWorker::exported, &TForm1::exported);
    onWorker(&WindowWorker::exportFailed, &TForm1::exportFailed);

    FormCreate();
}

TForm1::~TForm1() {
    delete ui;
}

template <class Signal, class Sender>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

// What the worker reports goes through the same guard as a click.
template <class Signal, class Handler>
void TForm1::onWorker(Signal signal, Handler handler) {
    connect(worker_, signal, this, [this, handler](const auto&... args) {
        guarded([&] { (this->*handler)(args...); });
    });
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
    } catch (...) {
        message = QString::fromStdString(talviron::settings::phrase(std::current_exception()).message);
    }
    // Outside the catch: the dialog runs an event loop of its own, and any
    // handler it dispatches must not meet a half-handled exception.
    showError(message);
}

void TForm1::showError(const QString& message) {
    if (dialogs_.error(this, message))
        dialogs_.exitProcess(0);
}

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    // A failed commit or detach has been shown; the user meant to leave, and
    // the connection's destructor still rolls back and detaches.
    event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once more with the frame, which the window system adds only now.
    if (!placed_) {
        placed_ = true;
        placeOnScreen();
        // Over the window, once it is there: what is wrong with talviron.ini
        // is said at start, not at the first connect it spoils.
        if (!settings_.problems.empty())
            QTimer::singleShot(0, this, [this] {
                guarded([this] {
                    QStringList problems;
                    for (const std::string& problem : settings_.problems)
                        problems << QString::fromStdString(problem);
                    dialogs_.message(this, problems.join(QLatin1Char('\n')));
                });
            });
    }
}

// The designed place, where the whole window fits on the screen there;
// otherwise the nearest place that keeps it whole on the screen (the design
// put two thirds of it off a 1024×768 screen).
void TForm1::placeOnScreen() {
    const QPoint designed(904, 173);
    QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        move(designed);
        return;
    }
    move(talviron::app::placeWithin(QRect(designed, frameGeometry().size()), screen->availableGeometry()));
}

void TForm1::setStatus(const QString& text) {
    ui->Label1->setText(text);
    ui->Label1->adjustSize();
}

void TForm1::advanceProgress(int step) {
    ui->pbar->setValue(std::min(ui->pbar->value() + step, ui->pbar->maximum()));
}

void TForm1::FormCreate() {
    // The settings speak UTF-8 and std::filesystem, the window Qt.
    settings_ = talviron::settings::read(
        settingsFile_.isEmpty() ? std::filesystem::path() : std::filesystem::path(settingsFile_.toStdU16String()));
    const auto& settings = settings_;
    ui->fbLogin->setText(QString::fromStdString(settings.user));
    ui->fbpass->setText(QString::fromStdString(settings.defaultPassword));
    // The design's own texts too: its label widths are those of Windows' UI
    // font, and a wider font would clip them.
    if (!settings.phone.empty())
        ui->Label3->setText(QString::fromStdString(settings.phone));
    ui->Label3->adjustSize();
    // It sits at the window's right side, so an address longer than the
    // design's grows to the left instead of out of the window.
    const int right = ui->Label4->geometry().right();
    if (!settings.email.empty())
        ui->Label4->setText(QString::fromStdString(settings.email));
    ui->Label4->adjustSize();
    ui->Label4->move(std::min(ui->Label4->x(), right + 1 - ui->Label4->width()), ui->Label4->y());
}

void TForm1::FormClose() {
    // Stops a connect or an export that still runs, then commits the
    // transaction the last export left running and detaches. What has not
    // ended in time is left behind, and the process ends without it.
    if (const auto error = worker_->close(CloseLimit))
        throw std::runtime_error(*error);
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
    gradeNoted_ = ui->ComboBox1->currentText();
    // During an export the change waits for its end (exported, exportFailed).
    if (exportingGrade_)
        return;
    ui->pbar->setValue(0);
    setStatus(QString());
}

talviron::settings::Supplied TForm1::typed() const {
    return {.host = utf8(ui->fbhost->text()),
            .path = utf8(ui->dbname->text()),
            .user = utf8(ui->fbLogin->text()),
            .password = utf8(ui->fbpass->text()),
            .passwordTyped = passwordTyped_};
}

talviron::settings::Connection TForm1::pressed() const {
    return talviron::settings::connection(settings_, typed());
}

void TForm1::Button5Click() {
    // One piece of work at a time; the press is ignored meanwhile.
    if (worker_->busy())
        return;
    talviron::settings::Connection route;
    try {
        route = pressed();
    } catch (const talviron::Error&) {
        dialogs_.message(this, QString::fromStdString(talviron::settings::phrase(std::current_exception()).shown()));
        return;
    }
    worker_->connectTo(route);
}

void TForm1::connected(bool up) {
    if (up) {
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
}

void TForm1::connectFailed(const Phrased& failure) {
    dialogs_.message(this, QString::fromStdString(failure.shown()));
}

void TForm1::Button2Click() {
    if (worker_->busy())
        return;
    std::int32_t first = 0;
    std::optional<talviron::app::GradeChoice> choice;
    // The database the fields name now, which need not be the one connected.
    talviron::settings::Connection route;
    // Texts that cannot make an export are refused here, before the
    // database is reached at all (the worker may connect first).
    try {
        first = talviron::exporter::parseFirstNumber(utf8(ui->Edit1->text()));
        choice = talviron::app::ChooseGrade(utf8(ui->ComboBox1->currentText()));
        route = pressed();
    } catch (...) {
        forgetExported();
        throw;
    }
    const talviron::exporter::ExportInputs inputs{.grade = choice->grade,
                                                  .firstNumber = first,
                                                  .seriya = utf8(ui->seriya->text()),
                                                  .folder = talviron::app::nativePath(talviron::app::exportFolder()),
                                                  .recordFolder = talviron::settings::recordFolder()};
    exportingGrade_ = QString::fromStdString(inputs.grade.text());
    settledGrade_ = choice->promptReplaced ? *exportingGrade_ : QString();
    worker_->exportRoster(route, inputs);
}

// The export has ended, well or not: whether the grade box now shows
// another grade than the one it used. The prompt it may still show stands
// for the grade that replaced it.
bool TForm1::exportEndedOnAnotherGrade() {
    const QString used = exportingGrade_.value_or(QString());
    exportingGrade_.reset();
    const QString shown = ui->ComboBox1->currentText();
    return shown != used && !(!settledGrade_.isEmpty() && shown == QString::fromUtf8(talviron::app::GradePrompt));
}

void TForm1::semesterRead() {
    advanceProgress(10);
}

// The grade box showed its prompt at the press: it shows the grade used now.
// A programmatic text, so ComboBox1Change stays quiet and the bar keeps the
// step it has just made; a grade the user has typed since stays.
void TForm1::rosterStarting() {
    if (!settledGrade_.isEmpty() && ui->ComboBox1->currentText() == QString::fromUtf8(talviron::app::GradePrompt)) {
        ui->ComboBox1->setEditText(settledGrade_);
        gradeNoted_ = settledGrade_;
    }
}

void TForm1::exported(const talviron::exporter::ExportResult& result) {
    advanceProgress(10);
    ui->pbar->setValue(ui->pbar->maximum());
    setStatus(kExported);
    // A grade typed meanwhile is handled now, after the success text, so
    // that it never stands beside another grade, the findings window's
    // time included.
    if (exportEndedOnAnotherGrade())
        ComboBox1Change();
    // The findings window, at most, after the success text.
    talviron::app::showFindings(this, dialogs_, result);
}

// The bar stays where a failed export left it, but the failure must not sit
// under the success text of an earlier export.
void TForm1::forgetExported() {
    if (ui->Label1->text() == kExported)
        setStatus(QString());
}

void TForm1::exportFailed(const Phrased& failure) {
    forgetExported();
    if (exportEndedOnAnotherGrade())
        ComboBox1Change();
    showError(QString::fromStdString(failure.message));
}
