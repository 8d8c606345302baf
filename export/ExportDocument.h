#pragma once

#include "export/Grouping.h"
#include "export/JsonWriter.h"
#include "export/StudentTable.h"

#include <cstdint>
#include <string>

namespace talviron::exporter {

// The JSON document the certificate service imports: classes in group order,
// pupils numbered from 1 within their class, registration numbers running on
// through the document from firstRegNumber when numbering is on. Every string
// is escaped as JSON requires. With numbering on, firstRegNumber ends as the
// number after the last one written. Throws (before writing anything) when
// the numbers would pass 2147483647 or a group names a row the table lacks.
void WriteExportDocument(JsonWriter& out, const StudentTable& table, const Grouping& grouping,
                         const std::string& seriya, bool numberingOn, std::int32_t& firstRegNumber);

// The same document as one string.
std::string BuildExportDocument(const StudentTable& table, const Grouping& grouping, const std::string& seriya,
                                bool numberingOn, std::int32_t& firstRegNumber);

}  // namespace talviron::exporter
