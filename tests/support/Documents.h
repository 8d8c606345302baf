#pragma once

// The document an export writes for a roster, as one string, for tests
// that only need its bytes; `first` ends as the export keeps it for the
// next one.

#include "export/roster/Grouping.h"
#include "export/roster/StudentTable.h"
#include "export/document/Document.h"
#include "export/document/DocumentWriter.h"

#include <cstdint>
#include <string>

namespace talviron::exporter::test {

inline std::string documentText(const StudentTable& table, const Grouping& grouping, const std::string& series,
                                bool numbered, std::int32_t& first) {
    const Document document = Document::fromRoster(table, grouping, {series, numbered ? first : 0});
    std::string text = DocumentText(document);
    if (numbered)
        first = document.firstNumberAfter();
    return text;
}

}  // namespace talviron::exporter::test
