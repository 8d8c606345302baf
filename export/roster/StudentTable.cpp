#include "export/roster/StudentTable.h"

#include "failure/Failure.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace talviron::exporter {

StudentTable::StudentTable(std::initializer_list<StudentRow> rows) {
    for (const StudentRow& row : rows)
        push_back(row);
}

void StudentTable::noteClassId(std::uint32_t number, std::int64_t id) {
    if (number >= classIds_.size())
        classIds_.resize(number + 1);
    if (!classIds_[number])
        classIds_[number] = id;
}

std::uint32_t StudentTable::classNumber(std::string_view classKey) {
    if (classKey.empty())
        return NoClass;
    if (auto found = numberOfKey_.find(classKey); found != numberOfKey_.end())
        return found->second;
    if (keys_.size() >= NoClass)
        throw Error(kind::RangeError, "Too many classes");
    const auto number = static_cast<std::uint32_t>(keys_.size());
    keys_.emplace_back(classKey);
    numberOfKey_.emplace(keys_.back(), number);
    return number;
}

void StudentTable::add(std::string_view fam, std::string_view name, std::string_view otch, std::string_view sex,
                       std::uint32_t classNumber, std::int64_t id, std::int32_t sexValue) {
    if (fam.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error(kind::RangeError, "Text too long for the roster");
    // The roster check numbers rows in 32 bits.
    if (size_ >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw Error(kind::RangeError, "Too many pupils for the roster");
    Row row{0, 0, static_cast<std::uint32_t>(fam.size()), repeated_.intern(name), repeated_.intern(otch),
            repeated_.intern(sex), classNumber, sexValue, id};
    if (texts_.empty() || texts_.back().capacity() - texts_.back().size() < fam.size()) {
        const size_t last = texts_.empty() ? 0 : texts_.back().capacity();
        texts_.emplace_back().reserve(std::max(fam.size(), std::clamp(2 * last, FirstTextBlock, LargestTextBlock)));
    }
    std::string& block = texts_.back();
    row.block = static_cast<std::uint32_t>(texts_.size() - 1);
    row.offset = static_cast<std::uint32_t>(block.size());
    block.append(fam);
    if (size_ % RowsPerBlock == 0)
        rows_.emplace_back().reserve(RowsPerBlock);
    rows_.back().push_back(row);
    ++size_;
}

void StudentTable::push_back(const StudentRow& row) {
    add(row.Fam, row.Name, row.Otch, row.Sex, classNumber(row.ClassKey), row.Id, row.SexValue);
}

std::string_view StudentTable::fam(size_t row) const {
    const Row& r = at(row);
    return std::string_view(texts_[r.block]).substr(r.offset, r.famLength);
}

void StudentTable::Repeated::grow() {
    std::vector<std::uint32_t> slots(slots_.empty() ? 256 : slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (std::uint32_t number = 0; number < spans_.size(); ++number) {
        size_t slot = std::hash<std::string_view>{}(text(number)) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = number + 1;
    }
    slots_ = std::move(slots);
}

std::uint32_t StudentTable::Repeated::intern(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error(kind::RangeError, "Text too long for the roster");
    if (2 * (spans_.size() + 1) > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = std::hash<std::string_view>{}(text) & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask)
        if (this->text(slots_[slot] - 1) == text)
            return slots_[slot] - 1;
    if (spans_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw Error(kind::RangeError, "Too many texts for the roster");
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
        const size_t last = blocks_.empty() ? 0 : blocks_.back().capacity();
        blocks_.emplace_back().reserve(std::max(text.size(), std::clamp(2 * last, size_t{4096}, LargestTextBlock)));
    }
    const auto number = static_cast<std::uint32_t>(spans_.size());
    spans_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(blocks_.back().size()),
                      static_cast<std::uint32_t>(text.size())});
    blocks_.back().append(text);
    slots_[slot] = number + 1;
    return number;
}

std::string_view StudentTable::classKey(size_t row) const {
    const std::uint32_t number = at(row).classNumber;
    return number == NoClass ? std::string_view() : std::string_view(keys_[number]);
}

StudentRowView StudentTable::row(size_t row) const {
    const Row& r = at(row);
    return StudentRowView{fam(row), name(row), otch(row), sex(row), classKey(row), r.id, r.sexValue};
}

StudentRow StudentTable::operator[](size_t row) const {
    const StudentRowView view = this->row(row);
    return StudentRow{std::string(view.Fam), std::string(view.Name),     std::string(view.Otch), std::string(view.Sex),
                      std::string(view.ClassKey), view.Id, view.SexValue};
}

}  // namespace talviron::exporter
