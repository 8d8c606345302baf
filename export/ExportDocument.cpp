#include "export/ExportDocument.h"

#include "db/Errors.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace talviron::exporter {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string BuildExportDocument(const StudentTable& table, const Grouping& grouping, const std::string& seriya,
                                bool numberingOn, std::int32_t& firstRegNumber) {
    std::uint64_t pupils = 0;
    for (const ClassGroup& group : grouping.classes)
        pupils += group.rows.size();

    // Refuse before anything is built: a certificate number that wrapped
    // round would be a forged-looking document, not a cosmetic fault.
    constexpr std::int64_t maxNumber = std::numeric_limits<std::int32_t>::max();
    const std::int64_t numbersLeft = maxNumber - std::int64_t{firstRegNumber} + 1;
    if (numberingOn && pupils > static_cast<std::uint64_t>(numbersLeft)) {
        throw Error(kind::RangeError, "Registration numbers starting at " + std::to_string(firstRegNumber) +
                                          " for " + std::to_string(pupils) + " pupils would exceed " +
                                          std::to_string(maxNumber));
    }

    Json emptyGrades = Json::object();
    emptyGrades["1"] = "";
    emptyGrades["2"] = "";

    std::int64_t nextNumber = firstRegNumber;
    Json document = Json::object();
    for (const ClassGroup& group : grouping.classes) {
        Json pupilsOfClass = Json::object();
        size_t position = 0;
        for (size_t row : group.rows) {
            const StudentRow& student = table.at(row);
            Json pupil = Json::object();
            pupil["prizv"] = student.Fam;
            pupil["uname"] = student.Name;
            pupil["pobat"] = student.Otch;
            pupil["sex"] = student.Sex;
            pupil["rnum"] = numberingOn ? std::to_string(nextNumber++) : std::string();
            pupil["m"] = "1";
            pupil["gr"] = emptyGrades;
            pupil["seriya"] = seriya;
            // Positions and class keys are unique by construction; appending
            // skips ordered_json's linear search for an existing key, which
            // made a class of tens of thousands of pupils quadratic.
            pupilsOfClass.get_ref<Json::object_t&>().emplace_back(std::to_string(++position), std::move(pupil));
        }
        document.get_ref<Json::object_t&>().emplace_back(group.key, std::move(pupilsOfClass));
    }

    // The database layer hands over valid UTF-8 only; should a stray byte slip
    // through anyway, one odd character on a certificate beats a lost export.
    std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);

    if (numberingOn) {
        // After 2147483647 there is no next number an int can hold. Staying at
        // 2147483647 would hand that number out twice; the most negative value
        // is not positive, so the next export runs with numbering off instead.
        firstRegNumber = nextNumber > maxNumber ? std::numeric_limits<std::int32_t>::min()
                                                : static_cast<std::int32_t>(nextNumber);
    }
    return text;
}

}  // namespace talviron::exporter
