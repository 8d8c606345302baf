#pragma once

// The window's three components and its export command, connected as the
// connect button does it, without the window.

#include "export/RosterExport.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

namespace talviron::testing {

// The window's inputs for an export into `folder`.
inline exporter::ExportInputs inputs(const std::filesystem::path& folder, const std::string& grade = "11",
                                     const std::string& first = "1", const std::string& seriya = "") {
    exporter::ExportInputs in;
    in.gradeText = grade;
    in.firstNumberText = first;
    in.seriya = seriya;
    in.folder = folder;
    return in;
}

struct ExportWindow {
    db::Connection IBXdb;
    db::Transaction IBXt;
    db::Query IBXq{"IBXq"};
    exporter::RosterExport command{IBXdb, IBXt, IBXq};

    explicit ExportWindow(const std::filesystem::path& database, const std::string& host = serverHost()) {
        IBXt.setDefaultDatabase(&IBXdb);
        setConnection(IBXdb, host, database, sysdbaPassword());
        IBXdb.open();
    }
};

}  // namespace talviron::testing
