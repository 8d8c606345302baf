#pragma once

// What changed since the previous file: the new export compared with the
// file it replaces, pupil by pupil.
//
// Pupils are known by who they are where the export kept a record of the
// previous file (IdRecord.h): pairs by CONTACTS.ID_C, classes by
// CLASS.ID_CLASS, exact whatever happened. Without one (a file from another
// PC, an older version, or edited since), by names, never by place alone:
//   1. the same three names in the same class (namesakes of the same sex
//      first);
//   2. the same three names in another class, where only one pupil on each
//      side bears them (or namesakes as many on each side, each side's in
//      one class) and neither has a look-alike unpaired in its own class;
//   3. a class gone under its name whose pupils are (nearly) all in one new
//      class is that class renamed;
//   4. two of the three names and the sex the same, within a class, then
//      across classes (there only names no other pupil of either file
//      bears), where each pupil is the other's only candidate.
// A pair made in step 4 is a guess and says so.
//
//   added     a pupil the previous file did not have;
//   removed   a pupil the new file no longer has;
//   moved     a pupil now in another class (not a renamed class);
//   changed   a pupil whose name or sex changed, or whose registration
//             number changed otherwise than the numbers around it.
// Registration numbers run on through the file, so pupils added or removed
// ahead of a pupil shift its number: such shifts are told as runs.

#include "export/document/Document.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talviron::exporter {

struct PupilChange {
    enum class Kind : std::uint8_t { Added, Removed, Moved, Changed };
    Kind kind;
    std::string who;               // the name now; Removed: the name it had
    std::string formerName = {};   // the name before, when it changed
    std::string classKey = {};     // the class now; Removed: the class it had
    std::string formerClass = {};  // Moved: the class before
    std::optional<std::pair<std::string, std::string>> sex = {};     // codes before and after
    std::optional<std::pair<std::string, std::string>> number = {};  // not told by a run
    bool guess = false;       // paired by similar names alone
};

// Pupils next to each other in the new file whose registration numbers all
// changed the same way.
struct NumberRun {
    enum class Kind : std::uint8_t { MovedBy, Appeared, Gone };
    Kind kind;
    std::int64_t by = 0;  // MovedBy: new number minus old
    std::string firstBefore, lastBefore, firstAfter, lastAfter;
    size_t pupils = 0;
    // Every number of the previous file from firstBefore on moved alike,
    // up to the last pupil of both files.
    bool toTheEnd = false;
    std::string who, classKey;  // a run of one pupil
};

struct SeriesChange {
    std::string before, after;
    size_t pupils = 0;
    bool everyPupil = false;  // every pupil of both files
};

struct ClassCount {
    std::string key;
    std::string formerKey;  // a renamed class: its key before
    size_t before = 0, after = 0;
};

// How the registration numbers of the two files begin.
struct Numbering {
    enum class Change : std::uint8_t { None, FirstNumber, SwitchedOn, SwitchedOff };
    Change change = Change::None;
    std::string before, after;  // the first pupil's number in each, as written
};

struct ExportChanges {
    // Pupils, classes and number runs listed of each kind at most; the
    // counts are always whole. Another grade's file of a large school, or a
    // file of junk, would otherwise list every pupil and class of both, in a
    // list nobody reads to the end.
    static constexpr size_t ListedPerKind = 5000;

    enum class KnownBy : std::uint8_t {
        Ids,                    // the record of the previous file
        NamesNoRecord,          // no record of that file here
        NamesRecordUnreadable,  // its record is damaged or does not fit it
        NamesRecordNotWritten,  // the export that wrote the file could not write its record
        NamesOtherFile,         // a record, but the file changed since it was written
        NamesOtherDatabase,     // a record of another database, or of this one before a restore
        NamesIdsContradicted,   // ids the names of the pupils contradict
    };
    KnownBy knownBy = KnownBy::NamesNoRecord;
    bool windows1251 = false;  // the previous file's texts were read as Windows-1251

    // Pupils, each counted once in each: a moved pupil whose sex changed
    // counts as moved and as changed.
    size_t added = 0, removed = 0, moved = 0, changed = 0;
    size_t changedInPlace = 0;  // changed and not moved
    size_t pupilsBefore = 0, pupilsAfter = 0, paired = 0;
    // Pupils paired by ids whose names differ in two or three of the three.
    size_t contradicted = 0;
    // The classes of the new file in its order, then those it lost: those
    // renamed, new, gone or of another size (ListedPerKind of them at
    // most), and unchanged ones while the list is shorter than that.
    std::vector<ClassCount> classes;
    size_t classesRenamed = 0, classesAdded = 0, classesGone = 0, classesResized = 0;
    // Added in the new file's order, removed in the old one's, then moved,
    // then changed in the new file's order; ListedPerKind of each at most.
    std::vector<PupilChange> pupils;
    std::vector<SeriesChange> series;
    // ListedPerKind runs at most; the rest counted.
    std::vector<NumberRun> numbers;
    size_t numberRunsMore = 0, numberRunsMorePupils = 0;
    Numbering numbering;

    // Few pupils of either file are in the other: the previous file looks
    // like another year's or another grade's.
    bool anotherRoster() const;
    bool any() const;
    // Pupils added, removed, moved or changed, each once.
    size_t pupilChanges() const { return added + removed + moved + changedInPlace; }
};

// `before` is the previous file as read (with the ids of its record when it
// had one that fits), `after` the new export. By ids when both have them,
// unless the names set them aside (NamesIdsContradicted): the names of half
// the pupils paired by ids or more contradict them, or some do and the
// names tell of fewer changes, or few pupils pair by ids and more by names,
// or the two files hold the same pupils alike and the ids say otherwise.
ExportChanges CompareDocuments(const Document& before, const Document& after);

// "Іваненко Олена Петрівна": the three names as written, a missing one left out.
std::string PupilName(std::string_view fam, std::string_view name, std::string_view otch);

}  // namespace talviron::exporter
