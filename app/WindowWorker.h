#pragma once

// The window's connect and export run here, on a thread of their own, so
// that the window keeps painting and answering while a server thinks, or
// never answers at all. The widgets stay on the GUI thread: the work gets
// typed inputs read from them before it starts, and its steps, its result
// and its errors come back as signals of this object, queued to the GUI
// thread in the order they happened. One piece of work runs at a time.
// Each piece carries the route it connects by, so that its failure comes
// back worded (settings/Messages.h) as the window shows it.
//
// The database side (WindowDatabase) is shared between this object and the
// thread, so that work which does not stop in time when the window closes
// can be left behind safely: the thread ends on its own, or with the process.

#include "app/WindowDatabase.h"
#include "settings/Messages.h"
#include "settings/Route.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace talviron::app {

class WindowWorker : public QObject {
    Q_OBJECT

public:
    explicit WindowWorker(QObject* parent = nullptr);
    // Lets go of running work without waiting for it.
    ~WindowWorker() override;

    // From the start of a connect or an export until its outcome has been
    // signalled, and for good once closed.
    bool busy() const { return busy_; }

    // Both return at once; the outcome comes back by the signals below.
    void connectTo(const settings::Connection& route);
    void exportRoster(const settings::Connection& route, const exporter::ExportInputs& inputs);

    // The window closes: stops what runs, then commits what the last export
    // left running and detaches, waiting no longer than `limit` for both.
    // Gives the message of a failed commit or detach. No signal comes after
    // it, and nothing starts any more.
    std::optional<std::string> close(std::chrono::milliseconds limit);

    // Work was left behind still waiting on a server: close() could not
    // wait for it, or an attach was given up. The process must end without
    // waiting for it.
    bool leftWorkBehind() const;

signals:
    void connected(bool up);
    void connectFailed(const talviron::settings::Phrased& failure);
    // The semester is read: the export's first step on the bar.
    void semesterRead();
    // The roster export proper starts (the grade box may now show the grade).
    void rosterStarting();
    void exported(const talviron::exporter::ExportResult& result);
    void exportFailed(const talviron::settings::Phrased& failure);

private:
    struct Shared;
    // Runs on the GUI thread, queued from the work's thread.
    using Reply = std::function<void(WindowWorker&)>;
    using Job = std::function<Reply(WindowDatabase&, const std::function<void(Reply)>& post)>;

    void start(Job job);
    void launch(std::function<void(Shared&)> body);
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    void letGo();

    std::shared_ptr<Shared> shared_;
    bool busy_ = false;
    bool closed_ = false;
    bool leftBehind_ = false;
};

}  // namespace talviron::app
