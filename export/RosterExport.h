#pragma once

// From the click to the file, one export runs these steps:
//   1. numbering is switched on for a positive first registration number
//      (the window and talviron-export parse their texts into the inputs);
//   2. one read-only snapshot transaction starts; the current semester is
//      the highest ID_C_SEM in CONTACTS;
//   3. the roster export proper: the export file is created (ExportFile),
//      the pupils of the grade are read in the same snapshot straight into
//      the document (LoadRoster into Document::students()), and the
//      transaction ends (nothing of the export stays open on the server);
//      the document puts the pupils under their classes (groupClasses), the
//      check reads it for what would print wrong (CheckRoster), and it is
//      written as it is into the temporary file (WriteDocument), then
//      brought to disk and put in place, and who its pupils are is recorded
//      (IdRecord); a check-only run or a strict one with findings stops
//      before the file. Meanwhile the file about to be replaced is read
//      back with its record (PreviousFileReading) and compared with the new
//      document (ComparePrevious) while that is written; the export reports
//      the comparison once the new file is in place.
// The window and talviron-export both run it through RosterExport::run on a
// db::Session; they only gather and parse the texts and show the outcome.

#include "export/check/RosterCheck.h"
#include "export/compare/PreviousFile.h"
#include "export/document/Document.h"
#include "export/file/ExportTarget.h"
#include "export/roster/Grade.h"
#include "export/roster/Grouping.h"
#include "export/roster/RosterQuery.h"
#include "export/roster/StudentTable.h"

#include "db/Session.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace talviron::exporter {

enum class WriteMode {
    Always,         // the file is written, findings or not (the window)
    UnlessEmpty,    // findings or not, but no pupil means no file; the previous one stays
    OnlyWhenClean,  // findings mean no file; the previous one stays
    CheckOnly,      // read and check, never a file
};

// What one export is asked for, parsed by the window or talviron-export
// from their own texts.
struct ExportInputs {
    Grade grade;
    std::int32_t firstNumber = 0;   // registration number of the first pupil; 0 or less: none
    std::string seriya;             // the series of the certificate supplement
    bool noSeriesMeant = false;     // seriya is empty on purpose: the school uses no series
    std::filesystem::path folder = ".";
    WriteMode mode = WriteMode::Always;
    // Where the records of who the pupils of each written file are live
    // (IdRecord.h); empty: none kept, the comparison goes by names.
    std::filesystem::path recordFolder{};

    // The file the export writes: the grade's file in the folder, as named
    // (an export looks it up once: ExportTarget).
    std::filesystem::path target() const;
};

struct ExportHooks {
    // After the semester is read (the window's progress bar gains 10).
    std::function<void()> semesterRead;
    // When the roster export proper starts: the semester is read, nothing
    // of this grade is created or read yet.
    std::function<void()> rosterStarting;
    // Another thread may stop the export through it until the file is in
    // place; the export then ends with Stopped.
    std::stop_token stop = {};
    // The new file is written, about to be put in place.
    std::function<void()> committing = {};
    // The roster is read and its transaction ended: this export uses the
    // session no more, so another thread may close it while the file is
    // written.
    std::function<void()> readingDone = {};
};

struct ExportResult {
    std::string gradeText;
    std::filesystem::path file;     // empty when nothing was written
    std::int32_t semester = 0;      // the semester the roster was read for
    std::vector<std::pair<std::string, size_t>> classes;  // key and number of pupils, in document order
    size_t pupilsWritten = 0;
    size_t leftOut = 0;  // pupils without a class name, not written
    std::vector<Finding> findings;
    // A check only: the file an export could not write (a folder or a
    // device under its name), and the export's message for it.
    struct Unwritable {
        std::filesystem::path file;
        std::string why;
    };
    std::optional<Unwritable> unwritable;
    // The file this export replaced (a check: the file it would replace),
    // compared with the new one once that is in place.
    PreviousComparison comparison;
    // The file is written, but the record of who its pupils are could not
    // be (in this folder): the next comparison goes by names.
    std::optional<std::filesystem::path> recordNotWritten;
};

// The export state that lives from one export to the next, and the command.
class RosterExport {
public:
    explicit RosterExport(db::Session& session) : session_(session) {}

    // One whole export in a snapshot of its own on the session; throws
    // talviron::Error on any failure (Stopped when stopped), leaving the
    // previous file of the grade as it was.
    ExportResult run(const ExportInputs& inputs, const ExportHooks& hooks = {});

    std::int32_t CurrentSemester = 0;
    std::int32_t FirstRegNumber = 0;
    bool NumberingOn = false;
    // The last export's document: its pupils as the roster statement gave
    // them are the pupil table.
    Document Roster;
    const StudentTable& Students() const { return Roster.students(); }

private:
    ExportResult CONTACTS(const ExportInputs& inputs, const ExportTarget& target, const ExportHooks& hooks,
                          db::ReadSnapshot& snapshot);

    db::Session& session_;
};

}  // namespace talviron::exporter
