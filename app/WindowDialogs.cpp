#include "app/WindowDialogs.h"

#include "app/FindingsWindow.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdlib>

namespace talviron::app {

QString defaultErrorText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
}

namespace {

// Qt's Ukrainian translation renames the standard buttons ("Перервати"); the
// error text names them OK and Abort, so they keep those names.
void keepButtonNames(QMessageBox& box) {
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("OK"));
    if (QAbstractButton* abort = box.button(QMessageBox::Abort))
        abort->setText(QStringLiteral("Abort"));
}

}  // namespace

bool showDefaultErrorDialog(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(AppTitle), defaultErrorText(message),
                    QMessageBox::Ok | QMessageBox::Abort, parent);
    keepButtonNames(box);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Abort;
}

WindowDialogs WindowDialogs::standard() {
    WindowDialogs d;
    d.openFile = [](QWidget* parent, const QString& filter) -> std::optional<QString> {
        QFileDialog dialog(parent);
        // A path the user types in need not exist here: it is a path on the
        // database server, which may be another machine.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(filter);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    d.message = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(AppTitle), text, QMessageBox::Ok, parent);
        keepButtonNames(box);
        box.exec();
    };
    d.saveFile = [](QWidget* parent, const QString& proposed, const QString& filter) -> std::optional<QString> {
        const QString chosen = QFileDialog::getSaveFileName(parent, QString(), proposed, filter);
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    };
    d.findings = [](FindingsWindow& window) { window.exec(); };
    d.error = showDefaultErrorDialog;
    // "Kill" is meant: after an error the user no longer trusts the state, so
    // nothing of ours may run on the way out, not even destructors.
    d.exitProcess = [](int code) { std::_Exit(code); };
    return d;
}

}  // namespace talviron::app
