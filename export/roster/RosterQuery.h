#pragma once

// What the export reads from the school database: the current semester, the
// pupils of a grade in it, and, for a grade without pupils, where they are.

#include "export/check/RosterCheck.h"
#include "export/roster/Grade.h"
#include "export/roster/StudentTable.h"

#include "db/Query.h"

#include <cstdint>

namespace talviron::exporter {

inline constexpr const char* SemesterStatement = "SELECT max(ID_C_SEM) FROM CONTACTS";
extern const char* const RosterStatement;

// Runs the roster statement for a grade and semester on a query whose
// transaction is active, and returns the pupils in statement order.
StudentTable LoadRoster(db::Query& query, const Grade& grade, std::int32_t semester);

// Only for a grade without pupils, on the roster's transaction: how many
// pupil rows carry the semester, and the latest earlier semester that holds
// pupils of the grade.
SemesterCounts CountSemesterRows(db::Query& query, const Grade& grade, std::int32_t semester);

}  // namespace talviron::exporter
