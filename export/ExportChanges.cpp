/*
 * Pairs the pupils of the previous export file with those of the new one and reports what differs,
 * as data and as Ukrainian text. PreviousComparing starts ComparePrevious on a thread or leaves it
 * for get(); ComparePrevious reads the new side straight from the roster, or through FromRoster
 * when a text is not valid UTF-8, and hands both sides to Comparison. Comparison pairs by name,
 * then by place, and fills an ExportChanges from the pairs, which ChangesHeadline and ChangesText
 * turn into words. The roster table and grouping are held by reference throughout, so they must
 * stay alive and unchanged until the result is there.
 */
#include "export/ExportChanges.h"

#include "export/JsonWriter.h"

#include "text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>

namespace talviron::exporter {

namespace {

// The same sentinel as ExportedPupils uses, so that a class not found by either side's findClass
// can be kept in one array and tested in one way.
constexpr std::uint32_t None = ExportedPupils::None;

// The whole text must be a number: "12a" gives nothing, while "007" gives 7 and so equals "7"
// later on.
std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    // At most 18 characters always fit an int64, and so does the difference of two such values,
    // which listPupils takes without an overflow check.
    if (text.empty() || text.size() > 18 || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end has to be compared
    // as well as the error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string shown(std::string_view text) {
    return utf8::isValid(text) ? std::string(text) : utf8::replaceInvalid(text);
}

// The previous file's side as the comparison reads it.
struct FileSide {
    // Only a reference: the pupils must outlive the FileSide and any Comparison that holds it.
    const ExportedPupils& pupils;

    size_t size() const { return pupils.size(); }
    size_t classCount() const { return pupils.classCount(); }
    const std::string& classKey(std::uint32_t c) const { return pupils.classKey(c); }
    std::uint32_t findClass(std::string_view key) const { return pupils.findClass(key); }
    std::uint32_t classOf(size_t i) const { return pupils.classOf(i); }
    std::uint32_t position(size_t i) const { return pupils.position(i); }
    std::string_view fam(size_t i) const { return pupils.fam(i); }
    std::string_view name(size_t i) const { return pupils.name(i); }
    std::string_view otch(size_t i) const { return pupils.otch(i); }
    std::string_view sex(size_t i) const { return pupils.sex(i); }
    std::string_view seriya(size_t i) const { return pupils.seriya(i); }
    std::optional<std::int64_t> number(size_t i) const { return exporter::number(pupils.rnum(i)); }
    // Names and numbers as the previous file has them, which need not be
    // UTF-8 (edited by hand); shown with what is not replaced.
    std::string rnum(size_t i) const { return shown(pupils.rnum(i)); }
    // Compares the text as the file has it, before anything is replaced for display.
    bool sameRnum(size_t i, const std::string& text) const { return pupils.rnum(i) == text; }
};

// The new export straight from the roster, as the writer lays it out: no
// copy of 50,000 pupils' names just to compare them. Only for a roster
// whose texts the writer takes as they are (valid UTF-8).
class RosterSide {
public:
    // Flattens the classes into one list, so that a pupil's index i is their place in the
    // document. Everything else follows from i: the class through classes_, the position through
    // starts_, the number through first_. The series is kept as a view, so the caller's text must
    // outlive this object.
    RosterSide(const StudentTable& table, const Grouping& grouping, std::string_view seriya, bool numberingOn,
               std::int32_t firstRegNumber)
        : table_(table), grouping_(grouping), seriya_(seriya), numberingOn_(numberingOn), first_(firstRegNumber) {
        for (std::uint32_t c = 0; c < grouping.classes.size(); ++c) {
            // Taken before the class's rows are appended, so it is the index of the first of them;
            // for an empty class it equals the start of the next one.
            starts_.push_back(static_cast<std::uint32_t>(rows_.size()));
            classNumbers_.emplace(grouping.classes[c].key, c);
            for (size_t row : grouping.classes[c].rows) {
                rows_.push_back(static_cast<std::uint32_t>(row));
                classes_.push_back(c);
            }
        }
    }

    size_t size() const { return rows_.size(); }
    size_t classCount() const { return grouping_.classes.size(); }
    const std::string& classKey(std::uint32_t c) const { return grouping_.classes[c].key; }
    std::uint32_t findClass(std::string_view key) const {
        const auto found = classNumbers_.find(std::string(key));
        return found == classNumbers_.end() ? None : found->second;
    }
    std::uint32_t classOf(size_t i) const { return classes_[i]; }
    // Counts from 1 within the class. With classes of 3 and 2 pupils, starts_ is 0 and 3, and
    // pupil 4 gets 4 - 3 + 1 = 2.
    std::uint32_t position(size_t i) const { return static_cast<std::uint32_t>(i) - starts_[classes_[i]] + 1; }
    std::string_view fam(size_t i) const { return table_.fam(rows_[i]); }
    std::string_view name(size_t i) const { return table_.name(rows_[i]); }
    std::string_view otch(size_t i) const { return table_.otch(rows_[i]); }
    std::string_view sex(size_t i) const { return table_.sex(rows_[i]); }
    std::string_view seriya(size_t) const { return seriya_; }
    std::optional<std::int64_t> number(size_t i) const {
        if (!numberingOn_)
            return std::nullopt;
        // Widened before adding, so that a first number near the top of int32 does not overflow
        // further down the roster.
        return std::int64_t{first_} + static_cast<std::int64_t>(i);
    }
    std::string rnum(size_t i) const { return numberingOn_ ? std::to_string(*number(i)) : std::string(); }

private:
    const StudentTable& table_;
    const Grouping& grouping_;
    std::string_view seriya_;
    bool numberingOn_;
    std::int32_t first_;
    std::vector<std::uint32_t> rows_;     // by pupil, in document order
    std::vector<std::uint32_t> classes_;  // by pupil
    std::vector<std::uint32_t> starts_;   // by class: its first pupil
    std::unordered_map<std::string, std::uint32_t> classNumbers_;
};

// Whether the writer takes the roster's texts as they are. Names come from
// the database layer, which hands over UTF-8 only (and looking at 150,000
// of them would cost the comparison a third of its time); the series is
// typed by the user, and class keys are few.
bool writtenAsItIs(const Grouping& grouping, std::string_view seriya) {
    if (!utf8::isValid(seriya))
        return false;
    for (const ClassGroup& group : grouping.classes)
        if (!utf8::isValid(group.key))
            return false;
    return true;
}

// How a pupil of the new file found its pupil of the previous one.
enum class Pairing : std::uint8_t { None, Kept, Moved, Renamed };

// Both sides must be hashed by this one function, since findOld looks up a new pupil's hash among
// those of the previous file. The mixing depends on order, so the same words in other fields give,
// as a rule, another hash. Equal hashes prove nothing by themselves; sameIdentity decides.
template <class Side>
std::uint64_t identity(const Side& side, size_t i) {
    const std::hash<std::string_view> hash;
    std::uint64_t h = hash(side.fam(i));
    for (const std::string_view part : {side.name(i), side.otch(i)})
        h ^= hash(part) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

template <class Side>
std::string name(const Side& side, size_t i) {
    return shown(PupilName(side.fam(i), side.name(i), side.otch(i)));
}

// Works on indices: n is a pupil of the new side and o one of the previous file throughout. After
// is a template parameter so that a file and a roster can both be read without virtual calls; it
// has to offer the methods FileSide has, apart from sameRnum, which is asked of the previous side
// only.
template <class After>
class Comparison {
public:
    Comparison(const ExportedPupils& before, const After& after)
        : before_{before}, after_(after), oldOf_(after.size(), None), newOf_(before.size(), None),
          pairing_(after.size(), Pairing::None), classNow_(before.classCount(), None) {
        // Class numbers of the two sides are unrelated, so classes are matched by key once here. A
        // class that is gone stays None.
        for (std::uint32_t c = 0; c < before.classCount(); ++c)
            classNow_[c] = after.findClass(before.classKey(c));
    }

    // The order matters: pairRenamed works on what pairByName left over, and listPupils takes
    // whoever is still unpaired as added or removed.
    ExportChanges run() {
        pairByName();
        pairRenamed();
        ExportChanges changes;
        changes.pupilsBefore = before_.size();
        changes.pupilsAfter = after_.size();
        countClasses(changes);
        listPupils(changes);
        return changes;
    }

private:
    // The one place where pairs are made. Both directions are written together, and callers check
    // that both pupils are still None, so nobody ends up in two pairs.
    void pair(size_t n, size_t o, Pairing how) {
        oldOf_[n] = static_cast<std::uint32_t>(o);
        newOf_[o] = static_cast<std::uint32_t>(n);
        pairing_[n] = how;
    }

    // For a class that is gone the left side is None, which is no class's number, so its pupils
    // can pair only as moved.
    bool sameClass(size_t o, size_t n) const { return classNow_[before_.classOf(o)] == after_.classOf(n); }

    bool sameIdentity(size_t o, size_t n) const {
        return before_.fam(o) == after_.fam(n) && before_.name(o) == after_.name(n) && before_.otch(o) == after_.otch(n);
    }

    // A renamed pupil keeps two of the three names: a new surname after a
    // marriage, a first name or patronymic set right. Two pupils who share
    // no two names are two pupils, even in the same place.
    bool twoNamesAlike(size_t o, size_t n) const {
        // Each comparison counts as 0 or 1. Empty names count as alike too, so two pupils without
        // a patronymic need only one more name in common.
        return (before_.fam(o) == after_.fam(n)) + (before_.name(o) == after_.name(n)) +
                   (before_.otch(o) == after_.otch(n)) >= 2;
    }

    // The previous file's pupils by the hash of their names, chained, made
    // only when a pupil is not where the previous file had them: an export
    // made again with nothing changed pairs every pupil on the first try.
    void chainOldPupils() {
        // Once built, heads_ has at least 16 entries even for an empty file, so not being empty is
        // enough to mean that the work is done.
        if (!heads_.empty())
            return;
        // A power of two, so that a mask can replace the division, and at least twice the pupils
        // to keep chains short: 1000 pupils get 2048 buckets.
        size_t buckets = 16;
        while (buckets < 2 * before_.size())
            buckets *= 2;
        mask_ = buckets - 1;
        heads_.assign(buckets, None);
        next_.resize(before_.size());
        hashes_.resize(before_.size());
        // Runs from the last pupil to the first because each one is put at the head of its chain.
        // The chains then read in the file's order, which is what lets findOld return the first
        // namesake.
        for (size_t o = before_.size(); o-- > 0;) {
            const std::uint64_t h = identity(before_, o);
            // The upper half of the hash is kept because the bucket already comes from the low
            // bits; comparing it skips most strangers without touching their names.
            hashes_[o] = static_cast<std::uint32_t>(h >> 32);
            std::uint32_t& head = heads_[h & mask_];
            next_[o] = head;
            head = static_cast<std::uint32_t>(o);
        }
    }

    // The first pupil of the previous file not yet paired with these names
    // (and this class, if asked), in the previous file's order.
    std::uint32_t findOld(size_t n, bool inSameClass) {
        // The chains are never shortened: paired pupils stay in them and are passed over through
        // newOf_. The cheap tests come first and the names last.
        chainOldPupils();
        const std::uint64_t h = identity(after_, n);
        for (std::uint32_t o = heads_[h & mask_]; o != None; o = next_[o])
            if (newOf_[o] == None && hashes_[o] == static_cast<std::uint32_t>(h >> 32) &&
                (!inSameClass || sameClass(o, n)) && sameIdentity(o, n))
                return o;
        return None;
    }

    // In the same class first, so that namesakes in two classes both stay
    // where they are; what is left pairs across classes: moved.
    void pairByName() {
        // With A, B, C before and A, X, B, C now, A pairs with 0 and expected becomes 1. X is
        // found nowhere and leaves it at 1, so B matches there at once and C after it. Had B been
        // removed instead, C would be found through the chains and expected would go on from
        // there.
        size_t expected = 0;  // where the pupil after the last one paired was
        for (size_t n = 0; n < after_.size(); ++n) {
            std::uint32_t o = static_cast<std::uint32_t>(expected);
            // The bound is tested first, as expected may be one past the last pupil. The guess
            // must meet the same conditions as findOld: not yet paired, same class, same three
            // names.
            if (!(expected < before_.size() && newOf_[expected] == None && sameClass(expected, n) &&
                  sameIdentity(expected, n)))
                o = findOld(n, true);
            if (o != None) {
                pair(n, o, Pairing::Kept);
                expected = o + 1;
            }
        }
        // Starts only after the first pass has gone through all pupils. Merged into one loop, a
        // newcomer to one class could take a namesake who is still in their own class further
        // down.
        for (size_t n = 0; n < after_.size(); ++n)
            if (oldOf_[n] == None)
                if (const std::uint32_t o = findOld(n, false); o != None)
                    pair(n, o, Pairing::Moved);
    }

    // One removed and one added at the same class and position: one pupil
    // whose name changed.
    void pairRenamed() {
        std::unordered_map<std::uint64_t, std::uint32_t> place;
        // Class in the upper 32 bits and position in the lower, so different places cannot share a
        // key: class 2, position 5 becomes 2 * 2^32 + 5.
        const auto key = [](std::uint32_t classNumber, std::uint32_t position) {
            return (std::uint64_t{classNumber} << 32) | position;
        };
        for (size_t o = 0; o < before_.size(); ++o) {
            // Translated to the new side's class number, as the lookup below builds its key from
            // that side.
            const std::uint32_t now = classNow_[before_.classOf(o)];
            // Pupils of a class that is gone and those with position 0 have no place to be matched
            // at, and remain removed. Should two share a place, emplace keeps the first.
            if (newOf_[o] == None && now != None && before_.position(o) != 0)
                place.emplace(key(now, before_.position(o)), static_cast<std::uint32_t>(o));
        }
        if (place.empty())
            return;
        for (size_t n = 0; n < after_.size(); ++n) {
            if (oldOf_[n] != None)
                continue;
            const auto found = place.find(key(after_.classOf(n), after_.position(n)));
            // A pupil who fails the two-name test leaves the entry alone, and both are then
            // reported as one removed and one added.
            if (found == place.end() || !twoNamesAlike(found->second, n))
                continue;
            pair(n, found->second, Pairing::Renamed);
            // Taken out so that the same old pupil cannot be paired a second time.
            place.erase(found);
        }
    }

    void countClasses(ExportChanges& changes) const {
        std::vector<size_t> before(before_.classCount()), after(after_.classCount());
        for (size_t o = 0; o < before_.size(); ++o)
            ++before[before_.classOf(o)];
        for (size_t n = 0; n < after_.size(); ++n)
            ++after[after_.classOf(n)];
        // The old counts moved to the new side's class numbers. A class the previous file did not
        // have keeps the initial 0.
        std::vector<size_t> beforeOfNew(after_.classCount());
        for (std::uint32_t c = 0; c < before_.classCount(); ++c)
            if (classNow_[c] != None)
                beforeOfNew[classNow_[c]] = before[c];
        // The new file's classes come first and in its order, then those that are gone with 0
        // pupils now. ChangesText prints them in this order.
        for (std::uint32_t c = 0; c < after_.classCount(); ++c)
            changes.classes.push_back({after_.classKey(c), beforeOfNew[c], after[c]});
        for (std::uint32_t c = 0; c < before_.classCount(); ++c)
            if (classNow_[c] == None)
                changes.classes.push_back({before_.classKey(c), before[c], 0});
    }

    // Number changes of pupils in place, gathered into runs.
    class Runs {
    public:
        explicit Runs(std::vector<NumberRun>& out) : out_(out) {}
        // True when the pupil starts a run of its own.
        bool add(NumberRun::Kind kind, std::int64_t by, std::string was, std::string is) {
            // Only the last run can grow, and only while nothing has interrupted it. Pupils going
            // 101 to 102 and 102 to 103 are both moved by 1, so they make one run, 101–102 before
            // and 102–103 after.
            if (open_ && out_.back().kind == kind && out_.back().by == by) {
                NumberRun& run = out_.back();
                run.lastBefore = std::move(was);
                run.lastAfter = std::move(is);
                ++run.pupils;
                return false;
            }
            // Must come before the push: it tidies the run being closed, which is still the last
            // one in the list.
            interrupt();
            // Braces evaluate from left to right, so was and is are copied into the first values
            // before they are moved into the last ones.
            out_.push_back({kind, by, was, std::move(was), is, std::move(is), 1, false, {}, {}});
            open_ = true;
            return true;
        }
        // Who a run of one pupil is about; dropped should more join it.
        void name(std::string who, std::string classKey) {
            out_.back().who = std::move(who);
            out_.back().classKey = std::move(classKey);
        }
        // A pupil in place whose number did not change this way.
        void interrupt() {
            if (open_ && out_.back().pupils > 1) {
                out_.back().who.clear();
                out_.back().classKey.clear();
            }
            open_ = false;
        }
        void finish() {
            // Still open here means that no pupil in place came after it with another change or
            // none. It has to be set before interrupt() closes the run.
            if (open_)
                out_.back().toTheEnd = true;
            interrupt();
        }

    private:
        std::vector<NumberRun>& out_;
        bool open_ = false;
    };

    // Builds the pupil list in a fixed order: added, removed, moved, then renamed or changed in
    // place. Pupils in place also feed the number runs, which need the new file's order; that is
    // why moved and in-place pupils are gathered aside and appended after the loop.
    void listPupils(ExportChanges& changes) const {
        for (size_t n = 0; n < after_.size(); ++n)
            if (pairing_[n] == Pairing::None)
                changes.pupils.push_back(
                    {PupilChange::Kind::Added, name(after_, n), {}, after_.classKey(after_.classOf(n)), {}, {}, {}});
        // The list holds only added pupils at this point; the removed ones are then counted as
        // what it has grown by.
        changes.added = changes.pupils.size();
        for (size_t o = 0; o < before_.size(); ++o)
            if (newOf_[o] == None)
                changes.pupils.push_back(
                    {PupilChange::Kind::Removed, name(before_, o), {}, before_.classKey(before_.classOf(o)), {}, {}, {}});
        changes.removed = changes.pupils.size() - changes.added;

        // Series changes by their two values: the series is typed once for a
        // whole export, so a new one changes every pupil alike.
        std::map<std::pair<std::string_view, std::string_view>, size_t> seriesCount;
        // The map sorts by text, so this keeps the order of first appearance. Both hold views into
        // the two sides, which is enough within this function; they become strings when stored in
        // changes.
        std::vector<std::pair<std::string_view, std::string_view>> seriesOrder;
        size_t paired = 0;
        std::vector<PupilChange> moved, inPlace;
        Runs runs(changes.numbers);
        for (size_t n = 0; n < after_.size(); ++n) {
            const Pairing how = pairing_[n];
            if (how == Pairing::None)
                continue;
            ++paired;
            const size_t o = oldOf_[n];
            // Whether the pupil counts in changes.changed. A new name always does; a number that
            // only shifted along with the pupil's place does not.
            bool changed = how == Pairing::Renamed;
            std::optional<std::pair<std::string, std::string>> sex, number;
            if (before_.sex(o) != after_.sex(n)) {
                sex.emplace(before_.sex(o), after_.sex(n));
                changed = true;
            }
            if (before_.seriya(o) != after_.seriya(n)) {
                const std::pair key(before_.seriya(o), after_.seriya(n));
                if (seriesCount[key]++ == 0)
                    seriesOrder.push_back(key);
                changed = true;
            }
            const auto was = before_.number(o), is = after_.number(n);
            // Two numbers are compared by value, so "007" and "7" are the same. When neither side
            // is a number the texts decide, and a number against anything else is a change.
            const bool same = was && is ? *was == *is : !was && !is && before_.sameRnum(o, after_.rnum(n));
            // Numbers run on through the file, so a pupil who is n-th now and
            // was o-th moved by n - o for no fault of their own.
            const bool followsFromPlace =
                was && is && *is - *was == static_cast<std::int64_t>(n) - static_cast<std::int64_t>(o);
            if (how == Pairing::Moved) {
                // A moved pupil's number is part of the move, unless it
                // changed otherwise too; the runs go on past it.
                if (!same && !followsFromPlace) {
                    number.emplace(before_.rnum(o), after_.rnum(n));
                    changed = true;
                }
            } else if (same) {
                // A pupil in place with the same number ends the run, so that a printed range does
                // not reach over pupils it is not true of.
                runs.interrupt();
            } else if (was && is) {
                // Only the pupil who starts a run is named. Runs drops the name again if the run
                // grows past one pupil.
                if (runs.add(NumberRun::Kind::MovedBy, *is - *was, before_.rnum(o), after_.rnum(n)))
                    runs.name(name(after_, n), after_.classKey(after_.classOf(n)));
                // The shift is in a run either way, but only one that the place does not explain
                // counts as a change.
                changed |= !followsFromPlace;
            } else if (is && before_.rnum(o).empty()) {
                // No difference can be taken from a missing number, so by is 0 and neighbouring
                // pupils join one run. Gone below works the same way.
                runs.add(NumberRun::Kind::Appeared, 0, {}, after_.rnum(n));
                changed = true;
            } else if (was && !is && after_.rnum(n).empty()) {
                runs.add(NumberRun::Kind::Gone, 0, before_.rnum(o), {});
                changed = true;
            } else {
                // What is left is a text that is not a number on at least one side, such as "12a"
                // becoming 12. It fits no run and is shown with the pupil instead.
                runs.interrupt();
                number.emplace(before_.rnum(o), after_.rnum(n));
                changed = true;
            }
            // Adds 0 or 1. A moved pupil whose sex or series also differs counts both here and in
            // moved.
            changes.changed += changed;
            if (how == Pairing::Moved) {
                ++changes.moved;
                moved.push_back({PupilChange::Kind::Moved, name(after_, n), {}, after_.classKey(after_.classOf(n)),
                                 before_.classKey(before_.classOf(o)), std::move(sex), std::move(number)});
            } else if (how == Pairing::Renamed || sex || number) {
                // A pupil whose only difference is the series or a number in a run is not listed
                // here; changes.series and changes.numbers speak for them. The former name is
                // filled in for renamed pupils only.
                inPlace.push_back({how == Pairing::Renamed ? PupilChange::Kind::Renamed : PupilChange::Kind::Changed,
                                   name(after_, n), how == Pairing::Renamed ? name(before_, o) : std::string(),
                                   after_.classKey(after_.classOf(n)), {}, std::move(sex), std::move(number)});
            }
        }
        runs.finish();
        for (PupilChange& change : moved)
            changes.pupils.push_back(std::move(change));
        for (PupilChange& change : inPlace)
            changes.pupils.push_back(std::move(change));
        for (const auto& key : seriesOrder) {
            // paired counts pupils found in both files, so everyPupil means that all of them went
            // from this one series to this other one. Added and removed pupils have no say in it.
            const size_t count = seriesCount[key];
            changes.series.push_back({std::string(key.first), std::string(key.second), count, count == paired});
        }
    }

    FileSide before_;
    const After& after_;
    std::vector<std::uint32_t> oldOf_;     // by new pupil
    std::vector<std::uint32_t> newOf_;     // by old pupil
    std::vector<Pairing> pairing_;         // by new pupil
    std::vector<std::uint32_t> classNow_;  // by old class: the same key's class in the new file
    // The chains of chainOldPupils().
    std::vector<std::uint32_t> heads_, next_, hashes_;
    size_t mask_ = 0;
};

// ---- Texts ---------------------------------------------------------------------

std::string count(size_t n) {
    return std::to_string(n);
}

// "1 учень", "3 учні", "25 учнів".
std::string pupilsUk(size_t n) {
    // 11 to 14 are exceptions to the last digit: 21 gives "учень" but 11 gives "учнів", and 22
    // gives "учні" but 12 gives "учнів".
    const size_t last = n % 10, lastTwo = n % 100;
    const char* word = last == 1 && lastTwo != 11                               ? "учень"
                       : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? "учні"
                                                                                  : "учнів";
    return count(n) + " " + word;
}

// With its sign, a true minus for the minus.
std::string signedNumber(std::int64_t n) {
    return n < 0 ? "\u2212" + std::to_string(-n) : "+" + std::to_string(n);
}

std::string range(const std::string& first, const std::string& last) {
    return first == last ? first : first + "\u2013" + last;
}

void line(std::string& text, const std::string& l) {
    text += l;
    text += '\n';
}

std::string beforeAfter(const std::pair<std::string, std::string>& values) {
    return values.first + " \u2192 " + values.second;
}

// What else changed about a pupil, after the pupil: "стать 2 → 1".
std::string details(const PupilChange& change) {
    // Stays empty when neither value is set; callers test for that to decide on their separator.
    std::string text;
    if (change.sex)
        text += "стать " + beforeAfter(*change.sex);
    if (change.number)
        text += (text.empty() ? "" : ", ") + std::string("реєстраційний номер ") +
                (change.number->first.empty() ? "(немає)" : change.number->first) + " \u2192 " +
                (change.number->second.empty() ? "(немає)" : change.number->second);
    return text;
}

}  // namespace

size_t ExportChanges::classesAdded() const {
    // Goes by the pupil counts and not by the keys: a class the previous file had without pupils
    // is new once it has some.
    return static_cast<size_t>(
        std::count_if(classes.begin(), classes.end(), [](const ClassCount& c) { return c.before == 0 && c.after > 0; }));
}

size_t ExportChanges::classesRemoved() const {
    return static_cast<size_t>(
        std::count_if(classes.begin(), classes.end(), [](const ClassCount& c) { return c.after == 0; }));
}

bool ExportChanges::any() const {
    // The number runs are asked separately because a shift that follows from the places leaves all
    // four counters at 0.
    return added + removed + moved + changed > 0 || !numbers.empty() || !series.empty() ||
           std::any_of(classes.begin(), classes.end(), [](const ClassCount& c) { return c.before != c.after; });
}

ExportChanges CompareExports(const ExportedPupils& before, const ExportedPupils& after) {
    // The comparison keeps a reference to side, which is fine because run() returns its result by
    // value before side goes.
    const FileSide side{after};
    return Comparison<FileSide>(before, side).run();
}

PreviousComparison ComparePrevious(PreviousFile previous, const StudentTable& table, const Grouping& grouping,
                                   std::string_view seriya, bool numberingOn, std::int32_t firstRegNumber) {
    PreviousComparison comparison;
    switch (previous.state) {
    case PreviousFile::State::Missing:
        comparison.outcome = PreviousComparison::Outcome::NoPreviousFile;
        return comparison;
    case PreviousFile::State::NotComparable:
        comparison.outcome = PreviousComparison::Outcome::NotComparable;
        comparison.why = std::move(previous.why);
        return comparison;
    case PreviousFile::State::Read:
        break;
    }
    try {
        // Texts are paired byte by byte, so the roster may be read directly only if the writer
        // would not alter them. Otherwise the comparison uses what FromRoster makes of it, whose
        // temporary lives until the call is over.
        if (writtenAsItIs(grouping, seriya)) {
            const RosterSide now(table, grouping, seriya, numberingOn, firstRegNumber);
            comparison.changes = Comparison<RosterSide>(previous.pupils, now).run();
        } else {
            comparison.changes =
                CompareExports(previous.pupils, FromRoster(table, grouping, seriya, numberingOn, firstRegNumber));
        }
        comparison.outcome = PreviousComparison::Outcome::Compared;
    } catch (const std::exception& e) {
        // Clears anything set before the exception, so that a result marked NotComparable carries
        // no changes.
        comparison = {};
        comparison.outcome = PreviousComparison::Outcome::NotComparable;
        comparison.why = {NotComparableReason::Failed, 0, e.what()};
    }
    return comparison;
}

namespace {

PreviousComparison failedComparison(std::string what) {
    PreviousComparison comparison;
    comparison.outcome = PreviousComparison::Outcome::NotComparable;
    comparison.why = {NotComparableReason::Failed, 0, std::move(what)};
    return comparison;
}

}  // namespace

// Does not let standard exceptions out: they are kept for get() to report. The series is taken by
// value and moved into the task, since ComparePrevious only looks at it through a view; table and
// grouping are captured by reference and must outlast the task.
PreviousComparing::PreviousComparing(PreviousFile previous, const StudentTable& table, const Grouping& grouping,
                                     std::string seriya, bool numberingOn, std::int32_t firstRegNumber) {
    try {
        // Shared, so that a thread refused leaves it whole for get().
        auto previousFile = std::make_shared<PreviousFile>(std::move(previous));
        // Captures the file through a shared pointer, so copies of the lambda are cheap and share
        // one file. The lambda is const, but what the pointer leads to is not, which is what
        // allows the move out of it when the task runs.
        const auto compare = [previousFile, &table, &grouping, seriya = std::move(seriya), numberingOn,
                              firstRegNumber] {
            return ComparePrevious(std::move(*previousFile), table, grouping, seriya, numberingOn, firstRegNumber);
        };
        // A small school's comparison takes less than a thread would.
        constexpr size_t besideFrom = 5000;
        // Counts both sides together: 2000 pupils against 2500 stay on the caller's thread, 2500
        // against 2500 get a thread.
        if (table.size() + previousFile->pupils.size() >= besideFrom) {
            try {
                comparing_ = std::async(std::launch::async, compare);
                // Leaves before the deferred launch below would replace the running task.
                return;
            } catch (const std::system_error&) {
            }
        }
        // Reached by small schools and when no thread could be started. Nothing runs yet; the
        // comparison is made inside get(), on the thread that calls it.
        comparing_ = std::async(std::launch::deferred, compare);
    } catch (const std::exception& e) {
        // comparing_ stays without a task here, which is how get() knows to report this text.
        failed_ = e.what();
    }
}

// Waits for the thread, or does the deferred comparison right here. A standard exception becomes a
// NotComparable result with its text, so callers have one kind of answer to handle.
PreviousComparison PreviousComparing::get() {
    try {
        if (comparing_.valid())
            return comparing_.get();
        return failedComparison(failed_);
    } catch (const std::exception& e) {
        return failedComparison(e.what());
    }
}

std::string PupilName(std::string_view fam, std::string_view name, std::string_view otch) {
    std::string text;
    for (const std::string_view part : {fam, name, otch}) {
        // Skipped so that a missing name leaves no double or trailing space: a surname and a
        // patronymic alone are joined by one space.
        if (part.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return text;
}

std::string ChangesHeadline(const ExportChanges& changes) {
    std::string parts;
    // Puts the comma before every part but the first, so any of the counts may be missing: 2 added
    // and 3 changed give "+2, змінено: 3".
    const auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    if (changes.added > 0)
        add("+" + count(changes.added));
    if (changes.removed > 0)
        add("\u2212" + count(changes.removed));
    if (changes.moved > 0)
        add("перейшли до іншого класу: " + count(changes.moved));
    if (changes.changed > 0)
        add("змінено: " + count(changes.changed));
    // Shifted numbers are not mentioned in the headline, so it can say this while changes.numbers
    // is not empty.
    if (parts.empty())
        parts = "учні ті самі";
    return "Порівняно з попереднім файлом: " + parts;
}

std::string ChangesText(const ExportChanges& changes) {
    std::string text;
    // A rough guess at 64 bytes a line to save reallocations; the text may grow past it.
    text.reserve(64 * (changes.pupils.size() + changes.classes.size() + changes.numbers.size() + 8));
    line(text, "Учнів було " + count(changes.pupilsBefore) + ", тепер " + count(changes.pupilsAfter) + ".");
    for (const ClassCount& c : changes.classes) {
        if (c.before == 0 && c.after > 0)
            line(text, "Новий клас " + c.key + ": " + pupilsUk(c.after) + ".");
        else if (c.after == 0)
            line(text, "Класу " + c.key + " більше немає (було " + pupilsUk(c.before) + ").");
    }

    const auto section = [&text](const std::string& heading) {
        text += '\n';
        line(text, heading);
    };
    using Kind = PupilChange::Kind;
    // Picks one kind out of the common list and keeps its order, so the sections follow the order
    // listPupils gave.
    const auto each = [&changes](Kind kind, const auto& write) {
        for (const PupilChange& change : changes.pupils)
            if (change.kind == kind)
                write(change);
    };
    if (changes.added > 0) {
        section("Додано (" + count(changes.added) + "):");
        each(Kind::Added, [&](const PupilChange& c) { line(text, c.who + ", клас " + c.classKey); });
    }
    if (changes.removed > 0) {
        section("Вилучено (" + count(changes.removed) + "):");
        each(Kind::Removed, [&](const PupilChange& c) { line(text, c.who + ", клас " + c.classKey); });
    }
    if (changes.moved > 0) {
        section("Перейшли до іншого класу (" + count(changes.moved) + "):");
        each(Kind::Moved, [&](const PupilChange& c) {
            const std::string more = details(c);
            line(text, c.who + ": клас " + c.formerClass + " \u2192 " + c.classKey + (more.empty() ? "" : "; " + more));
        });
    }
    if (changes.changed > 0) {
        section("Змінено (" + count(changes.changed) + "):");
        // Walks the list itself and not through each, so that renamed and changed pupils stay
        // mixed in the new file's order.
        for (const PupilChange& c : changes.pupils) {
            const std::string more = details(c);
            if (c.kind == Kind::Renamed)
                line(text, c.formerName + " \u2192 " + c.who + ", клас " + c.classKey + (more.empty() ? "" : ": " + more));
            else if (c.kind == Kind::Changed)
                line(text, c.who + ", клас " + c.classKey + ": " + more);
        }
        // Can stand inside this section because each pupil with another series is counted in
        // changed, so the section is there whenever there is a series to show.
        for (const SeriesChange& s : changes.series)
            line(text, "Серія " + (s.before.empty() ? std::string("(порожня)") : s.before) + " \u2192 " +
                           (s.after.empty() ? std::string("(порожня)") : s.after) + ": " +
                           (s.everyPupil ? "усі учні (" + count(s.pupils) + ")" : pupilsUk(s.pupils)));
    }
    // Has its own condition, as numbers may have shifted with changed at 0.
    if (!changes.numbers.empty()) {
        section("Реєстраційні номери:");
        for (const NumberRun& run : changes.numbers) {
            switch (run.kind) {
            case NumberRun::Kind::MovedBy:
                // Tested before the length, so a run that reaches the last pupil in place is
                // written as open-ended even if it holds one pupil. The named form below is for a
                // single pupil further up, whose who and classKey have been kept.
                if (run.toTheEnd)
                    line(text, "з " + run.firstBefore + " і далі зсунулися на " + signedNumber(run.by) + " (тепер з " +
                                   run.firstAfter + ")");
                else if (run.pupils == 1)
                    line(text, run.firstBefore + " \u2192 " + run.firstAfter + ": " + run.who + ", клас " + run.classKey);
                else
                    line(text, range(run.firstBefore, run.lastBefore) + " зсунулися на " + signedNumber(run.by) +
                                   " (тепер " + range(run.firstAfter, run.lastAfter) + ")");
                break;
            case NumberRun::Kind::Appeared:
                // Only the new numbers exist for this kind, and only the old ones for Gone, so one
                // range is printed in place of two.
                line(text, "з\u2019явилися: " + range(run.firstAfter, run.lastAfter) + " (" + pupilsUk(run.pupils) + ")");
                break;
            case NumberRun::Kind::Gone:
                line(text, "зникли: були " + range(run.firstBefore, run.lastBefore) + " (" + pupilsUk(run.pupils) + ")");
                break;
            }
        }
    }
    section("Учнів у класах (було \u2192 тепер):");
    for (const ClassCount& c : changes.classes)
        line(text, c.key + ": " + count(c.before) + " \u2192 " + count(c.after));
    return text;
}

std::string NotComparableText(const NotComparable& why) {
    // why.at counts from 0 and readers count from 1, so offset 0 is shown as byte 1. Only the two
    // reasons about the file's contents use it.
    const std::string at = " (байт " + std::to_string(why.at + 1) + ")";
    std::string text = "Попередній файл не порівняно: ";
    switch (why.reason) {
    case NotComparableReason::CannotOpen:
        text += "його не вдалося прочитати";
        if (!why.detail.empty())
            text += " (" + why.detail + ")";
        break;
    case NotComparableReason::NotAFile: text += "під цією назвою не звичайний файл"; break;
    case NotComparableReason::TooLarge: text += "він завеликий для файлу експорту"; break;
    case NotComparableReason::Empty: text += "він порожній"; break;
    case NotComparableReason::NotJson: text += "це не JSON або файл обірваний" + at; break;
    case NotComparableReason::NotAnExport: text += "це не файл експорту учнів" + at; break;
    case NotComparableReason::Failed:
        text += "порівняння не вдалося";
        if (!why.detail.empty())
            text += " (" + why.detail + ")";
        break;
    }
    return text + ".";
}

}  // namespace talviron::exporter
