#pragma once

#include <cstdint>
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
    // Not written to the file, but the roster check (RosterCheck.h) cannot do
    // without them: ID_C finds a pupil listed twice, and SEX as read tells an
    // unrecorded sex from a real 2, which Sex no longer can. Keep both when
    // the row is slimmed.
    std::int32_t Id = 0;        // CONTACTS.ID_C
    std::int32_t SexValue = 0;  // CONTACTS.SEX as read (NULL reads as 0)
};

// The pupils of one export, in the order of the roster statement.
using StudentTable = std::vector<StudentRow>;

}  // namespace talviron::exporter
