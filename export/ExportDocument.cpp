#include "export/ExportDocument.h"

#include "db/Errors.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace talviron::exporter {

void WriteExportDocument(JsonWriter& out, const StudentTable& table, const Grouping& grouping,
                         const std::string& seriya, bool numberingOn, std::int32_t& firstRegNumber) {
    std::uint64_t pupils = 0;
    for (const ClassGroup& group : grouping.classes) {
        pupils += group.rows.size();
        for (size_t row : group.rows)
            if (row >= table.size())
                throw std::out_of_range("Pupil " + std::to_string(row) + " is not in the roster");
    }

    // Refuse before anything is written: a certificate number that wrapped
    // round would be a forged-looking document, not a cosmetic fault.
    constexpr std::int64_t maxNumber = std::numeric_limits<std::int32_t>::max();
    const std::int64_t numbersLeft = maxNumber - std::int64_t{firstRegNumber} + 1;
    if (numberingOn && pupils > static_cast<std::uint64_t>(numbersLeft)) {
        throw Error(kind::RangeError, "Registration numbers starting at " + std::to_string(firstRegNumber) +
                                          " for " + std::to_string(pupils) + " pupils would exceed " +
                                          std::to_string(maxNumber));
    }

    // What closes every pupil is the same throughout: escape it once.
    std::string tail;
    {
        JsonWriter piece([&tail](std::string_view bytes) { tail += bytes; });
        piece.raw(R"(,"m":"1","gr":{"1":"","2":""},"seriya":)");
        piece.string(seriya);
        piece.raw("}");
        piece.flush();
    }

    std::int64_t nextNumber = firstRegNumber;
    out.raw("{");
    bool firstClass = true;
    for (const ClassGroup& group : grouping.classes) {
        if (!firstClass)
            out.raw(",");
        firstClass = false;
        out.string(group.key);
        out.raw(":{");
        std::int64_t position = 0;
        for (size_t row : group.rows) {
            out.raw(position == 0 ? "\"" : ",\"");
            out.decimal(++position);
            out.raw(R"(":{"prizv":)");
            out.string(table.fam(row));
            out.raw(R"(,"uname":)");
            out.string(table.name(row));
            out.raw(R"(,"pobat":)");
            out.string(table.otch(row));
            out.raw(R"(,"sex":)");
            out.string(table.sex(row));
            if (numberingOn) {
                out.raw(R"(,"rnum":")");
                out.decimal(nextNumber++);
                out.raw("\"");
            } else {
                out.raw(R"(,"rnum":"")");
            }
            out.raw(tail);
        }
        out.raw("}");
    }
    out.raw("}");

    if (numberingOn) {
        // After 2147483647 there is no next number an int can hold. Staying at
        // 2147483647 would hand that number out twice; the most negative value
        // is not positive, so the next export runs with numbering off instead.
        firstRegNumber = nextNumber > maxNumber ? std::numeric_limits<std::int32_t>::min()
                                                : static_cast<std::int32_t>(nextNumber);
    }
}

std::string BuildExportDocument(const StudentTable& table, const Grouping& grouping, const std::string& seriya,
                                bool numberingOn, std::int32_t& firstRegNumber) {
    std::string document;
    JsonWriter out([&document](std::string_view bytes) { document += bytes; });
    WriteExportDocument(out, table, grouping, seriya, numberingOn, firstRegNumber);
    out.flush();
    return document;
}

}  // namespace talviron::exporter
