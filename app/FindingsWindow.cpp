/*
 * Tells the user after an export what the check found and what changed since the previous file.
 * showFindings decides whether there is anything to say, builds the dialog and hands it to the
 * dialog seam. The constructor turns findings and comparison into plain text once, fills the
 * widgets and keeps the joined text in text_, which copyAll and saveAll both use. Whatever changes
 * a list on screen must therefore change text_ too, as showAllChanges does.
 */
#include "app/FindingsWindow.h"

#include "ui_FindingsWindow.h"

#include "export/texts/ChangeTexts.h"
#include "text/PathText.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>
#include <array>
#include <string>

namespace talviron::app {

using exporter::Finding;

QString findingsText(const std::vector<Finding>& findings) {
    // One pass to sort the findings into their kinds: a school with a gap in
    // its data brings tens of thousands of them.
    std::array<std::vector<const Finding*>, static_cast<size_t>(exporter::FindingKind::UnknownSexCode) + 1> byKind;
    size_t bytes = 0;
    for (const Finding& f : findings) {
        // The kind is used as an index unchecked, so the enumerator that sizes the array must stay
        // the highest one.
        byKind[static_cast<size_t>(f.kind)].push_back(&f);
        bytes += f.text.size() + 1;
    }
    std::string text;
    // 128 bytes a kind is a guess at title and blank line; a longer title only costs a
    // reallocation.
    text.reserve(bytes + 128 * byKind.size());
    // CountByKind sets the order of the kinds; a kind it leaves out is not printed.
    for (const exporter::KindCount& count : exporter::CountByKind(findings)) {
        if (!text.empty())
            text += '\n';
        text += exporter::KindCountText(count);
        text += '\n';
        for (const Finding* f : byKind[static_cast<size_t>(count.kind)]) {
            text += f->text;
            text += '\n';
        }
    }
    return QString::fromStdString(text);
}

namespace {

const exporter::PreviousComparison& noComparison() {
    // One shared object, so the reference the shorter constructor passes on stays valid.
    static const exporter::PreviousComparison none;
    return none;
}

// Counts line ends, not lines: "a\nb" gives 1 and an empty text 0, which is why the stretch
// factors are clamped to at least 1.
int lineCount(const QString& text) {
    return static_cast<int>(std::count(text.cbegin(), text.cend(), QLatin1Char('\n')));
}

}  // namespace

bool comparisonWorthShowing(const exporter::PreviousComparison& comparison) {
    using Outcome = exporter::PreviousComparison::Outcome;
    return comparison.outcome == Outcome::NotComparable ||
           (comparison.outcome == Outcome::Compared && comparison.changes.any());
}

FindingsWindow::FindingsWindow(const std::vector<Finding>& findings, QString proposedFile,
                               WindowDialogs::SaveFile saveFile, QWidget* parent)
    : FindingsWindow(findings, noComparison(), std::move(proposedFile), std::move(saveFile), parent) {}

FindingsWindow::FindingsWindow(const std::vector<Finding>& findings, const exporter::PreviousComparison& comparison,
                               QString proposedFile, WindowDialogs::SaveFile saveFile, QWidget* parent,
                               const QString& recordNote)
    : QDialog(parent), ui(new Ui::FindingsWindow), proposedFile_(std::move(proposedFile)),
      saveFile_(std::move(saveFile)) {
    ui->setupUi(this);
    const QString found = findingsText(findings);
    const bool worth = comparisonWorthShowing(comparison);
    // A record note alone opens the section. For a file that cannot be compared, worth and section
    // are true but compared is false, so there is a headline and no list.
    const bool section = worth || !recordNote.isEmpty();
    const bool compared = worth && comparison.outcome == exporter::PreviousComparison::Outcome::Compared;
    QString headline, details;
    if (compared) {
        headline = QString::fromStdString(exporter::ChangesHeadline(comparison.changes));
        details = QString::fromStdString(exporter::ChangesText(comparison.changes));
        // Another year's file against this one is a wall of every pupil:
        // the summary first, the whole list one click away.
        if (comparison.changes.anotherRoster()) {
            // A filled allChanges_ is also what makes the button for the whole list visible
            // further down.
            allChanges_ = details;
            // The exact summary is kept because showAllChanges has to find it again inside text_.
            details = summaryShown_ = QString::fromStdString(exporter::ChangesSummary(comparison.changes));
        }
    } else if (worth) {
        headline = QString::fromStdString(exporter::NotComparableText(comparison.why));
    }
    if (!recordNote.isEmpty())
        headline = headline.isEmpty() ? recordNote : headline + QLatin1Char('\n') + recordNote;
    // Copied and saved as shown: the findings, then the comparison with its
    // totals first.
    text_ = found;
    if (section) {
        // The findings already end with a line end, so one more makes a blank line before the
        // section.
        if (!text_.isEmpty())
            text_ += QLatin1Char('\n');
        text_ += headline + QLatin1Char('\n') + details;
    }

    if (!findings.empty()) {
        ui->heading->setText(QStringLiteral("Файл створено, але в даних є зауваження (%1). Виправте їх у шкільній "
                                            "базі; список можна скопіювати або зберегти.")
                                 .arg(findings.size()));
        copied_ = section ? QStringLiteral("Зауваження і порівняння") : QStringLiteral("Усі зауваження");
        saved_ = section ? QStringLiteral("Зауваження і порівняння") : QStringLiteral("Зауваження");
    } else {
        ui->heading->setText(compared ? QStringLiteral("Файл створено, зауважень до даних немає. Нижче — що змінилося "
                                                       "від попереднього файлу; список можна скопіювати або зберегти.")
                                      : QStringLiteral("Файл створено, зауважень до даних немає."));
        copied_ = saved_ = QStringLiteral("Порівняння");
    }
    ui->findingsText->setPlainText(found);
    ui->findingsText->setVisible(!findings.empty());
    ui->changesHeading->setText(headline);
    ui->changesHeading->setVisible(section);
    ui->changesText->setPlainText(details);
    ui->changesText->setVisible(!details.isEmpty());
    // Focus goes to the first list that shows, so the keyboard can scroll it at once.
    if (!findings.empty())
        ui->findingsText->setFocus();
    else if (!details.isEmpty())
        ui->changesText->setFocus();
    else
        ui->closeButton->setFocus();
    ui->showAllButton->setVisible(!allChanges_.isEmpty());
    connect(ui->showAllButton, &QPushButton::clicked, this, &FindingsWindow::showAllChanges);
    connect(ui->copyButton, &QPushButton::clicked, this, &FindingsWindow::copyAll);
    connect(ui->saveButton, &QPushButton::clicked, this, &FindingsWindow::saveAll);

    // Both lists share the height by how much each holds, up to a point: a
    // few changes under many findings still get room for a few lines.
    ui->layout->setStretchFactor(ui->findingsText, std::clamp(lineCount(found), 1, 30));
    // With 60 lines of findings over 4 of changes the height is shared 30 to 4.
    ui->layout->setStretchFactor(ui->changesText, std::clamp(lineCount(details), 1, 30));

    // A few findings need no tall window; many get the designed height, the
    // rest scrolls.
    const int lines = lineCount(text_);
    const int wanted = lines * ui->findingsText->fontMetrics().lineSpacing() + sizeHint().height();
    // height() is still what setupUi gave, so this can only shrink the window, never below its
    // minimum.
    resize(width(), std::clamp(wanted, minimumHeight(), height()));
    fitOnScreen(parent ? parent->screen() : QGuiApplication::primaryScreen());
}

// The details were appended to text_ last, so searching from the end finds the summary and not the
// same words in a finding. The button hides itself here, so this runs once for a window.
void FindingsWindow::showAllChanges() {
    ui->changesText->setPlainText(allChanges_);
    ui->changesText->setVisible(true);
    ui->showAllButton->setVisible(false);
    // Copied and saved as now shown.
    text_.replace(text_.lastIndexOf(summaryShown_), summaryShown_.size(), allChanges_);
    // The widget and text_ hold the list by now; a third copy is not needed.
    allChanges_.clear();
}

FindingsWindow::~FindingsWindow() {
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void FindingsWindow::fitOnScreen(const QScreen* screen) {
    if (!screen)
        return;
    // The frame is not known before the window is shown: room is kept for a
    // title bar and borders as Windows draws them.
    const QMargins frame(8, 31, 8, 8);
    const QRect area = screen->availableGeometry();
    // On a free area of 1024 by 768 this leaves 1008 by 729 for the window without its frame.
    const QSize room = area.marginsRemoved(frame).size();
    // The minimum has to give way first, or Qt would hold the resize below at the old minimum.
    setMinimumSize(minimumSize().boundedTo(room));
    resize(size().boundedTo(room));

    // Over the middle of the main window, then moved wholly onto the screen.
    QRect outer(QPoint(), size().grownBy(frame));
    outer.moveCenter(parentWidget() ? parentWidget()->frameGeometry().center() : area.center());
    // std::clamp needs its lower bound no higher than its upper, hence the size is bounded before
    // the place. QRect's right() is the last pixel inside: for an area from 0 to 1023 and an outer
    // width of 816, left may run from 0 to 208.
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    // For a top-level window move() places the frame's corner, so the outer rectangle is the right
    // one to use.
    move(outer.topLeft());
}

void FindingsWindow::copyAll() {
    QGuiApplication::clipboard()->setText(text_);
    ui->outcome->setText(QStringLiteral("%1 скопійовано в буфер обміну.").arg(copied_));
}

void FindingsWindow::saveAll() {
    const auto chosen = saveFile_(this, proposedFile_, QStringLiteral("Текстові файли (*.txt);;Усі файли (*)"));
    // A cancelled dialog writes nothing and leaves the outcome line as it was.
    if (!chosen)
        return;
    const QString shown = QDir::toNativeSeparators(*chosen);
    // QSaveFile writes to a temporary file and replaces the chosen one only in commit(), so a
    // failed save leaves an existing file as it was.
    QSaveFile file(*chosen);
    const QByteArray bytes = text_.toUtf8();
    // A short write counts as a failure and skips commit(). Both arguments go into one arg() call,
    // so a "%1" or "%2" in a file name is not replaced in turn.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        ui->outcome->setText(QStringLiteral("%1 збережено у файл %2.").arg(saved_, shown));
    else
        ui->outcome->setText(QStringLiteral("Не вдалося зберегти %1: %2").arg(shown, file.errorString()));
}

void showFindings(QWidget* parent, const WindowDialogs& dialogs, const exporter::ExportResult& result) {
    const QString recordNote =
        result.recordNotWritten
            ? QString::fromStdString(exporter::RecordNotWrittenText(pathtext::toUtf8(*result.recordNotWritten)))
            : QString();
    // The same test as for the window's section, plus the findings: with none of the three there
    // would be only an empty dialog.
    if (result.findings.empty() && !comparisonWorthShowing(result.comparison) && recordNote.isEmpty())
        return;
    // Beside the export, wherever that went (Documents, for a window
    // started in its own read-only folder).
    const QDir folder = result.file.empty() ? QDir::current()
                                            : QFileInfo(QString::fromStdU16String(result.file.u16string())).absoluteDir();
    // A gradeText of "11" proposes "11findings.txt".
    const QString proposed = folder.absoluteFilePath(QString::fromStdString(result.gradeText) + "findings.txt");
    // The window lives on this stack frame, so the seam may use it only until it returns. The
    // constructor keeps texts, not references into result.
    FindingsWindow window(result.findings, result.comparison, proposed, dialogs.saveFile, parent, recordNote);
    dialogs.findings(window);
}

}  // namespace talviron::app
