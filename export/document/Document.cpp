/*
 * Keeps one export document in either of two forms, told apart by roster_. The roster form holds a
 * table and a list of its rows in class order, and works registration numbers out from the
 * options. The other form is filled pupil by pupil: addClass gives the class number that addPupil
 * needs, and takeIds may add the ids once all pupils are in. number, rnum and pupilId hide the
 * difference by branching on roster_.
 */
#include "export/document/Document.h"

#include "failure/Failure.h"

#include "text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace talviron::exporter {

namespace {

// A registration number the way the writer writes one: plain decimal, no
// sign, no leading zero.
std::optional<std::uint32_t> plainNumber(std::string_view text) {
    // Ten digits are enough for 2147483647. "0" passes but "007" does not: as a number it would
    // come back from rnum() as "7", so addPupil keeps it as text.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12a", where parsing stops early. Ten digits always fit 64 bits, so
    // 2147483648 is parsed whole and then refused by the limit.
    if (error != std::errc() || end != text.data() + text.size() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// ---- Texts -----------------------------------------------------------------

std::uint32_t Document::Texts::room(std::uint32_t id) {
    // Stops the store's Full value from being kept as if it were the id of a text.
    if (id == TextStore::Full)
        throw std::length_error("More text than any export document holds");
    return id;
}

// ---- Document --------------------------------------------------------------

Document::Document(const DocumentOptions& options) : roster_(true), options_(options) {
    options_.series = utf8::replaceInvalid(options.series);
}

// The order matters: takeGrouping checks its rows against table_, and the number check needs the
// pupil count that the grouping sets.
Document Document::fromRoster(StudentTable table, const Grouping& grouping, const DocumentOptions& options) {
    Document document(options);
    document.table_ = std::move(table);
    document.takeGrouping(grouping);
    document.refuseNumbersPastTheLast();
    return document;
}

void Document::groupClasses() {
    takeGrouping(GroupClasses(table_));
}

// Checks the whole grouping before it clears anything, so a grouping refused for a bad row or too
// many pupils leaves the present classes as they were.
void Document::takeGrouping(const Grouping& grouping) {
    size_t pupils = 0;
    for (const ClassGroup& group : grouping.classes) {
        pupils += group.rows.size();
        for (size_t row : group.rows)
            if (row >= table_.size())
                throw std::out_of_range("Pupil " + std::to_string(row) + " is not in the roster");
    }
    if (pupils >= None)
        throw Error(kind::RangeError, "Too many pupils for one document");
    classes_.clear();
    classNumbers_.clear();
    rows_.clear();
    rows_.reserve(pupils);
    for (const ClassGroup& group : grouping.classes) {
        const auto c = static_cast<std::uint32_t>(classes_.size());
        // rows_.size() is read before this class's rows are added, which makes it the class's
        // start: classes of 25 and 30 pupils start at 0 and 25.
        classes_.push_back({utf8::replaceInvalid(group.key), group.id, rows_.size(), group.rows.size()});
        classNumbers_.emplace(classes_.back().key, c);
        for (size_t row : group.rows)
            rows_.push_back(static_cast<std::uint32_t>(row));
    }
    leftOut_ = grouping.leftOut;
}

void Document::refuseNumbersPastTheLast() const {
    // A certificate number that wrapped round would be a forged-looking
    // document, not a cosmetic fault.
    constexpr std::int64_t maxNumber = std::numeric_limits<std::int32_t>::max();
    const auto pupils = static_cast<std::int64_t>(size());
    // The right side is how many numbers are left, the first included. Starting at 2147483600
    // leaves 48: 48 pupils end exactly on the limit, and 49 are refused.
    if (options_.numbered() && pupils > maxNumber - options_.firstNumber + 1)
        throw Error(kind::RangeError, "Registration numbers starting at " + std::to_string(options_.firstNumber) +
                                          " for " + std::to_string(pupils) + " pupils would exceed " +
                                          std::to_string(maxNumber));
}

std::uint32_t Document::rosterClassOf(size_t i) const {
    // Finds the first class that starts after pupil i and steps one back. With starts 0 and 25,
    // pupil 24 gives class 0 and pupil 25 gives class 1. An empty class shares its start with the
    // next one and is passed over. Needs ascending starts and an i within the document.
    const auto after = std::upper_bound(classes_.begin(), classes_.end(), i,
                                        [](size_t pupil, const Class& c) { return pupil < c.first; });
    return static_cast<std::uint32_t>(after - classes_.begin() - 1);
}

std::int32_t Document::firstNumberAfter() const {
    if (!options_.numbered())
        return options_.firstNumber;
    // A next number that no longer fits, as after a last pupil with 2147483647, is given as the
    // smallest 32-bit value.
    return nextNumber() > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::min()
                                                                    : static_cast<std::int32_t>(nextNumber());
}

std::uint32_t Document::findClass(std::string_view key) const {
    const auto found = classNumbers_.find(std::string(key));
    return found == classNumbers_.end() ? None : found->second;
}

std::optional<std::int64_t> Document::number(size_t i) const {
    if (roster_) {
        if (!options_.numbered())
            return std::nullopt;
        // Position in the document decides the number: with a first number of 100, pupil 4 gets
        // 104.
        return std::int64_t{options_.firstNumber} + static_cast<std::int64_t>(i);
    }
    const StoredPupil& p = stored_[i];
    if (p.rnumKind == RnumNumber)
        return std::int64_t{p.rnum};
    return std::nullopt;
}

std::string Document::rnum(size_t i) const {
    if (roster_)
        return options_.numbered() ? std::to_string(*number(i)) : std::string();
    const StoredPupil& p = stored_[i];
    // rnumKind says how to read p.rnum: as the number itself or as the id of a text in texts_.
    switch (p.rnumKind) {
    case RnumNumber: return std::to_string(p.rnum);
    case RnumText: return std::string(texts_.text(p.rnum));
    default: return {};
    }
}

std::optional<std::int64_t> Document::pupilId(size_t i) const {
    // i is a position in class order, so rows_ has to turn it into a row of the table first.
    if (roster_)
        return table_.id(rows_[i]);
    // Empty until takeIds has accepted a set of ids; from then on there is one for each stored
    // pupil.
    if (ids_.empty())
        return std::nullopt;
    return ids_[i];
}

std::uint32_t Document::addClass(std::string_view key) {
    // A key met again gets its old number: 5A, 5B, 5A give 0, 1, 0.
    if (const std::uint32_t found = findClass(key); found != None)
        return found;
    const auto c = static_cast<std::uint32_t>(classes_.size());
    classes_.push_back({std::string(key), std::nullopt, stored_.size(), 0});
    classNumbers_.emplace(std::string(key), c);
    return c;
}

// classNumber must be one that addClass returned, since it is used as an index into classes_. The
// pupil is counted and stored only at the end, so a refusal before that leaves the class sizes
// unchanged.
void Document::addPupil(std::uint32_t classNumber, std::string_view fam, std::string_view name,
                        std::string_view otch, std::string_view sex, std::string_view rnum, std::string_view series) {
    if (stored_.size() + 1 >= None)
        throw std::length_error("More pupils than any export document holds");
    StoredPupil p{texts_.add(fam), texts_.intern(name), texts_.intern(otch), classNumber, 0, RnumEmpty, 0, 0};
    if (const auto value = plainNumber(rnum)) {
        p.rnum = *value;
        p.rnumKind = RnumNumber;
    } else if (!rnum.empty()) {
        p.rnum = texts_.intern(rnum);
        p.rnumKind = RnumText;
    }
    // Sex and series are one of a few values in a whole document.
    const std::uint32_t sexId = values_.intern(sex), seriesId = values_.intern(series);
    // Both ids come from the same values_ and are kept in one byte each, so neither may pass 255.
    if (sexId > UINT8_MAX || seriesId > UINT8_MAX)
        throw Error(kind::RangeError, "Too many different values of sex or series for an export document");
    p.sex = static_cast<std::uint8_t>(sexId);
    p.series = static_cast<std::uint8_t>(seriesId);
    // A class's pupils lie together in a document; a key met again later
    // (a hand-edited file) still counts its pupils, in file order.
    Class& c = classes_[classNumber];
    // The first pupil fixes the start, replacing the one addClass noted. For pupils in the order
    // 5A, 5B, 5A, class 5A has start 0 and size 2 although position 1 is 5B's: start and size
    // describe a block only where a class lies together.
    if (c.size == 0)
        c.first = stored_.size();
    ++c.size;
    stored_.push_back(p);
}

bool Document::takeIds(std::vector<std::int64_t> pupils, const std::vector<std::int64_t>& classes) {
    // A roster document is refused because its ids come from its table. All counts are compared
    // before the first change, so false means that nothing was taken.
    if (roster_ || pupils.size() != stored_.size() || classes.size() != classes_.size())
        return false;
    ids_ = std::move(pupils);
    for (size_t c = 0; c < classes.size(); ++c)
        classes_[c].id = classes[c];
    return true;
}

}  // namespace talviron::exporter
