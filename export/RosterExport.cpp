#include "export/RosterExport.h"

#include "export/check/RosterCheck.h"
#include "export/document/FileHash.h"
#include "export/compare/IdRecord.h"
#include "export/document/DocumentWriter.h"
#include "export/file/ExportFile.h"
#include "export/roster/RosterQuery.h"

#include "failure/Failure.h"
#include "failure/Stop.h"
#include "text/PathText.h"

#include <algorithm>
#include <future>
#include <limits>
#include <optional>

namespace talviron::exporter {

// Below this many pupils a thread costs more than the check it would hide.
constexpr size_t CheckBesideFrom = 5000;

namespace {

// About how many pupils the roster brings, by the last export's file and
// rather fewer: a school's file takes some 180 bytes a pupil. 0 without one.
// Room set aside is memory held, so a file of any size asks for no more
// than the largest roster measured (200,000 pupils) and a little.
size_t expectedPupils(const ExportTarget& target) {
    constexpr std::uintmax_t most = 250'000;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(target.place, error);
    return error ? 0 : static_cast<size_t>(std::min(bytes / 200, most));
}

}  // namespace

std::filesystem::path ExportInputs::target() const {
    return folder / pathtext::fromUtf8(grade.fileName());
}

ExportResult RosterExport::run(const ExportInputs& inputs, const ExportHooks& hooks) {
    NumberingOn = false;
    FirstRegNumber = inputs.firstNumber;
    if (FirstRegNumber > 0)
        NumberingOn = true;

    throwIfStopped(hooks.stop);
    // Looked up once, for the file, the previous file and the record.
    const ExportTarget target = ExportTarget::resolve(inputs.target());
    // Before anything is read: a name the file could never be put under.
    if (inputs.mode != WriteMode::CheckOnly)
        ExportFile::refuseUnusable(target);

    // The one transaction of an export: a read-only snapshot, so the
    // semester and the roster come from one state of the database, and
    // ended as soon as the reading is over, or by its going on a failure or
    // a stop. The school's server runs everything else of the school too: a
    // transaction left open keeps its oldest active transaction from moving
    // on, and with it the garbage collection of every table.
    db::ReadSnapshot snapshot(session_);
    CurrentSemester = ReadSemester(snapshot);
    if (hooks.semesterRead)
        hooks.semesterRead();
    throwIfStopped(hooks.stop);

    return CONTACTS(inputs, target, hooks, snapshot);
}

ExportResult RosterExport::CONTACTS(const ExportInputs& inputs, const ExportTarget& target, const ExportHooks& hooks,
                                   db::ReadSnapshot& snapshot) {
    if (hooks.rosterStarting)
        hooks.rosterStarting();
    const Grade& grade = inputs.grade;

    // Created before the roster is read, so a folder that refuses the file
    // stops the export before any pupil is fetched. A check writes nothing.
    ExportFile file;
    std::optional<ExportResult::Unwritable> unwritable;
    if (inputs.mode != WriteMode::CheckOnly) {
        file.create(target);
    } else {
        try {
            ExportFile::refuseUnusable(target);
        } catch (const Error& e) {
            unwritable = ExportResult::Unwritable{target.name, e.what()};
        }
    }
    // Read while the roster comes in, on a thread of its own; its record's
    // ids count only when they come from this database.
    const std::string database = inputs.recordFolder.empty() ? std::string() : session_.databaseIdentity();
    PreviousFileReading previous(target, inputs.recordFolder, hooks.stop, database);

    const DocumentOptions options{inputs.seriya, inputs.firstNumber};
    // The last export's pupils go before this one's come in.
    Roster = Document(options);
    LoadRoster(snapshot, grade, CurrentSemester, Roster.students(), expectedPupils(target));
    throwIfStopped(hooks.stop);
    Roster.groupClasses();
    const Document& document = Roster;
    const size_t pupils = document.size();
    // Rare, and the user cannot tell why without it: two small statements
    // more, in the roster's transaction, before anything else happens.
    std::optional<SemesterCounts> noPupils;
    if (pupils == 0)
        noPupils = CountSemesterRows(snapshot, grade, CurrentSemester);
    // Nothing more is read: the server is free of us before the file is
    // written. The reading changed nothing, so committing only ends it;
    // the snapshot then looks at the session no more, which may be closing
    // on another thread from here on.
    snapshot.commit();
    if (hooks.readingDone)
        hooks.readingDone();

    ExportResult result;
    const auto check = [&] {
        return CheckRoster(document, grade.text(), CurrentSemester, inputs.seriya, noPupils ? &*noPupils : nullptr,
                           inputs.noSeriesMeant);
    };
    // A plain export writes the file whatever the check finds, so on a large
    // roster the check runs on a thread of its own beside the writing and
    // the comparison; all three only read the document. Its findings are in
    // hand before the file is put in place: should the check fail, no file
    // is either.
    const bool whateverFound = inputs.mode == WriteMode::Always || inputs.mode == WriteMode::UnlessEmpty;
    const bool checkBeside = whateverFound && document.students().size() >= CheckBesideFrom;
    if (!checkBeside)
        result.findings = check();
    const bool write = inputs.mode == WriteMode::Always || (inputs.mode == WriteMode::UnlessEmpty && pupils > 0) ||
                       (inputs.mode == WriteMode::OnlyWhenClean && result.findings.empty());
    // The file about to be replaced, read while the roster came in, is let
    // go of (Windows renames over no open file) and compared while the new
    // one is written and brought to disk.
    std::optional<PreviousComparing> comparing;
    if (write) {
        document.refuseNumbersPastTheLast();
        comparing.emplace(previous.take(), document);
    }
    // Declared after `comparing`, so it is waited for first.
    std::future<std::vector<Finding>> checking;
    if (checkBeside)
        checking = std::async(std::launch::async, check);
    if (write) {
        // Straight into the temporary file: the document is never whole in
        // memory. A stop is heeded between two buffers.
        FileHash hash;
        JsonWriter out([&](std::string_view bytes) {
            throwIfStopped(hooks.stop);
            file.append(bytes);
            hash.add(bytes);
        });
        WriteDocument(out, document);
        out.flush();
        FirstRegNumber = document.firstNumberAfter();
        // To disk while the check ends; put in place only after it.
        if (checking.valid()) {
            file.finish();
            result.findings = checking.get();
        }
        if (hooks.committing)
            hooks.committing();
        file.commit(hooks.stop);
        result.file = file.target();
        // Only once the file is in place: an export that fails before
        // leaves the record of the file that stays. None only means the
        // next comparison goes by names, which the export says.
        if (!inputs.recordFolder.empty() &&
            !WriteRecord(inputs.recordFolder, target, document, hash.text(), database))
            result.recordNotWritten = inputs.recordFolder;
        result.comparison = comparing->get();
    } else if (inputs.mode == WriteMode::CheckOnly || inputs.mode == WriteMode::OnlyWhenClean) {
        // A check, or a strict export that its findings kept from writing:
        // what the file would change is told all the same. Numbers that
        // would not fit leave it untold; the export itself says why.
        try {
            document.refuseNumbersPastTheLast();
            result.comparison = ComparePrevious(previous.take(), document);
        } catch (const Error&) {
        }
    }
    // Not written: the temporary file goes with `file`, the previous file
    // of the grade stays as it was; the check still reports.
    if (checking.valid())
        result.findings = checking.get();
    result.unwritable = std::move(unwritable);
    result.gradeText = grade.text();
    result.semester = CurrentSemester;
    result.leftOut = document.leftOut();
    result.pupilsWritten = pupils;
    for (std::uint32_t c = 0; c < document.classCount(); ++c)
        result.classes.emplace_back(document.classKey(c), document.classSize(c));
    return result;
}

}  // namespace talviron::exporter
