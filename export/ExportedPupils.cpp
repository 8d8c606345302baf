/*
 * Packs the pupils of an export into one text block and fixed-size records. A class is registered
 * first, since add takes the number addClass gave it; names and registration number then go into
 * texts_, while sex and series become indexes into values_. FromRoster fills this from the roster,
 * walking the groups in order, and the accessors cut the texts back out by offset and length.
 */
#include "export/ExportedPupils.h"

#include "export/JsonWriter.h"

#include "db/Errors.h"
#include "text/Utf8.h"

#include <charconv>
#include <limits>

namespace talviron::exporter {

std::uint32_t ExportedPupils::addClass(std::string_view key) {
    if (const auto found = classNumbers_.find(key); found != classNumbers_.end())
        return found->second;
    // The number is the index the key is about to take in classes_, which classKey relies on.
    const auto number = static_cast<std::uint32_t>(classes_.size());
    classes_.emplace_back(key);
    classNumbers_.emplace(classes_.back(), number);
    return number;
}

std::uint32_t ExportedPupils::findClass(std::string_view key) const {
    const auto found = classNumbers_.find(key);
    return found == classNumbers_.end() ? None : found->second;
}

std::uint32_t ExportedPupils::value(std::string_view text) {
    // A file holds two sexes and one series, as a rule: looked at in turn.
    if (values_.size() <= 8) {
        for (size_t v = 0; v < values_.size(); ++v)
            if (values_[v] == text)
                return static_cast<std::uint32_t>(v);
    } else if (const auto found = valueNumbers_.find(text); found != valueNumbers_.end())
        return found->second;
    const auto number = static_cast<std::uint32_t>(values_.size());
    values_.emplace_back(text);
    // Filled from the first value on, though not searched while there are eight or fewer: from the
    // ninth on, lookups use the map alone and must find the early values too.
    valueNumbers_.emplace(values_.back(), number);
    return number;
}

void ExportedPupils::reserve(size_t pupils, size_t textBytes) {
    pupils_.reserve(pupils);
    texts_.reserve(textBytes);
}

std::uint32_t ExportedPupils::positionOf(std::string_view text) {
    // Positions are "1", "2", ... in the file; anything else is no place a
    // renamed pupil could keep.
    std::uint32_t place = 0;
    // Nine digits fit 32 bits, so the parse cannot overflow. It stops at the first non-digit, so
    // "12a" ends early and gives 0, and "07" is refused rather than taken for 7.
    if (text.empty() || text.size() > 9 || text.front() == '0' ||
        std::from_chars(text.data(), text.data() + text.size(), place).ptr != text.data() + text.size())
        return 0;
    return place;
}

void ExportedPupils::add(std::uint32_t classNumber, std::uint32_t place, std::string_view fam, std::string_view name,
                         std::string_view otch, std::string_view sex, std::string_view rnum, std::string_view seriya) {
    const std::string_view fields[4] = {fam, name, otch, rnum};
    // Nearly always the sex and series of a pupil just before.
    const auto known = [this](std::string_view text, std::uint32_t last) {
        // For the first pupil last is None, which is beyond any index, so the text goes to
        // value().
        return last < values_.size() && values_[last] == text ? last : value(text);
    };
    Pupil pupil{static_cast<std::uint32_t>(texts_.size()), {}, classNumber, place,
                known(sex, pupils_.empty() ? None : pupils_.back().sex),
                known(seriya, pupils_.empty() ? None : pupils_.back().seriya)};
    // Summed before anything is appended, so a throw leaves texts_ and pupils_ as they were. It
    // also keeps every stored offset within 32 bits.
    size_t total = texts_.size();
    for (int i = 0; i < 4; ++i) {
        total += fields[i].size();
        pupil.length[i] = static_cast<std::uint32_t>(fields[i].size());
    }
    // The previous file is read only up to a size far below this.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw Error(kind::RangeError, "Too much text in the export to compare");
    // The order must match the field numbers text() is called with: 0 surname, 1 first name, 2
    // patronymic, 3 registration number.
    for (const std::string_view field : fields)
        texts_.append(field);
    pupils_.push_back(pupil);
}

// Only the first field's offset is stored. With offset 10 and lengths 3, 4 and 5, field 2 starts
// at 10 + 3 + 4 = 17. The view points into texts_, so a later add may invalidate it.
std::string_view ExportedPupils::text(size_t i, int field) const {
    const Pupil& p = pupils_[i];
    size_t start = p.offset;
    for (int k = 0; k < field; ++k)
        start += p.length[k];
    return std::string_view(texts_).substr(start, p.length[field]);
}

namespace {

// What the writer puts in the file for a text: the text itself, or with
// what is not UTF-8 replaced. Database texts arrive as UTF-8, so the copy
// is nearly never made.
std::string_view asWritten(std::string_view text, std::string& scratch) {
    if (utf8::isValid(text))
        return text;
    scratch = utf8::replaceInvalid(text);
    return scratch;
}

}  // namespace

ExportedPupils FromRoster(const StudentTable& table, const Grouping& grouping, std::string_view seriya,
                          bool numberingOn, std::int32_t firstRegNumber) {
    ExportedPupils pupils;
    size_t count = 0;
    for (const ClassGroup& group : grouping.classes)
        count += group.rows.size();
    // Only an estimate for the reservation; 16 bytes leave room for a registration number, as
    // 2147483647 takes ten.
    size_t bytes = 0;
    for (const ClassGroup& group : grouping.classes)
        for (size_t row : group.rows)
            bytes += table.fam(row).size() + table.name(row).size() + table.otch(row).size() + 16;
    pupils.reserve(count, bytes);

    // asWritten may return a view into its scratch, so texts in use together need one each until
    // add has copied them. The series keeps its own for the whole loop.
    std::string seriyaScratch, scratch[4];
    const std::string_view writtenSeriya = asWritten(seriya, seriyaScratch);
    // In 64 bits, stepping past 2147483647 after the last pupil does not overflow.
    std::int64_t number = firstRegNumber;
    char rnum[24];
    for (const ClassGroup& group : grouping.classes) {
        const std::uint32_t classNumber = pupils.addClass(asWritten(group.key, scratch[0]));
        // Positions restart in each group, while registration numbers run on through all of them.
        std::uint32_t inClass = 0;
        for (size_t row : group.rows) {
            // With numbering off the end stays at the start, giving the empty text the writer also
            // puts there.
            const char* rnumEnd = rnum;
            if (numberingOn)
                rnumEnd = std::to_chars(rnum, rnum + sizeof rnum, number++).ptr;
            pupils.add(classNumber, ++inClass,
                       asWritten(table.fam(row), scratch[1]), asWritten(table.name(row), scratch[2]),
                       asWritten(table.otch(row), scratch[3]), table.sex(row),
                       std::string_view(rnum, static_cast<size_t>(rnumEnd - rnum)), writtenSeriya);
        }
    }
    return pupils;
}

}  // namespace talviron::exporter
