#pragma once

#include "export/roster/StudentTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talviron::exporter {

struct ClassGroup {
    std::string key;           // the ClassKey shared by the rows
    std::vector<size_t> rows;  // indexes into the table, in table order
    std::optional<std::int64_t> id = std::nullopt;  // CLASS.ID_CLASS, when the table knows it
};

struct Grouping {
    std::vector<ClassGroup> classes;  // in order of first occurrence
    size_t leftOut = 0;               // rows with an empty ClassKey
};

// Groups the rows by their own ClassKey, every class and every row, however
// many; rows without a class name belong to none and are only counted.
Grouping GroupClasses(const StudentTable& table);

}  // namespace talviron::exporter
