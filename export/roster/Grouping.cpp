#include "export/roster/Grouping.h"

#include <cstdint>
#include <limits>

namespace talviron::exporter {

Grouping GroupClasses(const StudentTable& table) {
    Grouping grouping;
    // The table numbers its class keys already; this maps those numbers to
    // the groups, made in order of each class's first row.
    constexpr size_t none = std::numeric_limits<size_t>::max();
    std::vector<size_t> groupOfClass;
    for (size_t row = 0; row < table.size(); ++row) {
        const std::uint32_t number = table.classOf(row);
        if (number == StudentTable::NoClass) {
            ++grouping.leftOut;
            continue;
        }
        if (number >= groupOfClass.size())
            groupOfClass.resize(number + 1, none);
        if (groupOfClass[number] == none) {
            groupOfClass[number] = grouping.classes.size();
            grouping.classes.push_back(ClassGroup{table.keyOfClass(number), {}, table.classId(number)});
        }
        grouping.classes[groupOfClass[number]].rows.push_back(row);
    }
    return grouping;
}

}  // namespace talviron::exporter
