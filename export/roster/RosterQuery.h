#pragma once

// What the export reads from the school database: the current semester, the
// pupils of a grade in it, and, for a grade without pupils, where they are.

#include "export/roster/Grade.h"
#include "export/roster/StudentTable.h"

#include "db/Session.h"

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

extern const char* const SemesterStatement;
extern const char* const RosterStatement;

// Each runs its statements in the export's snapshot, so the semester and
// the roster come from one state of the database.

// The current semester: the highest ID_C_SEM in CONTACTS.
std::int32_t ReadSemester(db::ReadSnapshot& snapshot);

// Runs the roster statement for a grade and semester, and adds the pupils
// to `table` in statement order: an export reads them straight into its
// document (Document::students()). `expectedPupils`, when known (the last
// export's file), lets the table make room for them while the server sorts.
void LoadRoster(db::ReadSnapshot& snapshot, const Grade& grade, std::int32_t semester, StudentTable& table,
                size_t expectedPupils = 0);

// Only for a grade without pupils: how many pupil rows carry the semester,
// and the latest earlier semester that holds pupils of the grade.
SemesterCounts CountSemesterRows(db::ReadSnapshot& snapshot, const Grade& grade, std::int32_t semester);

}  // namespace talviron::exporter
