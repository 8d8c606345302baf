#pragma once

#include <string>
#include <vector>

namespace talviron::exporter {

// One pupil as the export writes it; all texts UTF-8.
struct StudentRow {
    std::string Fam;       // surname, double quotes replaced by "’"
    std::string Name;      // first name, same replacement
    std::string Otch;      // patronymic, same replacement
    std::string Sex;       // "1" or "2" (0 in the database means 2)
    std::string ClassKey;  // class name without its first hyphen and first two spaces
};

// The pupils of one export, in the order of the roster statement.
using StudentTable = std::vector<StudentRow>;

}  // namespace talviron::exporter
