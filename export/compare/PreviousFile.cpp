/*
 * Brings the ids of an earlier export onto the file about to be replaced, then compares that file
 * with the new document. PreviousFileReading reads the file and passes it through KnowPupils on
 * its own thread; take() hands over the result, which PreviousComparing gives to ComparePrevious.
 * Take the reading before the new file is put in place, and ask for the comparison once. Failures
 * caught on the way become a NotComparable outcome with the exception's text, so the export itself
 * can go on.
 */
#include "export/compare/PreviousFile.h"

#include <memory>
#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace {

PreviousComparison notComparable(NotComparableReason reason, std::string what) {
    PreviousComparison comparison;
    comparison.outcome = PreviousComparison::Outcome::NotComparable;
    comparison.why = {reason, 0, std::move(what)};
    return comparison;
}

}  // namespace

Previous KnowPupils(PreviousFile file, const fs::path& recordFolder, const ExportTarget& target,
                    const std::string& database) {
    using KnownBy = ExportChanges::KnownBy;
    Previous previous{std::move(file), KnownBy::NamesNoRecord};
    // A file that was not read has no document to put ids on, and without a folder there is
    // nowhere to search. Both keep NamesNoRecord.
    if (previous.file.state != PreviousFile::State::Read || recordFolder.empty())
        return previous;
    RecordSearch search = FindRecord(recordFolder, target, previous.file.hash);
    switch (search.found) {
    case RecordSearch::Found::None: return previous;
    case RecordSearch::Found::Unreadable: previous.knownBy = KnownBy::NamesRecordUnreadable; return previous;
    case RecordSearch::Found::Stale: previous.knownBy = KnownBy::NamesOtherFile; return previous;
    case RecordSearch::Found::NotWritten: previous.knownBy = KnownBy::NamesRecordNotWritten; return previous;
    // The one result that goes on, because FindRecord fills search.record with it; the
    // dereferences below rely on that.
    case RecordSearch::Found::Describes: break;
    }
    // Ids mean a pupil only in the database they were read from: a restore,
    // a database made anew or another school's have other ones.
    if (search.record->database != database)
        previous.knownBy = KnownBy::NamesOtherDatabase;
    else if (ApplyRecord(std::move(*search.record), previous.file.document))
        previous.knownBy = KnownBy::Ids;
    else
        previous.knownBy = KnownBy::NamesRecordUnreadable;
    // After a failed ApplyRecord the document is still usable by names: class and pupil counts are
    // checked before any id is changed.
    return previous;
}

PreviousComparison ComparePrevious(Previous previous, const Document& now) {
    PreviousComparison comparison;
    switch (previous.file.state) {
    case PreviousFile::State::Missing:
        comparison.outcome = PreviousComparison::Outcome::NoPreviousFile;
        return comparison;
    case PreviousFile::State::NotComparable:
        comparison.outcome = PreviousComparison::Outcome::NotComparable;
        comparison.why = std::move(previous.file.why);
        return comparison;
    case PreviousFile::State::Read:
        break;
    }
    try {
        comparison.changes = CompareDocuments(previous.file.document, now);
        // By ids, unless the names set them aside; by names, for the reason
        // the record gave.
        if (previous.knownBy != ExportChanges::KnownBy::Ids)
            comparison.changes.knownBy = previous.knownBy;
        comparison.changes.windows1251 = previous.file.windows1251;
        comparison.outcome = PreviousComparison::Outcome::Compared;
    } catch (const std::exception& e) {
        // Replaces the whole object, so nothing half filled by the comparison is left beside the
        // NotComparable outcome.
        comparison = notComparable(NotComparableReason::Failed, e.what());
    }
    return comparison;
}

PreviousFileReading::PreviousFileReading(ExportTarget target, fs::path recordFolder, std::stop_token stop,
                                         std::string database)
    : target_(std::move(target)), recordFolder_(std::move(recordFolder)), stop_(std::move(stop)),
      database_(std::move(database)) {
    // The thread works through this, which is why the class cannot be copied. The members read()
    // uses are set before it starts.
    try {
        reading_ = std::async(std::launch::async, [this] { return read(); });
    } catch (...) {
        // No thread to be had: take() reads the file itself.
    }
}

PreviousFileReading::~PreviousFileReading() {
    // Set before the wait, so that the check handed to ReadPreviousFile already answers true while
    // the destructor is blocked.
    leaving_ = true;
    if (reading_.valid())
        reading_.wait();
}

bool PreviousFileReading::abandoned() const {
    return leaving_ || stop_.stop_requested();
}

Previous PreviousFileReading::read() {
    // The file the new one replaces: the place the name's links lead to.
    return KnowPupils(ReadPreviousFile(target_.place, [this] { return abandoned(); }), recordFolder_, target_,
                      database_);
}

Previous PreviousFileReading::take() {
    try {
        // Not valid means that no thread was started, so the file is read here, on the caller's
        // thread.
        if (!reading_.valid())
            return read();
        // Rethrows what the reading threw, for the handler below. It also empties the future, so a
        // second take() would read the place again.
        return reading_.get();
    } catch (const std::exception& e) {
        Previous failed;
        failed.file.state = PreviousFile::State::NotComparable;
        failed.file.why = {NotComparableReason::Failed, 0, e.what()};
        return failed;
    }
}

PreviousComparing::PreviousComparing(Previous previous, const Document& now) {
    try {
        // Shared, so that a thread refused leaves it whole for get().
        auto shared = std::make_shared<Previous>(std::move(previous));
        const auto compare = [shared, &now] { return ComparePrevious(std::move(*shared), now); };
        // A small school's comparison takes less than a thread would.
        constexpr size_t besideFrom = 5000;
        // Pupils of both documents count: 2,400 and 2,500 make 4,900 and wait for get(), while
        // 2,500 and 2,500 make 5,000 and get a thread.
        if (now.size() + shared->file.document.size() >= besideFrom) {
            try {
                comparing_ = std::async(std::launch::async, compare);
                return;
            } catch (const std::system_error&) {
            }
        }
        // Deferred work runs inside get(), on the thread that calls it, so now must still exist
        // and be unchanged by then.
        comparing_ = std::async(std::launch::deferred, compare);
    } catch (const std::exception& e) {
        failed_ = e.what();
    }
}

PreviousComparison PreviousComparing::get() {
    try {
        if (comparing_.valid())
            return comparing_.get();
        // Reached when the constructor could start neither kind of comparison; failed_ holds the
        // reason.
        return notComparable(NotComparableReason::Failed, failed_);
    } catch (const std::exception& e) {
        return notComparable(NotComparableReason::Failed, e.what());
    }
}

}  // namespace talviron::exporter
