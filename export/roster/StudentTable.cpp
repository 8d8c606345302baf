/*
 * Keeps the pupils as fixed-size rows of numbers, with their texts held elsewhere: surnames are
 * appended to large blocks, while names, patronymics, sex codes and class keys are stored once and
 * referred to by number. A class key must be turned into its number before the pupil is added;
 * push_back() does both steps for a ready-made row. Reading follows a row's numbers back to the
 * texts and returns views of them. Row and class numbers are used as indexes unchecked, so callers
 * must pass valid ones.
 */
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

// `number` must come from classNumber() and not be NoClass, because it is used as an index here;
// LoadRoster tests for that first.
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
    // Stops one short of NoClass, so a real class never gets the number that means "no class".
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
    // Block and offset are placeholders until the surname has its place below. size_ grows last,
    // so a throw on the way leaves the number of pupils as it was.
    Row row{0, 0, static_cast<std::uint32_t>(fam.size()), intern(name), intern(otch),
            intern(sex), classNumber, sexValue, id};
    // A surname goes in only where the spare capacity holds it whole, so append() never moves a
    // block that views point into.
    if (texts_.empty() || texts_[textBlock_].capacity() - texts_[textBlock_].size() < fam.size()) {
        // The next block set aside by reserve(), or a new one.
        if (!texts_.empty() && textBlock_ + 1 < texts_.size() && texts_[textBlock_ + 1].capacity() >= fam.size()) {
            ++textBlock_;
        } else {
            texts_.emplace_back().reserve(std::max(fam.size(), nextTextBlock()));
            textBlock_ = texts_.size() - 1;
        }
    }
    std::string& block = texts_[textBlock_];
    row.block = static_cast<std::uint32_t>(textBlock_);
    row.offset = static_cast<std::uint32_t>(block.size());
    block.append(fam);
    // Pupil 4096, counted from 0, starts block 1. After reserve() that block may exist already, so
    // a new one is made only past the last.
    const size_t rowBlock = size_ / RowsPerBlock;
    if (rowBlock == rows_.size())
        rows_.emplace_back().reserve(RowsPerBlock);
    rows_[rowBlock].push_back(row);
    ++size_;
}

// Each block twice the last, up to the largest size.
size_t StudentTable::nextTextBlock() const {
    // With no block yet the lower bound applies: 64 KiB, then about 128, 256, 512 and 1024 KiB.
    const size_t last = texts_.empty() ? 0 : texts_.back().capacity();
    return std::clamp(2 * last, FirstTextBlock, LargestTextBlock);
}

// A block is written to its full size once and emptied again: its pages
// are then the process's, and adding to it takes no fault.
void StudentTable::reserve(size_t rows, size_t textBytes) {
    // Rounded up to whole blocks: an empty table asked for 5000 rows gets (5000 + 4095) / 4096 =
    // 2.
    const size_t rowBlocks = (size_ + rows + RowsPerBlock - 1) / RowsPerBlock;
    while (rows_.size() < rowBlocks) {
        std::vector<Row>& block = rows_.emplace_back();
        block.resize(RowsPerBlock);
        block.clear();
    }
    // Space still free in the current block and those after it counts, so a second call adds only
    // what is lacking.
    size_t room = texts_.empty() ? 0 : texts_[textBlock_].capacity() - texts_[textBlock_].size();
    for (size_t b = textBlock_ + 1; b < texts_.size(); ++b)
        room += texts_[b].capacity();
    while (room < textBytes) {
        const size_t size = nextTextBlock();
        std::string& block = texts_.emplace_back();
        block.resize(size);
        block.clear();
        room += block.capacity();
    }
}

void StudentTable::push_back(const StudentRow& row) {
    add(row.Fam, row.Name, row.Otch, row.Sex, classNumber(row.ClassKey), row.Id, row.SexValue);
}

std::string_view StudentTable::fam(size_t row) const {
    const Row& r = at(row);
    return std::string_view(texts_[r.block]).substr(r.offset, r.famLength);
}

std::uint32_t StudentTable::intern(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error(kind::RangeError, "Text too long for the roster");
    const std::uint32_t number = repeated_.intern(text);
    if (number == TextStore::Full)
        throw Error(kind::RangeError, "Too many texts for the roster");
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
    // `this->` is needed because the parameter hides the method of the same name.
    const StudentRowView view = this->row(row);
    return StudentRow{std::string(view.Fam), std::string(view.Name),     std::string(view.Otch), std::string(view.Sex),
                      std::string(view.ClassKey), view.Id, view.SexValue};
}

}  // namespace talviron::exporter
