#pragma once

// The window's session and its export command, connected as the connect
// button does it, without the window.

#include "db/IntegerText.h"
#include "export/RosterExport.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

namespace talviron::testing {

// The window's inputs for an export into `folder`, its first-number text
// parsed as the window parses it.
inline exporter::ExportInputs inputs(const std::filesystem::path& folder, const std::string& grade = "11",
                                     const std::string& first = "1", const std::string& seriya = "") {
    exporter::ExportInputs in;
    in.gradeText = grade;
    const auto number = db::parseInt32(first);
    if (!number)
        throw invalidInteger(first);
    in.firstNumber = *number;
    in.seriya = seriya;
    in.folder = folder;
    return in;
}

struct ExportWindow {
    db::Session IBXdb;
    db::Transaction& IBXt = IBXdb.transaction();
    db::Query& IBXq = IBXdb.query();
    exporter::RosterExport command{IBXdb};

    explicit ExportWindow(const std::filesystem::path& database, const std::string& host = serverHost()) {
        IBXdb.open(sysdbaLogin(database, host));
    }
};

}  // namespace talviron::testing
