#pragma once

// What changed since the previous file: the new export compared with the
// file it replaces, pupil by pupil. The file holds no pupil ids, so a pupil
// is known by surname, first name and patronymic as written; namesakes are
// paired up one by one, in their own class first.
//
//   added     a pupil the previous file did not have;
//   removed   a pupil the new file no longer has;
//   moved     a pupil now in another class;
//   changed   a pupil in the same place whose name (same class and position,
//             two of the three names the same), sex, series or registration
//             number changed. Numbers that only follow from pupils added,
//             removed or moved ahead of them are no change of the pupil:
//             they are told as runs ("numbers from 57 on moved by 1").

#include "export/ExportedPupils.h"
#include "export/PreviousFile.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talviron::exporter {

struct PupilChange {
    enum class Kind : std::uint8_t { Added, Removed, Moved, Renamed, Changed };
    Kind kind;
    std::string who;          // "surname first-name patronymic" as in the file; Renamed: the new name
    std::string formerName;   // Renamed: the name before
    std::string classKey;     // the class now; Removed: the class it had
    std::string formerClass;  // Moved: the class before
    // What else changed, before and after.
    std::optional<std::pair<std::string, std::string>> sex;
    std::optional<std::pair<std::string, std::string>> number;  // not told by a run
};

// Pupils next to each other in the new file (those added or moved aside)
// whose registration numbers all changed the same way.
struct NumberRun {
    enum class Kind : std::uint8_t { MovedBy, Appeared, Gone };
    Kind kind;
    std::int64_t by = 0;            // MovedBy: new number minus old
    std::string firstBefore, lastBefore, firstAfter, lastAfter;
    size_t pupils = 0;
    bool toTheEnd = false;          // no pupil in place after the run
    std::string who, classKey;      // a run of one pupil
};

struct SeriesChange {
    std::string before, after;
    size_t pupils = 0;
    bool everyPupil = false;  // every pupil who is in both files
};

struct ClassCount {
    std::string key;
    size_t before = 0, after = 0;
};

struct ExportChanges {
    // Pupils, each counted once in each: a moved pupil whose sex changed
    // counts as moved and as changed.
    size_t added = 0, removed = 0, moved = 0, changed = 0;
    size_t pupilsBefore = 0, pupilsAfter = 0;
    // The classes of the new file in its order, then those it lost.
    std::vector<ClassCount> classes;
    // Added in the new file's order, removed in the old one's, then moved,
    // then renamed and changed in the new file's order.
    std::vector<PupilChange> pupils;
    std::vector<SeriesChange> series;
    std::vector<NumberRun> numbers;

    size_t classesAdded() const;
    size_t classesRemoved() const;
    bool any() const;
};

ExportChanges CompareExports(const ExportedPupils& before, const ExportedPupils& after);

// The previous file beside the new export, as the window and talviron-export
// show it once the new file is in place (a check: with no file written).
struct PreviousComparison {
    enum class Outcome { NotMade, NoPreviousFile, NotComparable, Compared };
    Outcome outcome = Outcome::NotMade;
    NotComparable why;      // NotComparable
    ExportChanges changes;  // Compared
};

// Never throws: a comparison that fails is "not comparable".
PreviousComparison ComparePrevious(PreviousFile previous, const StudentTable& table, const Grouping& grouping,
                                   std::string_view seriya, bool numberingOn, std::int32_t firstRegNumber);

// ComparePrevious on a thread of its own, beside the writing of the new
// file and its way to disk (a small school's, or one with no thread to be
// had, on get()). The table and the grouping must stay as they are until
// get(). Neither the start nor get() throws: whatever fails is "not
// comparable", and the export goes on.
class PreviousComparing {
public:
    PreviousComparing(PreviousFile previous, const StudentTable& table, const Grouping& grouping, std::string seriya,
                      bool numberingOn, std::int32_t firstRegNumber);
    // Once only.
    PreviousComparison get();

private:
    std::future<PreviousComparison> comparing_;
    std::string failed_;  // what kept the comparison from starting
};

// The window's texts, in Ukrainian.
// "Порівняно з попереднім файлом: +3, −1, перейшли до іншого класу: 2, змінено: 1"
std::string ChangesHeadline(const ExportChanges& changes);
// Everything below the headline: counts, classes, then every change, one a line.
std::string ChangesText(const ExportChanges& changes);
// "Попередній файл не порівняно: …"
std::string NotComparableText(const NotComparable& why);

// "Іваненко Олена Петрівна": the three names as written, a missing one left out.
std::string PupilName(std::string_view fam, std::string_view name, std::string_view otch);

}  // namespace talviron::exporter
