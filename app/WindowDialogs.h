#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace talviron::app {

class FindingsWindow;

// Every modal thing the window shows goes through here, so that a test can
// answer it instead of a person; standard() shows the real dialogs.
struct WindowDialogs {
    // The file-open dialog; nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& filter)> openFile;
    // The file-save dialog, starting at `proposed`; nothing when cancelled.
    using SaveFile = std::function<std::optional<QString>(QWidget* parent, const QString& proposed, const QString& filter)>;
    SaveFile saveFile;
    // A plain box with one OK button (the connect handler's report).
    std::function<void(QWidget* parent, const QString& text)> message;
    // The findings of an export, in their window, made and ready: the real
    // one runs it modally.
    std::function<void(FindingsWindow& window)> findings;
    // The default error dialog for an error's message; true means Abort.
    std::function<bool(QWidget* parent, const QString& message)> error;
    // Ends the process after Abort.
    std::function<void(int code)> exitProcess;

    static WindowDialogs standard();
};

// Caption of every box the program shows.
inline constexpr const char* AppTitle = "TALVIRON";

// The text of the default error dialog for an error's message.
QString defaultErrorText(const QString& message);

// The default error dialog itself: error icon, OK (the default, also Escape)
// and Abort. Returns true when the user chose Abort.
bool showDefaultErrorDialog(QWidget* parent, const QString& message);

}  // namespace talviron::app
