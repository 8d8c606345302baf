#pragma once

#include "text/TextStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talviron::exporter {

// One pupil as the export writes it; all texts UTF-8.
struct StudentRow {
    std::string Fam;       // surname, double quotes replaced by "’"
    std::string Name;      // first name, same replacement
    std::string Otch;      // patronymic, same replacement
    std::string Sex;       // "1" or "2" (0 in the database means 2)
    std::string ClassKey;  // class name without its first hyphen and first two spaces
    // Not written to the file, but the roster check (RosterCheck.h) cannot do
    // without them: ID_C finds a pupil listed twice, and SEX as read tells an
    // unrecorded sex from a real 2, which Sex no longer can.
    std::int64_t Id = 0;        // CONTACTS.ID_C, of whatever integer type it has
    std::int32_t SexValue = 0;  // CONTACTS.SEX as read (NULL reads as 0)
};

// The same pupil seen in the table: views into it, good until a pupil is added.
struct StudentRowView {
    std::string_view Fam;
    std::string_view Name;
    std::string_view Otch;
    std::string_view Sex;
    std::string_view ClassKey;
    std::int64_t Id = 0;
    std::int32_t SexValue = 0;
};

// The pupils of one export, in the order of the roster statement. A roster
// can hold hundreds of thousands of pupils, so the table keeps their
// surnames side by side in blocks, and each distinct first name,
// patronymic, sex and class key once (a school's first names and
// patronymics are a few hundred), instead of five strings a pupil.
class StudentTable {
public:
    // Class number of a pupil whose class has no name.
    static constexpr std::uint32_t NoClass = UINT32_MAX;

    StudentTable() = default;
    StudentTable(std::initializer_list<StudentRow> rows);

    // The number of a class key, the same for equal bytes; NoClass for "".
    std::uint32_t classNumber(std::string_view classKey);
    // CLASS.ID_CLASS of a class number: the first one met for its key (two
    // classes of the database may share a key).
    void noteClassId(std::uint32_t number, std::int64_t id);
    std::optional<std::int64_t> classId(std::uint32_t number) const {
        return number < classIds_.size() ? classIds_[number] : std::nullopt;
    }
    void add(std::string_view fam, std::string_view name, std::string_view otch, std::string_view sex,
             std::uint32_t classNumber, std::int64_t id, std::int32_t sexValue);
    void push_back(const StudentRow& row);
    // Room for `rows` more pupils and `textBytes` more of their surnames,
    // its memory written once now: a caller with time to spare before the
    // rows come (the server sorting them) spends it on the page faults that
    // adding would otherwise take one by one. Adds no pupil.
    void reserve(size_t rows, size_t textBytes);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    std::string_view fam(size_t row) const;
    std::string_view name(size_t row) const { return repeated_.text(at(row).name); }
    std::string_view otch(size_t row) const { return repeated_.text(at(row).otch); }
    std::string_view sex(size_t row) const { return repeated_.text(at(row).sex); }
    // Which of the texts kept once (first names, patronymics, sex codes) a
    // row's first name and patronymic are: the same text, the same number,
    // below repeatedTexts().
    std::uint32_t nameNumber(size_t row) const { return at(row).name; }
    std::uint32_t otchNumber(size_t row) const { return at(row).otch; }
    size_t repeatedTexts() const { return repeated_.size(); }
    std::uint32_t classOf(size_t row) const { return at(row).classNumber; }
    std::int64_t id(size_t row) const { return at(row).id; }
    std::int32_t sexValue(size_t row) const { return at(row).sexValue; }
    std::string_view classKey(size_t row) const;
    const std::string& keyOfClass(std::uint32_t number) const { return keys_[number]; }

    StudentRowView row(size_t row) const;
    // Copies of the rows, one at a time, for tests; the export reads the views.
    StudentRow operator[](size_t row) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = StudentRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = StudentRow;

        const_iterator() = default;
        const_iterator(const StudentTable* table, size_t row) : table_(table), row_(row) {}
        StudentRow operator*() const { return (*table_)[row_]; }
        const_iterator& operator++() {
            ++row_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++row_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return row_ == other.row_; }

    private:
        const StudentTable* table_ = nullptr;
        size_t row_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    // Surnames and rows grow in blocks that stay where they are: a table of
    // 200,000 pupils neither copies all it holds each time it doubles nor
    // touches twice the memory it keeps. Rows find their texts by block and
    // offset or by number, so a copied table is as good as the original.
    static constexpr size_t RowsPerBlock = 4096;
    static constexpr size_t FirstTextBlock = 64 * 1024;
    static constexpr size_t LargestTextBlock = 1024 * 1024;
    struct Row {
        std::uint32_t block;   // in texts_
        std::uint32_t offset;  // of Fam in that block
        std::uint32_t famLength;
        std::uint32_t name, otch, sex;  // in repeated_
        std::uint32_t classNumber;
        std::int32_t sexValue;
        std::int64_t id;
    };
    const Row& at(size_t row) const { return rows_[row / RowsPerBlock][row % RowsPerBlock]; }

    // Blocks of surnames; surnames are added to textBlock_, and the blocks
    // after it are set aside by reserve().
    std::vector<std::string> texts_;
    size_t textBlock_ = 0;
    size_t nextTextBlock() const;
    // First names, patronymics and sex codes, each kept once.
    static constexpr TextStore::Limits RepeatedLimits{
        .firstBlock = 4096, .largestBlock = LargestTextBlock, .bytes = SIZE_MAX, .texts = SIZE_MAX};
    TextStore repeated_{RepeatedLimits};
    std::uint32_t intern(std::string_view text);
    std::vector<std::vector<Row>> rows_;
    size_t size_ = 0;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::vector<std::string> keys_;  // by class number
    std::vector<std::optional<std::int64_t>> classIds_;  // by class number
    std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>> numberOfKey_;
};

}  // namespace talviron::exporter
