#include "export/roster/RosterQuery.h"

#include "export/roster/RosterRules.h"

#include <future>
#include <new>
#include <system_error>

namespace talviron::exporter {

namespace {

// Below this many pupils making room ahead spares less than a thread costs.
constexpr size_t RoomAheadFrom = 5000;
// Bytes of UTF-8 a surname takes, about and rather fewer: room set aside
// and not used is memory the export holds for nothing.
constexpr size_t SurnameBytes = 16;

}  // namespace

const char* const SemesterStatement = "SELECT max(ID_C_SEM) FROM CONTACTS";

// Pupils of one grade in one semester who have not left, with their class.
// The joins are outer joins, but the filter on c.ID_NUMBER drops pupils
// without a class of the grade all the same. Both values are parameters.
const char* const RosterStatement =
    "SELECT u.ID_C, u.FAM, u.NAME, u.OTCH, u.SEX, sc.ID_CLASS, c.NAME_VIEW "
    "FROM CONTACTS u "
    "LEFT OUTER JOIN STUD_CLASS sc ON u.ID_C = sc.ID_C "
    "LEFT OUTER JOIN CLASS c ON c.ID_CLASS = sc.ID_CLASS "
    "WHERE u.ID_C_SEM = ? AND c.ID_NUMBER = ? AND u.C_LEAVE = 0 "
    "ORDER BY c.NAME_VIEW, u.FAM, u.NAME, u.OTCH";

const char* const SemesterRowsStatement = "SELECT COUNT(*) AS N FROM CONTACTS WHERE ID_C_SEM = ?";
// The roster's filter, in the semesters before the one used.
const char* const EarlierSemesterStatement =
    "SELECT FIRST 1 u.ID_C_SEM AS SEM, COUNT(*) AS N "
    "FROM CONTACTS u "
    "JOIN STUD_CLASS sc ON u.ID_C = sc.ID_C "
    "JOIN CLASS c ON c.ID_CLASS = sc.ID_CLASS "
    "WHERE u.ID_C_SEM < ? AND c.ID_NUMBER = ? AND u.C_LEAVE = 0 "
    "GROUP BY u.ID_C_SEM ORDER BY u.ID_C_SEM DESC";

std::int32_t ReadSemester(db::ReadSnapshot& snapshot) {
    db::Query query(snapshot);
    query.setSQL(SemesterStatement);
    query.open();
    return query.fieldAsInteger("MAX");
}

void LoadRoster(db::ReadSnapshot& snapshot, const Grade& grade, std::int32_t semester, StudentTable& table,
                size_t expectedPupils) {
    db::Query query(snapshot);
    query.setSQL(RosterStatement);
    query.clearParams();
    query.setParam(0, semester);
    query.setParam(1, grade.number());
    // The server sorts the whole roster before the first row comes, most of
    // a large export's time, while a core of the machine waits. On a thread
    // of its own meanwhile, the table makes room for about as many pupils as
    // expected, so adding them takes no page faults; the table is not
    // touched here until the first row has come.
    std::future<void> room;
    if (expectedPupils >= RoomAheadFrom) {
        try {
            room = std::async(std::launch::async, [&table, expectedPupils] {
                try {
                    table.reserve(expectedPupils, expectedPupils * SurnameBytes);
                } catch (const std::bad_alloc&) {
                }
            });
        } catch (const std::system_error&) {
        }
    }
    query.open();
    if (room.valid())
        room.get();
    const auto idField = query.field("ID_C");
    const auto famField = query.field("FAM");
    const auto nameField = query.field("NAME");
    const auto otchField = query.field("OTCH");
    const auto sexField = query.field("SEX");
    const auto classField = query.field("NAME_VIEW");
    const auto classIdField = query.field("ID_CLASS");
    // Reused for every row, so reading a row allocates nothing once they have
    // grown to the longest texts.
    std::string fam, name, otch, className, lastClassName;
    std::uint32_t lastClass = StudentTable::NoClass;
    bool anyRow = false;
    while (!query.eof()) {
        fam.clear();
        query.appendFieldText(famField, fam);
        replaceDoubleQuotesIn(fam);
        name.clear();
        query.appendFieldText(nameField, name);
        replaceDoubleQuotesIn(name);
        otch.clear();
        query.appendFieldText(otchField, otch);
        replaceDoubleQuotesIn(otch);
        const std::int32_t sexValue = query.fieldAsInteger(sexField);
        className.clear();
        query.appendFieldText(classField, className);
        // Rows come sorted by class name: most repeat the class before them.
        if (!anyRow || className != lastClassName) {
            lastClass = table.classNumber(normaliseClassName(className));
            lastClassName = className;
            anyRow = true;
            if (lastClass != StudentTable::NoClass)
                table.noteClassId(lastClass, query.fieldAsInt64(classIdField));
        }
        table.add(fam, name, otch, sexCode(sexValue), lastClass, query.fieldAsInt64(idField), sexValue);
        query.next();
    }
}

SemesterCounts CountSemesterRows(db::ReadSnapshot& snapshot, const Grade& grade, std::int32_t semester) {
    SemesterCounts counts;
    db::Query query(snapshot);
    query.setSQL(SemesterRowsStatement);
    query.clearParams();
    query.setParam(0, semester);
    query.open();
    counts.rowsInSemester = static_cast<size_t>(query.fieldAsInteger("N"));
    query.close();

    query.setSQL(EarlierSemesterStatement);
    query.clearParams();
    query.setParam(0, semester);
    query.setParam(1, grade.number());
    query.open();
    if (!query.eof())
        counts.earlier = std::make_pair(query.fieldAsInteger("SEM"), static_cast<size_t>(query.fieldAsInteger("N")));
    return counts;
}

}  // namespace talviron::exporter
