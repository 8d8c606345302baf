#pragma once

// What the roster check found in an export, all of it, grouped by kind: the
// secretary fixes the data in the school system from this list, so every
// finding must be there to read, copy or save, on any screen. Below it, in a
// section of its own, what changed since the file the export replaced: it
// shows whether her fixes landed and nothing else moved.

#include "app/WindowDialogs.h"

#include "export/RosterExport.h"

#include <QDialog>
#include <QString>

#include <vector>

namespace Ui {
class FindingsWindow;
}

class QScreen;

namespace talviron::app {

// Each kind under its title and count ("Стать не вказано — 57"), its
// findings one a line below, in the check's order; a blank line between
// kinds. What the window shows, copies and saves.
QString findingsText(const std::vector<exporter::Finding>& findings);

// Whether the comparison with the previous file has anything to show: a
// change, or a previous file that could not be compared (silence would read
// as "nothing changed").
bool comparisonWorthShowing(const exporter::PreviousComparison& comparison);

class FindingsWindow : public QDialog {
    Q_OBJECT

public:
    // `proposedFile` is where the save dialog starts; `saveFile` asks for
    // the file (the window's dialog seam).
    FindingsWindow(const std::vector<exporter::Finding>& findings, QString proposedFile, WindowDialogs::SaveFile saveFile,
                   QWidget* parent = nullptr);
    // The findings (there may be none) and the comparison's section, which
    // shows when it is worth showing or when `recordNote` (the record of the
    // file not written) has something to say.
    FindingsWindow(const std::vector<exporter::Finding>& findings, const exporter::PreviousComparison& comparison,
                   QString proposedFile, WindowDialogs::SaveFile saveFile, QWidget* parent = nullptr,
                   const QString& recordNote = {});
    ~FindingsWindow() override;

    // All the window shows, as it is copied and saved.
    QString text() const { return text_; }

private:
    void copyAll();
    void saveAll();
    void showAllChanges();
    void fitOnScreen(const QScreen* screen);

    Ui::FindingsWindow* ui;
    QString text_;
    // The whole list of changes while only their summary shows.
    QString allChanges_, summaryShown_;
    QString copied_, saved_;  // what the outcome line calls the text
    QString proposedFile_;
    WindowDialogs::SaveFile saveFile_;
};

// After an export with findings, or with a comparison worth showing: the
// window, shown through the dialog seam; nothing when there is neither.
void showFindings(QWidget* parent, const WindowDialogs& dialogs, const exporter::ExportResult& result);

}  // namespace talviron::app
