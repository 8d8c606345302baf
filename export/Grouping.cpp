/*
 * Sorts the table's rows into classes in one pass: classes stand in order of first appearance,
 * each with its row numbers in table order, so keys A, B, A give A rows 0 and 2, B row 1.
 */
#include "export/Grouping.h"

#include <string_view>
#include <unordered_map>

namespace talviron::exporter {

Grouping GroupClasses(const StudentTable& table) {
    Grouping grouping;
    // Keys view into the table, which outlives this call.
    std::unordered_map<std::string_view, size_t> classOfKey;
    for (size_t row = 0; row < table.size(); ++row) {
        const std::string& key = table[row].ClassKey;
        if (key.empty()) {
            ++grouping.leftOut;
            continue;
        }
        // The index offered is the one the next pushed class will get; for a known key try_emplace
        // keeps the old index.
        auto [found, isNew] = classOfKey.try_emplace(key, grouping.classes.size());
        if (isNew)
            grouping.classes.push_back(ClassGroup{key, {}});
        grouping.classes[found->second].rows.push_back(row);
    }
    return grouping;
}

}  // namespace talviron::exporter
