#pragma once

// The pupils of one export document as the comparison with the previous
// file sees them: class, position, the three names, sex, registration
// number and series, as texts the file holds (escapes undone). Both sides
// of a comparison take this one shape: the previous file as read back, and
// the new export as it is written (FromRoster), so the two meet byte for
// byte whatever the file's spacing or member order.

#include "export/Grouping.h"
#include "export/StudentTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talviron::exporter {

class ExportedPupils {
public:
    static constexpr std::uint32_t None = UINT32_MAX;

    // The class of that key; the same number for a key met again.
    std::uint32_t addClass(std::string_view key);
    // Names and numbers are kept as they come: the previous file's own
    // bytes, compared byte for byte.
    void add(std::uint32_t classNumber, std::uint32_t position, std::string_view fam, std::string_view name,
             std::string_view otch, std::string_view sex, std::string_view rnum, std::string_view seriya);
    // A position as the file names it, "1", "2", ...; 0 for any other text.
    static std::uint32_t positionOf(std::string_view text);
    void reserve(size_t pupils, size_t textBytes);

    size_t size() const { return pupils_.size(); }
    size_t classCount() const { return classes_.size(); }
    const std::string& classKey(std::uint32_t number) const { return classes_[number]; }
    // The class of a key, or None.
    std::uint32_t findClass(std::string_view key) const;

    std::uint32_t classOf(size_t i) const { return pupils_[i].classNumber; }
    // The pupil's position in the class as the file numbers it from 1; 0
    // for a member name that is no such number.
    std::uint32_t position(size_t i) const { return pupils_[i].position; }
    std::string_view fam(size_t i) const { return text(i, 0); }
    std::string_view name(size_t i) const { return text(i, 1); }
    std::string_view otch(size_t i) const { return text(i, 2); }
    std::string_view rnum(size_t i) const { return text(i, 3); }
    std::string_view sex(size_t i) const { return values_[pupils_[i].sex]; }
    std::string_view seriya(size_t i) const { return values_[pupils_[i].seriya]; }

private:
    // A roster of 50,000 pupils is compared on every export: texts side by
    // side in one block, and sex and series (one or two values in a whole
    // file) kept once each.
    struct Pupil {
        std::uint32_t offset;  // of fam in texts_; name, otch and rnum follow
        std::uint32_t length[4];
        std::uint32_t classNumber;
        std::uint32_t position;
        std::uint32_t sex;
        std::uint32_t seriya;
    };
    std::string_view text(size_t i, int field) const;
    std::uint32_t value(std::string_view text);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using Numbers = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;

    std::string texts_;
    std::vector<Pupil> pupils_;
    std::vector<std::string> classes_;
    Numbers classNumbers_;
    std::vector<std::string> values_;
    Numbers valueNumbers_;
};

// The document the export writes for these inputs, as the next export will
// read it back: texts that are not UTF-8 as the writer replaces them.
ExportedPupils FromRoster(const StudentTable& table, const Grouping& grouping, std::string_view seriya,
                          bool numberingOn, std::int32_t firstRegNumber);

}  // namespace talviron::exporter
