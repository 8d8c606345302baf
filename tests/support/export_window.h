#pragma once

// The window's session and its export command, connected as the connect
// button does it, without the window.

#include "db/IntegerText.h"
#include "export/RosterExport.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

namespace talviron::testing {

// The window's inputs for an export into `folder`, its grade and first-number
// texts parsed as the window parses them.
inline exporter::ExportInputs inputs(const std::filesystem::path& folder, const std::string& grade = "11",
                                     const std::string& first = "1", const std::string& seriya = "") {
    const auto number = db::parseInt32(first);
    if (!number)
        throw invalidInteger(first);
    return {.grade = exporter::Grade::parse(grade), .firstNumber = *number, .seriya = seriya, .folder = folder};
}

struct ExportWindow {
    db::Session IBXdb;
    exporter::RosterExport command{IBXdb};

    explicit ExportWindow(const std::filesystem::path& database, const std::string& host = serverHost()) {
        IBXdb.open(sysdbaLogin(database, host));
    }
};

}  // namespace talviron::testing
