#pragma once

// The document the certificate service imports, as one model: classes in
// file order, each with its pupils in order, each pupil with the members of
// the format (Format.h). An export reads the roster straight into it and
// the writer writes it; a previous file is read back into it; the
// comparison compares two of them.
//
// A document of an export holds the roster itself, once: the pupil table
// (StudentTable) that the roster statement fills, in the statement's
// order, pupils without a class name included; the roster check reads that
// table, the document's classes list its pupils by their rows in it. A
// document read from a file keeps each distinct text once, since first
// names, patronymics and most surnames repeat.
//
// Where the database knows them, a document also carries who its pupils and
// classes are (CONTACTS.ID_C, CLASS.ID_CLASS): the comparison pairs by them.

#include "export/roster/Grouping.h"
#include "export/roster/StudentTable.h"
#include "text/TextStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talviron::exporter {

// What an export adds to the roster: the same for every pupil, or running on.
struct DocumentOptions {
    std::string series;            // of the certificate supplement, for every pupil
    std::int32_t firstNumber = 0;  // registration number of the first pupil; 0 or less: none

    bool numbered() const { return firstNumber > 0; }
};

class Document {
public:
    static constexpr std::uint32_t None = UINT32_MAX;
    // Distinct texts of a document read back: far more than the names of a
    // million pupils need. More throws std::length_error.
    static constexpr size_t LargestText = 64u * 1024 * 1024;

    Document() = default;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // The document of an export, without pupils: LoadRoster fills
    // students(), then groupClasses() puts them under their classes.
    explicit Document(const DocumentOptions& options);
    // The pupils as the roster statement gave them; filled before
    // groupClasses(), only read after it.
    StudentTable& students() { return table_; }
    const StudentTable& students() const { return table_; }
    // Puts the pupils of students() under their classes as GroupClasses
    // does (Grouping.h); those without a class name are in none.
    void groupClasses();
    // Pupils of the roster in no class: their class has no name.
    size_t leftOut() const { return leftOut_; }
    // Throws a RangeError, before anything is written, when the
    // registration numbers would pass 2147483647.
    void refuseNumbersPastTheLast() const;

    // The document an export writes for this roster, grouped as given (by
    // GroupClasses of the table), its numbers refused as
    // refuseNumbersPastTheLast() does: for tests and tools, which make a
    // table first. The table is moved in when it is given so.
    static Document fromRoster(StudentTable table, const Grouping& grouping, const DocumentOptions& options);

    size_t size() const { return roster_ ? rows_.size() : stored_.size(); }
    bool empty() const { return size() == 0; }
    size_t classCount() const { return classes_.size(); }

    const std::string& classKey(std::uint32_t c) const { return classes_[c].key; }
    // CLASS.ID_CLASS, when known.
    std::optional<std::int64_t> classId(std::uint32_t c) const { return classes_[c].id; }
    // The class's pupils are first .. first + size - 1 in a document made
    // from the roster; a file edited by hand may name a class twice, so a
    // document read back finds a pupil's class by classOf().
    size_t classStart(std::uint32_t c) const { return classes_[c].first; }
    size_t classSize(std::uint32_t c) const { return classes_[c].size; }
    std::uint32_t findClass(std::string_view key) const;

    std::uint32_t classOf(size_t i) const { return roster_ ? rosterClassOf(i) : stored_[i].classNumber; }
    std::string_view fam(size_t i) const { return roster_ ? table_.fam(rows_[i]) : texts_.text(stored_[i].fam); }
    std::string_view name(size_t i) const { return roster_ ? table_.name(rows_[i]) : texts_.text(stored_[i].name); }
    std::string_view otch(size_t i) const { return roster_ ? table_.otch(rows_[i]) : texts_.text(stored_[i].otch); }
    std::string_view sex(size_t i) const { return roster_ ? table_.sex(rows_[i]) : values_.text(stored_[i].sex); }
    std::string_view series(size_t i) const {
        return roster_ ? std::string_view(options_.series) : values_.text(stored_[i].series);
    }
    // The registration number as a number, when it is one.
    std::optional<std::int64_t> number(size_t i) const;
    // As the file holds it.
    std::string rnum(size_t i) const;
    // CONTACTS.ID_C, when known.
    std::optional<std::int64_t> pupilId(size_t i) const;
    bool hasIds() const { return roster_ || !ids_.empty(); }

    // With numbering on: the number after the last pupil's.
    std::int64_t nextNumber() const { return std::int64_t{options_.firstNumber} + static_cast<std::int64_t>(size()); }
    // The same as the int the export keeps between exports. After
    // 2147483647 there is no next number an int can hold: staying at
    // 2147483647 would hand that number out twice, and the most negative
    // value is not positive, so the next export runs without numbers.
    std::int32_t firstNumberAfter() const;
    const DocumentOptions& options() const { return options_; }

    // ---- Made piece by piece, as a file is read ----
    // The class of that key, a new one for a key not met before. Pupils,
    // texts and values beyond what a document can hold throw
    // std::length_error.
    std::uint32_t addClass(std::string_view key);
    void addPupil(std::uint32_t classNumber, std::string_view fam, std::string_view name, std::string_view otch,
                  std::string_view sex, std::string_view rnum, std::string_view series);
    void reserve(size_t pupils) { stored_.reserve(pupils); }
    // Who the pupils and classes are, in file order; false (and nothing
    // taken) when they do not fit the document.
    bool takeIds(std::vector<std::int64_t> pupils, const std::vector<std::int64_t>& classes);

private:
    // A read-back document's texts. First names, patronymics and numbers
    // that are no plain number repeat: each is kept once. A surname seldom
    // repeats, and is kept as it comes, without a look-up.
    class Texts {
    public:
        std::uint32_t intern(std::string_view text) { return room(store_.intern(text)); }
        std::uint32_t add(std::string_view text) { return room(store_.add(text)); }
        std::string_view text(std::uint32_t id) const { return store_.text(id); }

    private:
        static std::uint32_t room(std::uint32_t id);
        static constexpr TextStore::Limits Limits{
            .firstBlock = 64 * 1024, .largestBlock = 1024 * 1024, .bytes = LargestText, .texts = None - 1};
        TextStore store_{Limits};
    };

    struct Class {
        std::string key;
        std::optional<std::int64_t> id;
        size_t first = 0, size = 0;
    };

    // A pupil read from a file: 24 bytes, its texts in Texts.
    struct StoredPupil {
        std::uint32_t fam, name, otch;
        std::uint32_t classNumber;
        std::uint32_t rnum;  // the number, or (RnumText) the id of its text
        std::uint8_t rnumKind;
        std::uint8_t sex, series;
    };
    enum RnumKind : std::uint8_t { RnumEmpty, RnumNumber, RnumText };

    // Made from the roster: its pupils lie class after class.
    void takeGrouping(const Grouping& grouping);
    std::uint32_t rosterClassOf(size_t i) const;
    bool roster_ = false;
    StudentTable table_;
    std::vector<std::uint32_t> rows_;  // table row, by pupil
    size_t leftOut_ = 0;
    DocumentOptions options_;

    // Read from a file.
    std::vector<StoredPupil> stored_;
    Texts texts_;   // names and numbers that are no plain number
    Texts values_;  // sex and series: a few in a file
    std::vector<std::int64_t> ids_;

    std::vector<Class> classes_;
    std::unordered_map<std::string, std::uint32_t> classNumbers_;
};

}  // namespace talviron::exporter
