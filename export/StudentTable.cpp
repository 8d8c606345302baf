/*
 * Keeps the pupils' names and sex texts end to end in one buffer; a row holds only its start, four
 * lengths and a class number that stands for a key stored once. push_back gets that number from
 * classNumber and passes the row to add, and the readers find a text again by summing lengths.
 * Views of these texts point into the buffer, so a later add may invalidate them.
 */
#include "export/StudentTable.h"

#include "db/Errors.h"

#include <cstring>
#include <limits>

namespace talviron::exporter {

StudentTable::StudentTable(std::initializer_list<StudentRow> rows) {
    for (const StudentRow& row : rows)
        push_back(row);
}

std::uint32_t StudentTable::classNumber(std::string_view classKey) {
    if (classKey.empty())
        return NoClass;
    if (auto found = numberOfKey_.find(classKey); found != numberOfKey_.end())
        return found->second;
    // Numbers stay below NoClass, so no real class can be taken for a row without one.
    if (keys_.size() >= NoClass)
        throw Error(kind::RangeError, "Too many classes");
    const auto number = static_cast<std::uint32_t>(keys_.size());
    keys_.emplace_back(classKey);
    numberOfKey_.emplace(keys_.back(), number);
    return number;
}

void StudentTable::add(std::string_view fam, std::string_view name, std::string_view otch, std::string_view sex,
                       std::uint32_t classNumber, std::int32_t id, std::int32_t sexValue) {
    // This order fixes the field numbers that text() takes: 0 is fam, 3 is sex.
    const std::string_view fields[4] = {fam, name, otch, sex};
    Row row{texts_.size(), {}, classNumber, id, sexValue};
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        if (fields[i].size() > std::numeric_limits<std::uint32_t>::max())
            throw Error(kind::RangeError, "Text too long for the roster");
        row.length[i] = static_cast<std::uint32_t>(fields[i].size());
        total += fields[i].size();
    }
    // All lengths are checked by now, so a text refused above leaves buffer and rows as they were.
    texts_.resize(row.start + total);
    char* to = texts_.data() + row.start;
    for (const std::string_view field : fields) {
        std::memcpy(to, field.data(), field.size());
        to += field.size();
    }
    rows_.push_back(row);
}

void StudentTable::push_back(const StudentRow& row) {
    add(row.Fam, row.Name, row.Otch, row.Sex, classNumber(row.ClassKey), row.Id, row.SexValue);
}

// Neither index is checked: row must exist and field be 0 to 3. With start 100 and lengths 10 and
// 8, field 2 begins at 118.
std::string_view StudentTable::text(size_t row, int field) const {
    const Row& r = rows_[row];
    size_t start = r.start;
    for (int i = 0; i < field; ++i)
        start += r.length[i];
    return std::string_view(texts_).substr(start, r.length[field]);
}

std::string_view StudentTable::classKey(size_t row) const {
    const std::uint32_t number = rows_[row].classNumber;
    return number == NoClass ? std::string_view() : std::string_view(keys_[number]);
}

StudentRowView StudentTable::row(size_t row) const {
    return StudentRowView{fam(row), name(row), otch(row), sex(row), classKey(row), rows_[row].id,
                          rows_[row].sexValue};
}

StudentRow StudentTable::operator[](size_t row) const {
    // The parameter hides the method of the same name, hence this->.
    const StudentRowView view = this->row(row);
    return StudentRow{std::string(view.Fam), std::string(view.Name),     std::string(view.Otch), std::string(view.Sex),
                      std::string(view.ClassKey), view.Id, view.SexValue};
}

}  // namespace talviron::exporter
