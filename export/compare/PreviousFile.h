#pragma once

// The export file an export is about to replace, read back beside the
// export and compared with the new document once that is written.

#include "export/compare/ExportChanges.h"
#include "export/compare/IdRecord.h"
#include "export/document/DocumentReader.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>

namespace talviron::exporter {

// The previous file, known by the ids of its record where it has one that
// describes it as it is.
struct Previous {
    PreviousFile file;
    ExportChanges::KnownBy knownBy = ExportChanges::KnownBy::NamesNoRecord;
};

// The record of the file at `target` in `recordFolder` (none: no record)
// onto the file as read, when it describes the file as it is and comes from
// the database `database` (Session::databaseIdentity()) being exported.
Previous KnowPupils(PreviousFile file, const std::filesystem::path& recordFolder, const ExportTarget& target,
                    const std::string& database = {});

// The previous file beside the new export, as the window and talviron-export
// show it once the new file is in place (a check: with no file written).
struct PreviousComparison {
    enum class Outcome { NotMade, NoPreviousFile, NotComparable, Compared };
    Outcome outcome = Outcome::NotMade;
    NotComparable why;      // NotComparable
    ExportChanges changes;  // Compared
};

// Never throws: a comparison that fails is "not comparable".
PreviousComparison ComparePrevious(Previous previous, const Document& now);

// Reads the previous file and its record on a thread of their own while the
// export reads the roster, so a large file costs the export no time of its
// own. take() must come before the new file replaces the old one: the
// reading has the file open until then, and on Windows an open file cannot
// be replaced. An export that ends early leaves the reading behind: the
// destructor tells it to stop and waits for it.
class PreviousFileReading {
public:
    PreviousFileReading(ExportTarget target, std::filesystem::path recordFolder, std::stop_token stop,
                        std::string database = {});
    ~PreviousFileReading();
    PreviousFileReading(const PreviousFileReading&) = delete;
    PreviousFileReading& operator=(const PreviousFileReading&) = delete;

    // Waits for the reading; once only.
    Previous take();

private:
    bool abandoned() const;
    Previous read();

    ExportTarget target_;
    std::filesystem::path recordFolder_;
    std::stop_token stop_;
    std::string database_;
    std::atomic<bool> leaving_{false};
    std::future<Previous> reading_;
};

// ComparePrevious on a thread of its own, beside the writing of the new
// file and its way to disk (a small school's, or one with no thread to be
// had, on get()). `now` must stay as it is until get(). Neither the start
// nor get() throws: whatever fails is "not comparable", and the export goes
// on.
class PreviousComparing {
public:
    PreviousComparing(Previous previous, const Document& now);
    // Once only.
    PreviousComparison get();

private:
    std::future<PreviousComparison> comparing_;
    std::string failed_;  // what kept the comparison from starting
};

}  // namespace talviron::exporter
