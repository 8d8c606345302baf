#pragma once

// What the export reads from the school database: the current semester, the
// pupils of a grade in it, and, for a grade without pupils, where they are.

#include "export/roster/Grade.h"
#include "export/roster/StudentTable.h"

#include "db/Query.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace talviron::exporter {

// What the database says when a grade has no pupils in the semester used: a
// stray row with a later ID_C_SEM makes that the current semester, and the
// school's real one then holds every pupil of the grade.
struct SemesterCounts {
    size_t rowsInSemester = 0;  // pupil rows (CONTACTS) that carry the semester used
    // The latest earlier semester with pupils of the grade, and how many.
    std::optional<std::pair<std::int32_t, size_t>> earlier;
};

inline constexpr const char* SemesterStatement = "SELECT max(ID_C_SEM) FROM CONTACTS";
extern const char* const RosterStatement;

// Runs the roster statement for a grade and semester on a query whose
// transaction is active, and adds the pupils to `table` in statement order:
// an export reads them straight into its document (Document::students()).
void LoadRoster(db::Query& query, const Grade& grade, std::int32_t semester, StudentTable& table);

// Only for a grade without pupils, on the roster's transaction: how many
// pupil rows carry the semester, and the latest earlier semester that holds
// pupils of the grade.
SemesterCounts CountSemesterRows(db::Query& query, const Grade& grade, std::int32_t semester);

}  // namespace talviron::exporter
