#pragma once

// What the roster check found in an export, all of it, grouped by kind: the
// secretary fixes the data in the school system from this list, so every
// finding must be there to read, copy or save, on any screen.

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

class FindingsWindow : public QDialog {
    Q_OBJECT

public:
    // `proposedFile` is where the save dialog starts; `saveFile` asks for
    // the file (the window's dialog seam).
    FindingsWindow(const std::vector<exporter::Finding>& findings, QString proposedFile, WindowDialogs::SaveFile saveFile,
                   QWidget* parent = nullptr);
    ~FindingsWindow() override;

    QString text() const { return text_; }

private:
    void copyAll();
    void saveAll();
    void fitOnScreen(const QScreen* screen);

    Ui::FindingsWindow* ui;
    QString text_;
    QString proposedFile_;
    WindowDialogs::SaveFile saveFile_;
};

// After an export with findings: the window, shown through the dialog seam;
// nothing when there are none.
void showFindings(QWidget* parent, const WindowDialogs& dialogs, const exporter::ExportResult& result);

}  // namespace talviron::app
