#pragma once

// The window's three components and its export command, connected as the
// connect button does it, without the window.

#include "export/RosterExport.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

namespace talviron::testing {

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
