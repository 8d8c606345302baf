#pragma once

// What talviron-export makes of an export's outcome: the lines for the log
// and its exit status. Kept apart from main() so the rules read in one place.

#include "export/RosterExport.h"

#include <ostream>

namespace talviron::cli {

enum Exit { Ok = 0, Failed = 1, Usage = 2, Findings = 3 };

// --check reads and checks only; --strict writes only a clean export; a plain
// export writes whatever the check finds, but never a file without a pupil:
// a scheduled run must not replace a good file with an empty one.
exporter::WriteMode writeMode(bool check, bool strict);

// Every finding, one a line, then one line per kind with its count.
void printFindings(std::ostream& err, const std::vector<exporter::Finding>& findings);

// What changed since the previous file: with `everyChange` each change, one
// a line, then always the line that sums them up ("Порівняно з попереднім
// файлом: +3, −1, …"); a previous file that could not be compared says why,
// with the byte where that shows; nothing when there was no previous file.
void printChanges(std::ostream& err, const exporter::PreviousComparison& comparison, bool everyChange);

// That the record of who the written file's pupils are could not be
// written: the next comparison goes by names.
void printRecordNotWritten(std::ostream& err, const exporter::ExportResult& result);

// The semester, the classes and the file on `out` (named as the export
// named it: talviron-export gives it the full folder), the findings and the
// changes on `err`; returns the exit status, which the changes never alter.
int report(const exporter::ExportResult& result, exporter::WriteMode mode, std::ostream& out, std::ostream& err,
           bool everyChange = false);

}  // namespace talviron::cli
